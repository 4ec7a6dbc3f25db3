/*
 * Describes a database's schema as sorted lines of text and finds which lines a database lacks.
 * schemaCatalogue reads both sides, the scratch database on which deliveredCatalogue runs the
 * delivered script and the database being checked, so the same object gives the same line in both
 * lists. missingSchemaObjects then looks up each delivered line in the other list. The delivered
 * list is shared by the whole process behind a mutex. isTrivolaDatabase needs no scratch database,
 * as it compares only table names.
 */
#include "core/SchemaCatalogue.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <algorithm>
#include <optional>

#include "platform/db/Backup.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"

namespace core {

namespace {

// The statements below name only the engine's own catalogue tables, never a user's text.
const char* const kQueries[] = {
    "select 'tabella ' || trim(RDB$RELATION_NAME) from RDB$RELATIONS "
    "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null",

    "select 'colonna ' || trim(rf.RDB$RELATION_NAME) || '.' || trim(rf.RDB$FIELD_NAME) || ' ' || "
    "f.RDB$FIELD_TYPE || '/' || coalesce(f.RDB$FIELD_SUB_TYPE, 0) || '/' || f.RDB$FIELD_LENGTH || "
    "'/' || coalesce(f.RDB$FIELD_SCALE, 0) || coalesce(' predefinito ' || "
    "trim(rf.RDB$DEFAULT_SOURCE), '') from RDB$RELATION_FIELDS rf "
    "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
    "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
    "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0",

    "select 'non nullo ' || trim(rc.RDB$RELATION_NAME) || '.' || trim(cc.RDB$TRIGGER_NAME) "
    "from RDB$RELATION_CONSTRAINTS rc "
    "join RDB$CHECK_CONSTRAINTS cc on cc.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
    "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rc.RDB$RELATION_NAME "
    "where rc.RDB$CONSTRAINT_TYPE = 'NOT NULL' and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0",

    "select 'vincolo ' || trim(rc.RDB$CONSTRAINT_NAME) || ' ' || trim(rc.RDB$CONSTRAINT_TYPE) || "
    "' ' || trim(rc.RDB$RELATION_NAME) || coalesce(' -> ' || trim(ref.RDB$CONST_NAME_UQ) || "
    "' alla cancellazione ' || trim(ref.RDB$DELETE_RULE), '') "
    "from RDB$RELATION_CONSTRAINTS rc "
    "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rc.RDB$RELATION_NAME "
    "left join RDB$REF_CONSTRAINTS ref on ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
    "where rc.RDB$CONSTRAINT_TYPE <> 'NOT NULL' and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 "
    "and rc.RDB$CONSTRAINT_NAME not starting with 'INTEG_'",

    "select 'indice ' || trim(i.RDB$INDEX_NAME) || ' ' || trim(i.RDB$RELATION_NAME) || ' (' || "
    "coalesce((select list(trim(s.RDB$FIELD_NAME), ', ') from (select RDB$FIELD_NAME from "
    "RDB$INDEX_SEGMENTS where RDB$INDEX_NAME = i.RDB$INDEX_NAME order by RDB$FIELD_POSITION) s), "
    "'') || ')' || iif(coalesce(i.RDB$UNIQUE_FLAG, 0) = 1, ' unico', '') || "
    "iif(coalesce(i.RDB$INDEX_TYPE, 0) = 1, ' discendente', '') || "
    "iif(coalesce(i.RDB$INDEX_INACTIVE, 0) = 0, ' attivo', ' inattivo') "
    "from RDB$INDICES i join RDB$RELATIONS r on r.RDB$RELATION_NAME = i.RDB$RELATION_NAME "
    "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 "
    "and i.RDB$INDEX_NAME not starting with 'RDB$'",

    "select 'trigger ' || trim(RDB$TRIGGER_NAME) || ' ' || coalesce(trim(RDB$RELATION_NAME), '') "
    "|| ' ' || RDB$TRIGGER_TYPE || '/' || coalesce(RDB$TRIGGER_SEQUENCE, 0) || "
    "iif(coalesce(RDB$TRIGGER_INACTIVE, 0) = 0, ' attivo', ' inattivo'), RDB$TRIGGER_SOURCE "
    "from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0",

    "select 'generatore ' || trim(RDB$GENERATOR_NAME) from RDB$GENERATORS "
    "where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
};

// The tables every version of the program's database has had since the first.
const char* const kOwnTables[] = {"ARCIERI",   "COMPAGNIE", "GARE",   "ISCRITTI",  "PRENOTAZIONI",
                                  "QUOTEGARA", "TIPIGARA",  "CLASSI", "CATEGORIE", "IMPOSTAZIONI"};

// A trigger's text with its blanks collapsed: a hash of it, so that a line stays short.
QString sourceMark(const QVariant& source) {
    // simplified() turns each run of blanks and line breaks into one space and trims the ends, so
    // a trigger that is only indented differently gets the same mark; letter case still counts.
    const QByteArray text = source.toString().simplified().toUtf8();
    // The lists that get compared are made in the same run, so the hash need not be the same in
    // another run.
    return QString::number(qHash(text), 16);
}

}  // namespace

QStringList schemaCatalogue(db::Connection& connection) {
    QStringList lines;
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    for (const char* sql : kQueries) {
        db::Query q(tr, QString::fromLatin1(sql));
        for (q.open(); !q.eof(); q.next()) {
            QString line = q.value(0).toString();
            // Only the trigger query has a second column, the source text; for the others the
            // first column is already the whole line.
            if (q.columns().size() > 1) line += QStringLiteral(" testo ") + sourceMark(q.value(1));
            lines << line;
        }
    }
    tr.commit();
    // missingSchemaObjects searches this list with std::binary_search, which needs the order that
    // sort() gives.
    lines.sort();
    return lines;
}

// besideDatabase counts only until the list has been made; later calls answer the same list
// whatever they pass. The reference stays good because the list is not changed once set.
const QStringList& deliveredCatalogue(const QString& besideDatabase) {
    static QMutex mutex;
    static std::optional<QStringList> catalogue;
    // Held while the scratch database is built too, so a second thread waits for the list instead
    // of building its own.
    const QMutexLocker lock(&mutex);
    if (catalogue) return *catalogue;

    const bool remote = db::Backup::isRemote(besideDatabase);
    // A remote name is cut after its first colon: srv:/data/t.fdb gives /data/t.fdb, and the
    // scratch suffix goes on that path.
    const QString path = remote ? besideDatabase.mid(besideDatabase.indexOf(u':') + 1)
                                : QFileInfo(besideDatabase).absoluteFilePath();
    // 40 random bits in base 36, at most 8 characters, make it very unlikely that two programs
    // beside the same database choose the same scratch name.
    const QString scratchPath =
        path + QStringLiteral(".schema-%1.tmp")
                   .arg(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 0, 36);
    const QString scratch =
        remote ? db::Backup::onSameServer(besideDatabase, scratchPath) : scratchPath;
    // Outside the try: when creation fails there is no scratch database to drop.
    db::Connection::create(scratch);
    db::Connection c;
    c.setDatabase(scratch);
    try {
        db::Transaction tr(c, db::TxMode::ReadCommitted);
        for (const QString& statement : db::splitScript(deliveredSchemaScript())) {
            db::Query(tr, statement).exec();
            tr.commit();  // a table must be committed before what refers to it
        }
        tr.commit();
        catalogue = schemaCatalogue(c);
        c.drop();
    } catch (...) {
        // A db::Error from this drop is only logged, so that the caller gets the error that led
        // here, thrown again below.
        try {
            c.drop();
        } catch (const db::Error& e) {
            qWarning("Eliminazione del database di confronto non riuscita: %s", e.what());
        }
        throw;
    }
    return *catalogue;
}

// A changed object counts as missing, since its line differs: an index switched off reads
// "inattivo" where "attivo" is expected. Objects the database has beyond the delivered ones are
// not reported.
QStringList missingSchemaObjects(db::Connection& connection) {
    const QStringList& expected = deliveredCatalogue(connection.database());
    const QStringList present = schemaCatalogue(connection);
    QStringList missing;
    for (const QString& line : expected)
        if (!std::binary_search(present.begin(), present.end(), line)) missing << line;
    return missing;
}

bool isTrivolaDatabase(db::Connection& connection) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                   "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    QStringList tables;
    for (q.open(); !q.eof(); q.next()) tables << q.value(0).toString();
    tr.commit();
    // One absent name is enough to refuse, while tables not in the list are ignored, such as those
    // that later versions or users added.
    for (const char* table : kOwnTables)
        if (!tables.contains(QString::fromLatin1(table))) return false;
    return true;
}

}  // namespace core
