/*
 * Checks that two connections to one server database share committed data and nothing else. One
 * connection inserts a class and leaves it pending while the other counts the rows, then commits
 * so that the other can read it. The counts rest on a new database starting with eight classes.
 */
#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/ServerDatabase.h"

namespace {

using db::TxMode;

// Each call counts in a new transaction, so it sees what is committed at that moment.
qint64 classCount(db::Connection& connection) {
    db::Transaction tr(connection, TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select count(*) from CLASSI"));
    return q.scalar().toLongLong();
}

// Two PCs on one database: two connections through the server.
TEST(ServerConnection, TwoConnectionsReadOneDatabaseAndSeeEachOthersCommits) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection first, second;
    database.configure(first);
    database.configure(second);

    {
        db::Transaction tr(first, TxMode::ReadCommitted);
        // Asks the server how this very connection is attached: an embedded one has no remote
        // protocol and would fail the comparison.
        db::Query q(tr, QStringLiteral("select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS "
                                       "where MON$ATTACHMENT_ID = current_connection"));
        EXPECT_EQ(q.scalar().toString().trimmed(), QStringLiteral("TCPv4"))
            << "the connection does not go through the server";
    }
    EXPECT_EQ(classCount(first), 8);
    EXPECT_EQ(classCount(second), 8);

    // Stays open across the next count, which has to run before the commit to prove that the
    // pending row is hidden.
    db::Transaction writer(first, TxMode::ReadCommitted);
    db::Query insert(writer,
                     QStringLiteral("insert into CLASSI (CL_COD, CL_CLASSE) values (:COD, :NOME)"));
    insert.setParam(QStringLiteral("COD"), QStringLiteral("PRV"));
    insert.setParam(QStringLiteral("NOME"), QStringLiteral("Prova"));
    EXPECT_EQ(insert.exec(), 1);
    EXPECT_EQ(classCount(second), 8) << "a row nobody committed yet is seen elsewhere";

    writer.commit();
    db::Transaction reader(second, TxMode::ReadCommitted);
    db::Query q(reader, QStringLiteral("select CL_CLASSE from CLASSI where CL_COD = :COD"));
    q.setParam(QStringLiteral("COD"), QStringLiteral("PRV"));
    EXPECT_EQ(q.scalar().toString(), QStringLiteral("Prova"));
    // The eight classes of the start and the new one.
    EXPECT_EQ(classCount(second), 9);
}

}  // namespace
