/*
 * Gives backup tests a database to copy and a way to compare the copy with it. One helper fills
 * the tables with awkward values; the other turns a whole database into sorted text, so that two
 * databases can be compared with a plain equality. Both work in a transaction of their own and
 * commit it before returning.
 */
#pragma once

#include <QMap>
#include <QStringList>
#include <algorithm>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

// Every user table's rows as text, each row's values joined by tabs, the rows sorted: two
// databases hold the same data when these are equal. Generators count as a table of their own.
using TableContents = QMap<QString, QStringList>;

// A null gets a mark of its own, so it differs from an empty text. Binary values become hex, for
// example the bytes 1 and 255 give 01ff, so no byte is lost in a text conversion.
inline QString cellText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::QByteArray) return QString::fromLatin1(v.toByteArray().toHex());
    return v.toString();
}

inline TableContents tableContents(db::Connection& connection) {
    TableContents contents;
    // A snapshot, so every table is read as of the same moment even if somebody commits meanwhile.
    db::Transaction tr(connection, db::TxMode::Concurrency);
    QStringList tables;
    {
        // The catalogue lists views among the relations; a null view definition leaves just the
        // tables. A null system flag counts as 0, a user's table.
        db::Query q(tr, QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and "
                                       "RDB$VIEW_BLR is null"));
        for (q.open(); const db::Row& r : q.fetchAll()) tables << r.value(0).toString();
    }
    // names from the database's own catalogue, never from a user
    for (const QString& table : tables) {
        db::Query q(tr, QStringLiteral("select * from ") + table);
        QStringList rows;
        for (q.open(); const db::Row& r : q.fetchAll()) {
            QStringList cells;
            for (const QVariant& v : r) cells << cellText(v);
            rows << cells.join(u'\t');
        }
        // The select has no order, so the server may return equal data in a different sequence;
        // sorting removes that difference.
        std::sort(rows.begin(), rows.end());
        contents.insert(table, rows);
    }
    QStringList generators;
    {
        db::Query q(tr, QStringLiteral("select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS "
                                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        for (q.open(); const db::Row& r : q.fetchAll()) generators << r.value(0).toString();
    }
    QStringList values;
    for (const QString& g : generators) {
        // A step of 0 reads the generator without moving it, and RDB$DATABASE has a single row, so
        // one value comes back.
        db::Query q(tr, QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE").arg(g));
        values << g + u'=' + q.scalar().toString();
    }
    std::sort(values.begin(), values.end());
    // The angle brackets keep this entry apart from the tables' ordinary names.
    contents.insert(QStringLiteral("<generatori>"), values);
    tr.commit();
    return contents;
}

// Archers (accents, quotes, nulls), a competition with notes and its entrants: rows of every
// kind of column the program keeps.
inline void fillForBackup(db::Connection& connection, int archers) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query(tr, QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values "
                                 "('01AR', 'Arcieri dell''Orso – Città')"))
        .exec();
    {
        db::Query g(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, "
                                       "GA_NUMPIAZZ, GA_POSTI, GA_NUMMAX, GA_NUMMIN, "
                                       "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2, GA_NOTE) "
                                       "values (1, 'Trofeo', '2026-09-20', 1, 60, 700, 12, 6, "
                                       "1, 0, 0, :N)"));
        // 24 characters repeated 200 times make a text of 4800, with accents and line breaks.
        g.setParam(QStringLiteral("N"), QStringLiteral("Note lunghe: perché sì.\n").repeated(200));
        g.exec();
    }
    db::Query archer(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                        "AR_COMPAGNIA, AR_CS, AR_INSERT, AR_DATACC) values (:T, "
                                        ":C, :N, '01AR', 0, 0, :D)"));
    db::Query entry(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                       "IS_CLASSE, IS_CATEG, IS_PAGATO, IS_CONFERMATO, "
                                       "IS_INATTESA, IS_ASSENTE, IS_CAPOSQ, IS_PUNTI) values "
                                       "(:I, 1, :T, 'SEM', 'AS', 1, 1, 0, 0, 0, :P)"));
    // With 0 archers only the company and the competition are written.
    for (int i = 0; i < archers; ++i) {
        archer.setParam(QStringLiteral("T"), 5000 + i);
        archer.setParam(QStringLiteral("C"), QStringLiteral("D'AMBROSIO NIÑO %1").arg(i));
        // Every third archer, from the first on, has a null first name.
        archer.setParam(QStringLiteral("N"),
                        i % 3 ? QVariant(QStringLiteral("Niccolò")) : QVariant());
        archer.setParam(QStringLiteral("D"), QDate(2020, 1, 1).addDays(i));
        archer.exec();
        // Only even numbers get an entry: 5 archers give 3 entrants, with cards 5000, 5002 and
        // 5004 and ids 1, 3 and 5.
        if (i % 2) continue;
        entry.setParam(QStringLiteral("I"), i + 1);
        entry.setParam(QStringLiteral("T"), 5000 + i);
        // Keeps the points between 0 and 299: archer 10 gets 70, archer 44 gets 308 less 300, so
        // 8.
        entry.setParam(QStringLiteral("P"), i * 7 % 300);
        entry.exec();
    }
    tr.commit();
}
