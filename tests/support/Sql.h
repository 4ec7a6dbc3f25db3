#pragma once

#include <QStringList>
#include <QVariant>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

// Test rows go in, and stored values are read, on a committed transaction of their own, as
// another user would write and read them. values bind the statement's parameters in order.
inline void execSql(db::Connection& connection, const QString& sql,
                    const QVariantList& values = {}) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, sql);
    const QStringList names = q.parameterNames();
    for (int i = 0; i < names.size(); ++i) q.setParam(names[i], values.value(i));
    q.exec();
}

inline QVariant storedValue(db::Connection& connection, const QString& sql,
                            const QVariantList& values = {}) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, sql);
    const QStringList names = q.parameterNames();
    for (int i = 0; i < names.size(); ++i) q.setParam(names[i], values.value(i));
    return q.scalar();
}
