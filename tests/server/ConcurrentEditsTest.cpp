/*
 * Runs the shared two-editor scenarios over two separate connections to one Firebird server, first
 * with read committed transactions, then with snapshot ones. Each scenario adds an archer card of
 * its own, so they can follow one another on the same database.
 */
#include <gtest/gtest.h>

#include "support/ConcurrentEdits.h"
#include "support/ServerDatabase.h"

namespace {

// Two PCs editing one archer through the club's Firebird server.
TEST(ServerConcurrentEdits, TwoComputersNeverOverwriteEachOther) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection first, second;
    database.configure(first);
    database.configure(second);
    concurrent::secondSaveOfAChangedRowIsRefused(first, second, db::TxMode::ReadCommitted);
    concurrent::deletedOrChangedRowsAreRefused(first, second);
    concurrent::heldRowGivesLockConflictThenRefusal(first, second, db::TxMode::ReadCommitted);
}

TEST(ServerConcurrentEdits, TwoComputersWithSnapshotWindowsNeverOverwriteEachOther) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection first, second;
    database.configure(first);
    database.configure(second);
    concurrent::secondSaveOfAChangedRowIsRefused(first, second, db::TxMode::Concurrency);
    // The scenario of deleted rows is not repeated here: it takes no mode, and its editors open
    // read committed.
    concurrent::heldRowGivesLockConflictThenRefusal(first, second, db::TxMode::Concurrency);
}

}  // namespace
