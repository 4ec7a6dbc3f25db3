#pragma once

#include <QString>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

// How many rows of table the connection's own attachment has updated since it attached, as the
// engine counts them: an update that stores the very values a row held counts as well, which is
// what a test of "no write that changes nothing" must see. Read in a transaction of its own,
// since the monitoring tables are a snapshot taken once per transaction.
inline qint64 rowsUpdated(db::Connection& connection, const QString& table) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(
        tr, QStringLiteral("select coalesce(sum(r.MON$RECORD_UPDATES), 0) from MON$TABLE_STATS t "
                           "join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID join "
                           "MON$ATTACHMENTS a on a.MON$STAT_ID = t.MON$STAT_ID where "
                           "a.MON$ATTACHMENT_ID = current_connection and t.MON$TABLE_NAME = :T"));
    q.setParam(QStringLiteral("T"), table);
    const qint64 rows = q.scalar().toLongLong();
    tr.commit();
    return rows;
}
