#pragma once

// Two people editing the same archer: two windows of one program (one connection, two
// transactions) or two computers (two connections, embedded or through a Firebird server).
// Each scenario seeds its own archer, so the same database can serve several of them.

#include <gtest/gtest.h>

#include "platform/dataset/Dataset.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace concurrent {

// An archer window's record: its own transaction, the archer read through the update table.
struct Editor {
    Editor(db::Connection& connection, qint64 card, db::TxMode mode = db::TxMode::ReadCommitted)
        : tr(connection, mode), record(tr) {
        record.setSelectSql(QStringLiteral("select * from ARCIERI where AR_TESSERA = :T"));
        record.setUpdateTable(QStringLiteral("ARCIERI"), {QStringLiteral("AR_TESSERA")});
        record.setParam(QStringLiteral("T"), card);
        record.open();
    }
    void type(const QString& surname) {
        record.edit();
        record.field(QStringLiteral("AR_COGNOME")).setValue(surname);
    }
    void save() {
        record.post();
        tr.commitRetaining();
    }
    QString surname() const { return record.field(QStringLiteral("AR_COGNOME")).asString(); }

    db::Transaction tr;
    ds::Dataset record;
};

inline void addArcher(db::Connection& connection, qint64 card, const QString& surname) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, "
                                   "AR_INSERT) values (:T, :C, 0, 1)"));
    q.setParam(QStringLiteral("T"), card);
    q.setParam(QStringLiteral("C"), surname);
    q.exec();
    tr.commit();
}

// What the database holds ("-" when the archer is gone).
inline QString storedSurname(db::Connection& connection, qint64 card) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select AR_COGNOME from ARCIERI where AR_TESSERA = :T"));
    q.setParam(QStringLiteral("T"), card);
    q.open();
    return q.eof() ? QStringLiteral("-") : q.value(0).toString();
}

// The second save of a row saved by somebody else meanwhile is refused; what was typed stays;
// after reading the record again the user can save.
inline void secondSaveOfAChangedRowIsRefused(db::Connection& a, db::Connection& b,
                                             db::TxMode mode) {
    addArcher(a, 101, QStringLiteral("ROSSI"));
    Editor first(a, 101, mode);
    Editor second(b, 101, mode);
    first.type(QStringLiteral("BIANCHI"));
    first.save();

    second.type(QStringLiteral("VERDI"));
    EXPECT_THROW(second.save(), ds::ConflictError);
    EXPECT_EQ(second.record.state(), ds::State::Edit);
    EXPECT_EQ(second.surname(), QStringLiteral("VERDI"));
    EXPECT_EQ(storedSurname(a, 101), QStringLiteral("BIANCHI"));
    // the refused save holds nothing: the first user goes on saving
    first.type(QStringLiteral("BIANCHINI"));
    EXPECT_NO_THROW(first.save());
    EXPECT_EQ(storedSurname(a, 101), QStringLiteral("BIANCHINI"));

    if (mode == db::TxMode::Concurrency) {
        second.tr.rollback();  // a snapshot sees the other save only in a new transaction
        second.record.open();
    } else {
        second.record.refreshRecord();
    }
    EXPECT_EQ(second.surname(), QStringLiteral("BIANCHINI"));
    second.type(QStringLiteral("VERDI"));
    second.save();
    EXPECT_EQ(storedSurname(a, 101), QStringLiteral("VERDI"));
}

// A row deleted by somebody else cannot be saved nor deleted again; reading it again says
// it is gone. A row changed by somebody else cannot be deleted unseen.
inline void deletedOrChangedRowsAreRefused(db::Connection& a, db::Connection& b) {
    addArcher(a, 102, QStringLiteral("NERI"));
    {
        Editor first(a, 102);
        Editor second(b, 102);
        first.type(QStringLiteral("GIALLI"));
        first.save();
        EXPECT_THROW(second.record.remove(), ds::ConflictError);
        EXPECT_EQ(second.record.recordCount(), 1);
        EXPECT_EQ(storedSurname(a, 102), QStringLiteral("GIALLI"));
    }
    Editor first(a, 102);
    Editor second(b, 102);
    first.record.remove();
    first.tr.commitRetaining();
    second.type(QStringLiteral("VIOLA"));
    EXPECT_THROW(second.save(), ds::ConflictError);
    EXPECT_EQ(second.surname(), QStringLiteral("VIOLA"));
    second.record.refreshRecord();
    EXPECT_EQ(second.record.state(), ds::State::Browse);
    EXPECT_EQ(second.record.recordCount(), 0);
    EXPECT_EQ(storedSurname(a, 102), QStringLiteral("-"));
}

// A row somebody holds in an unsaved change gives the lock conflict at once (no wait), and
// once that change is saved the stale save is refused rather than written over it.
inline void heldRowGivesLockConflictThenRefusal(db::Connection& a, db::Connection& b,
                                                db::TxMode mode) {
    addArcher(a, 103, QStringLiteral("BRUNI"));
    Editor first(a, 103, mode);
    Editor second(b, 103, mode);
    first.type(QStringLiteral("ROSA"));
    first.record.post();  // written, not yet committed
    second.type(QStringLiteral("AZZURRI"));
    try {
        second.save();
        ADD_FAILURE() << "a held row was saved over";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
    }
    EXPECT_EQ(second.record.state(), ds::State::Edit);
    first.tr.commitRetaining();
    EXPECT_THROW(second.save(), ds::ConflictError);
    EXPECT_EQ(storedSurname(a, 103), QStringLiteral("ROSA"));
}

}  // namespace concurrent
