/*
 * Fills a test database with four companies and seven archers, and reads single values back for
 * the checks. Each write and each read opens a ReadCommitted transaction of its own on
 * data.dbTrivola, so the helpers share no state but the database itself. seedRegister goes through
 * addCompany and addArcher, which hand their SQL to exec. The checks then read single values with
 * stored, which binds its parameters in the same way.
 */
#pragma once

#include <QString>
#include <QVariant>

#include "core/Data.h"
#include "platform/db/Query.h"

// A small register whose names catch what the archer searches and checks get wrong: surnames
// that share a beginning, apostrophes, provisional (negative) cards, archers without a company,
// archers the program added (AR_INSERT = 1) and archers from the federation (any other value).
namespace archertest {

inline void exec(TData& data, const QString& sql, const QVariantList& values = {}) {
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    db::Query q(tr, sql);
    // Values are bound by position, in the order parameterNames() gives the names. A name without
    // a value gets an invalid QVariant, since QList::value does not fail past the end.
    const QStringList names = q.parameterNames();
    for (int i = 0; i < names.size(); ++i) q.setParam(names[i], values.value(i));
    q.exec();
}

// The company is a QVariant so that {} can stand for none. Both change marks start at 0 by
// default, so a 1 read later comes from the code under test.
inline void addArcher(TData& data, qint64 card, const QString& surname, const QString& name,
                      const QVariant& company, int inserted, int modified = 0, int updated = 0) {
    exec(data,
         QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_COMPAGNIA, "
                        "AR_CS, AR_INSERT, AR_MODIF, AR_UPDATED) "
                        "values (:T, :C, :N, :S, 0, :I, :M, :U)"),
         {card, surname, name, company, inserted, modified, updated});
}

inline void addCompany(TData& data, const QString& code, const QString& name,
                       const QString& phone = {}) {
    exec(data,
         QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI, CO_TEL, CO_MODIF) "
                        "values (:S, :D, :T, 0)"),
         {code, name, phone});
}

// The tests count on exactly these rows: seven archers, two surnames beginning with ROSSI, two
// with D' and three with D. Another row changes their expected lists.
inline void seedRegister(TData& data) {
    addCompany(data, QStringLiteral("ARC01"), QStringLiteral("ARCIERI DEL LAGO"),
               QStringLiteral("0331 123456"));
    addCompany(data, QStringLiteral("ARC02"), QStringLiteral("ARCO CLUB"));
    addCompany(data, QStringLiteral("BOW"), QString::fromUtf8("COMPAGNIA DELL'ARCO"));
    addCompany(data, QStringLiteral("D'AR"), QStringLiteral("D'ARTAGNAN"));
    addArcher(data, -2, QStringLiteral("NERI"), QStringLiteral("LUCA"), {}, 1);
    addArcher(data, -1, QStringLiteral("BIANCHI"), QStringLiteral("ANNA"), QStringLiteral("ARC01"),
              1);
    addArcher(data, 1001, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("ARC01"),
              0);
    addArcher(data, 1002, QStringLiteral("D'ANGELO"), QStringLiteral("PIERO"),
              QStringLiteral("BOW"), 0);
    addArcher(data, 1003, QStringLiteral("DANTE"), QStringLiteral("ALIGHIERI"),
              QStringLiteral("ARC02"), 2);
    addArcher(data, 1004, QStringLiteral("ROSSINI"), QStringLiteral("GIOACHINO"),
              QStringLiteral("BOW"), 1);
    addArcher(data, 1005, QStringLiteral("D'AMICO"), QStringLiteral("ROSA"), {}, 0);
}

// What another transaction reads: committed data only.
inline QVariant stored(TData& data, const QString& sql, const QVariantList& values = {}) {
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    db::Query q(tr, sql);
    const QStringList names = q.parameterNames();
    for (int i = 0; i < names.size(); ++i) q.setParam(names[i], values.value(i));
    // The tests take an invalid QVariant from here as proof that the row is gone.
    return q.scalar();
}

}  // namespace archertest
