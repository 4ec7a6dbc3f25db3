/*
 * Exercises transactions with real statements on a test database: when they start and end, what
 * they see of each other, how they collide on a locked row, and what happens when one is destroyed
 * or its commit is refused. Most tests add rows to COMPAGNIE in one transaction and count them in
 * the same or another one, since the count depends on who asks. Several transactions share one
 * connection. Scopes and the order of first queries matter, because a transaction starts with its
 * first statement and ends at the latest with its object.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/dataset/Dataset.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDatabase.h"

namespace {

using db::TxMode;

class TransactionTest : public ::testing::Test {
  protected:
    // The condition is appended as raw SQL, so it has to bring its own "where". The query runs
    // inside tr and therefore includes rows that tr has added but not committed.
    qint64 count(db::Transaction& tr, const QString& where = {}) {
        db::Query q(tr, QStringLiteral("select count(*) from COMPAGNIE ") + where);
        return q.scalar().toLongLong();
    }
    // Leaves the row pending in tr. The caller decides whether it stays, by commit, rollback or
    // the end of tr's scope.
    void addCompany(db::Transaction& tr, const QString& code) {
        db::Query q(tr, QStringLiteral("insert into COMPAGNIE (CO_SIGLA) values (:S)"));
        q.setParam(QStringLiteral("S"), code);
        q.exec();
    }
    TestDatabase database;
    // Refers into the object above, which must stay declared first: members are initialised in
    // declaration order.
    db::Connection& conn = database.connection();
};

TEST_F(TransactionTest, StartsLazilyAndEndsOnCommitOrRollback) {
    db::Transaction tr(conn, TxMode::ReadCommitted);
    EXPECT_FALSE(tr.isActive());
    addCompany(tr, QStringLiteral("A"));
    EXPECT_TRUE(tr.isActive());
    tr.rollback();
    EXPECT_FALSE(tr.isActive());
    // The same object is usable after its end: it counts, inserts and commits once more.
    EXPECT_EQ(count(tr), 0);
    addCompany(tr, QStringLiteral("A"));
    tr.commit();
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(count(tr), 1);
}

TEST_F(TransactionTest, CommitRetainingKeepsCursorsOpenAndHardCommitClosesThem) {
    db::Transaction tr(conn, TxMode::ReadCommitted);
    // CLASSI must hold at least one row, or next() after the retaining commit would return false
    // although the cursor is still open.
    db::Query q(tr, QStringLiteral("select CL_COD from CLASSI order by CL_COD"));
    q.open();
    addCompany(tr, QStringLiteral("A"));
    tr.commitRetaining();
    EXPECT_TRUE(tr.isActive());
    EXPECT_TRUE(q.isOpen());
    EXPECT_TRUE(q.next());  // the cursor goes on reading
    tr.commit();
    EXPECT_FALSE(q.isOpen());
    // Counting from a second transaction shows that the row was really committed, not just visible
    // to its writer.
    db::Transaction other(conn, TxMode::ReadCommitted);
    EXPECT_EQ(count(other), 1);
}

TEST_F(TransactionTest, RollbackRetainingUndoesOnlyThatTransaction) {
    db::Transaction a(conn, TxMode::ReadCommitted);
    db::Transaction b(conn, TxMode::ReadCommitted);
    addCompany(a, QStringLiteral("A"));
    addCompany(b, QStringLiteral("B"));
    b.rollbackRetaining();
    EXPECT_TRUE(b.isActive());
    EXPECT_EQ(count(b, QStringLiteral("where CO_SIGLA='B'")), 0);
    EXPECT_EQ(count(a, QStringLiteral("where CO_SIGLA='A'")), 1);  // a's work is untouched
    a.commit();
    // b stayed active through its retaining rollback and still sees what others commit: A is
    // counted, B is gone.
    EXPECT_EQ(count(b), 1);
}

TEST_F(TransactionTest, DestroyingAnActiveTransactionCommitsIt) {
    {
        // The block ends tr's life before the reader asks. Nothing commits explicitly, so the row
        // counted below must come from the destructor.
        db::Transaction tr(conn, TxMode::Default);
        addCompany(tr, QStringLiteral("A"));
    }
    db::Transaction reader(conn, TxMode::ReadCommitted);
    EXPECT_EQ(count(reader), 1);
}

TEST_F(TransactionTest, ClosingTheConnectionCommitsPendingWork) {
    {
        db::Transaction tr(conn, TxMode::ReadCommitted);
        addCompany(tr, QStringLiteral("A"));
        // tr outlives the closing of its connection, so its destructor later runs on a transaction
        // that has already ended.
        conn.close();
        EXPECT_FALSE(tr.isActive());
    }
    // The fixture's connection is closed, so a new one on the same file reads what was actually
    // stored.
    db::Connection again;
    again.setDatabase(database.path());
    db::Transaction reader(again, TxMode::ReadCommitted);
    EXPECT_EQ(count(reader), 1);
}

TEST_F(TransactionTest, ReadCommittedSeesAnotherCommitAndConcurrencyDoesNot) {
    db::Transaction rc(conn, TxMode::ReadCommitted);
    db::Transaction snap(conn, TxMode::Concurrency);
    db::Transaction writer(conn, TxMode::ReadCommitted);
    // These first counts are needed: they start both transactions before the writer commits.
    // Without its own count, snap would start at its last query, after the commit, and find 1 row
    // instead of 0.
    EXPECT_EQ(count(rc), 0);
    EXPECT_EQ(count(snap), 0);
    addCompany(writer, QStringLiteral("A"));
    EXPECT_EQ(count(rc), 0);  // not yet committed
    writer.commit();
    EXPECT_EQ(count(rc), 1);
    EXPECT_EQ(count(snap), 0);
}

TEST_F(TransactionTest, SecondNowaitWriterOfARowFailsAtOnceWithALockConflict) {
    {
        // Committed at the end of the block, so the row exists for both writers and is not locked.
        db::Transaction setup(conn, TxMode::ReadCommitted);
        addCompany(setup, QStringLiteral("A"));
    }
    const QString update = QStringLiteral("update COMPAGNIE set CO_DESCRI=:D where CO_SIGLA='A'");
    // The first writer is the same in both passes. The mode under test belongs to the second one,
    // which meets the lock.
    for (TxMode mode : {TxMode::ReadCommitted, TxMode::Concurrency}) {
        db::Transaction first(conn, TxMode::ReadCommitted);
        db::Transaction second(conn, mode);
        db::Query q1(first, update);
        q1.setParam(QStringLiteral("D"), QStringLiteral("uno"));
        q1.exec();
        db::Query q2(second, update);
        q2.setParam(QStringLiteral("D"), QStringLiteral("due"));
        try {
            q2.exec();
            FAIL() << "the second writer was not refused";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.isLockConflict()) << e.what();
            EXPECT_FALSE(e.isKeyViolation());
        }
        // Rolling back frees the row for the next pass. Left to its destructor, first would commit
        // "uno" instead.
        first.rollback();
        second.rollback();
    }
}

TEST_F(TransactionTest, DefaultModeGivesUpOnALockedRowInsteadOfHanging) {
    {
        db::Transaction setup(conn, TxMode::ReadCommitted);
        addCompany(setup, QStringLiteral("A"));
    }
    // The holder is still active when the waiter tries, so the lock cannot be released in time.
    // The test ends only if the waiter gives up by itself.
    db::Transaction holder(conn, TxMode::ReadCommitted);
    db::Transaction waiter(conn, TxMode::Default);
    db::Query(holder, QStringLiteral("update COMPAGNIE set CO_TEL='1' where CO_SIGLA='A'")).exec();
    db::Query q(waiter, QStringLiteral("update COMPAGNIE set CO_TEL='2' where CO_SIGLA='A'"));
    try {
        q.exec();
        FAIL() << "the waiting writer was not refused";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.what();
    }
}

// A commit the database refuses: a commit trigger that says no while a company "FAIL" is pending.
void refuseCommitsOfFail(db::Connection& conn) {
    // The exception is committed before the trigger that names it is created. The trigger looks
    // for the row from within the committing transaction, so a pending FAIL row is enough to
    // refuse the commit.
    db::Transaction ddl(conn, TxMode::ReadCommitted);
    db::Query(ddl, QStringLiteral("create exception E_NO_COMMIT 'commit rifiutato'")).exec();
    ddl.commit();
    db::Query(ddl, QStringLiteral("create trigger T_NO_COMMIT on transaction commit as begin "
                                  "if (exists(select 1 from COMPAGNIE where CO_SIGLA = 'FAIL')) "
                                  "then exception E_NO_COMMIT; end"))
        .exec();
    ddl.commit();
}

TEST_F(TransactionTest, DestroyedByAFailureItRollsBackInsteadOfCommitting) {
    try {
        db::Transaction tr(conn, TxMode::ReadCommitted);
        addCompany(tr, QStringLiteral("A"));
        // Thrown while tr is alive, so unwinding the stack destroys it with A pending. Compare the
        // next block, where the same destructor runs at an ordinary end.
        throw std::runtime_error("a statement half way failed");
    } catch (const std::runtime_error&) {
    }
    {
        db::Transaction tr(conn, TxMode::ReadCommitted);
        addCompany(tr, QStringLiteral("B"));
    }  // an ordinary end: committed, as windows rely on
    db::Transaction reader(conn, TxMode::ReadCommitted);
    EXPECT_EQ(count(reader), 1);
    EXPECT_EQ(count(reader, QStringLiteral("where CO_SIGLA = 'B'")), 1);
}

TEST_F(TransactionTest, AFailedCommitLeavesTheWorkAndTheRecordSetsAsTheyWere) {
    refuseCommitsOfFail(conn);
    db::Transaction tr(conn, TxMode::ReadCommitted);
    ds::Dataset companies(tr);
    companies.setSelectSql(QStringLiteral("select * from COMPAGNIE order by CO_SIGLA"));
    companies.setUpdateTable(QStringLiteral("COMPAGNIE"), {QStringLiteral("CO_SIGLA")});
    companies.open();
    // FAIL is appended last and so stays the current record, which is the one remove() deletes
    // further down.
    for (const char* code : {"B", "FAIL"}) {
        companies.append();
        companies.field(QStringLiteral("CO_SIGLA")).setValue(QString::fromLatin1(code));
        companies.post();
    }
    EXPECT_THROW(tr.commit(), db::Error);
    EXPECT_TRUE(tr.isActive());
    EXPECT_TRUE(companies.isActive());
    EXPECT_EQ(companies.recordCount(), 2);

    companies.remove();  // the refused one
    // With the FAIL row gone the trigger lets the commit through, and this time the commit closes
    // the record set. B is the single row left.
    tr.commit();
    EXPECT_FALSE(companies.isActive());
    db::Transaction reader(conn, TxMode::ReadCommitted);
    EXPECT_EQ(count(reader), 1);
}

}  // namespace
