/*
 * Checks how a dataset saves a record when something stands in the way: another user's change, a
 * lost attachment, an empty required field, an editor that throws. A typical test opens a dataset
 * on a transaction, edits a record, and looks at what post() or remove() throws, at the state left
 * behind and at the stored values. The select statement and the way of writing are set before
 * open(). Several tests require that a refused save leaves the record in edit, so that the user
 * can correct it and save again.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/dataset/Dataset.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "support/ConcurrentEdits.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

using ds::State;

// Gives a test a database of its own and short ways to change and read it. The datasets run on
// transactions the tests open themselves, so a change made through exec() can play the part of
// another user.
class SavingTest : public ::testing::Test {
  protected:
    void exec(const QString& sql) { execSql(database.connection(), sql); }
    QVariant scalar(const QString& sql) { return storedValue(database.connection(), sql); }
    void addCompetition(int id) {
        // arg() fills both places marked %1, so id 2 gives the row (2, 'Gara 2', 50, 0, 0, 0).
        exec(QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_USAFRECCE, "
                            "GA_USA_SPEC_1, GA_USA_SPEC_2) values (%1, 'Gara %1', 50, 0, 0, 0)")
                 .arg(id));
    }

    // One class of its own, read through the update table.
    void classXX(ds::Dataset& d) {
        exec(QStringLiteral("insert into CLASSI (CL_COD, CL_CLASSE) values ('XX', 'Prova')"));
        d.setSelectSql(QStringLiteral("select * from CLASSI where CL_COD = 'XX'"));
        d.setUpdateTable(QStringLiteral("CLASSI"), {QStringLiteral("CL_COD")});
    }

    TestDatabase database;
};

// --- two people on one row

struct Mode {
    const char* name;
    db::TxMode mode;
};

// The same connection is passed for both sides, as when two windows share one attachment; the next
// test uses two attachments.
TEST_F(SavingTest, TwoWindowsOfOneProgramNeverOverwriteEachOther) {
    db::Connection& conn = database.connection();
    for (const Mode m : {Mode{"read committed", db::TxMode::ReadCommitted},
                         Mode{"snapshot", db::TxMode::Concurrency}}) {
        SCOPED_TRACE(m.name);
        // Clears the archers left by the mode before, so that both modes start from the same empty
        // table.
        exec(QStringLiteral("delete from ARCIERI"));
        concurrent::secondSaveOfAChangedRowIsRefused(conn, conn, m.mode);
        concurrent::heldRowGivesLockConflictThenRefusal(conn, conn, m.mode);
    }
    concurrent::deletedOrChangedRowsAreRefused(conn, conn);
}

TEST_F(SavingTest, TwoConnectionsNeverOverwriteEachOther) {
    db::Connection other;
    other.setDatabase(database.path());
    concurrent::secondSaveOfAChangedRowIsRefused(database.connection(), other,
                                                 db::TxMode::ReadCommitted);
    concurrent::deletedOrChangedRowsAreRefused(database.connection(), other);
    concurrent::heldRowGivesLockConflictThenRefusal(database.connection(), other,
                                                    db::TxMode::ReadCommitted);
}

TEST_F(SavingTest, ASnapshotIsRefusedPlainlyEvenWhenTheOtherSaveChangedNothing) {
    // another computer pressed "Salva" on the same values: the row is newer than the snapshot
    db::Connection& conn = database.connection();
    concurrent::addArcher(conn, 104, QStringLiteral("FERRI"));
    // Both editors are opened before the first one saves, so the second one's snapshot is older
    // than the row the first one commits.
    concurrent::Editor first(conn, 104, db::TxMode::Concurrency);
    concurrent::Editor second(conn, 104, db::TxMode::Concurrency);
    // This is the value already stored. Comparing values would find no difference, so the refusal
    // has to come from the row version being newer than the snapshot.
    first.type(QStringLiteral("FERRI"));
    first.save();
    first.tr.commit();
    second.type(QStringLiteral("FABBRI"));
    EXPECT_THROW(second.save(), ds::ConflictError);
}

TEST_F(SavingTest, AnotherUsersBlobChangeIsNotWrittenOver) {
    addCompetition(1);
    exec(QStringLiteral("update GARE set GA_NOTE = 'prima' where GA_ID = 1"));
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral("select * from GARE"));
    d.setUpdateTable(QStringLiteral("GARE"), {QStringLiteral("GA_ID")});
    d.open();
    EXPECT_EQ(d.field(QStringLiteral("GA_NOTE")).asString(), QStringLiteral("prima"));
    // Another user changes the note after this dataset has read it. The edit below touches
    // GA_LUOGO alone, yet the save must be refused: the check has to cover the blob, not just the
    // edited field.
    exec(QStringLiteral("update GARE set GA_NOTE = 'seconda' where GA_ID = 1"));
    d.edit();
    d.field(QStringLiteral("GA_LUOGO")).setValue(QStringLiteral("Bosco"));
    EXPECT_THROW(d.post(), ds::ConflictError);
    tr.rollback();
    EXPECT_EQ(scalar(QStringLiteral("select cast(GA_NOTE as varchar(20)) from GARE")).toString(),
              QStringLiteral("seconda"));
}

// The attachment is cut off under a window (a server restarted): the save says so, what was
// typed and what was written but never committed stays, and the next save makes it all again on
// a new attachment.
TEST_F(SavingTest, AnAttachmentCutOffKeepsWhatWasTypedAndTheNextSaveMakesItAgain) {
    exec(QStringLiteral("insert into CLASSI (CL_COD, CL_CLASSE) values ('XX', 'Prova')"));
    exec(QStringLiteral("insert into CLASSI (CL_COD, CL_CLASSE) values ('XY', 'Prova')"));
    // The session that gets cut has its own connection, so that the fixture's connection survives
    // to cut it and to read the result at the end.
    db::Connection desk;
    desk.setDatabase(database.path());
    db::Transaction tr(desk, db::TxMode::ReadCommitted);
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral(
        "select * from CLASSI where CL_COD in ('XX', 'XY') order by CL_COD"));
    d.setUpdateTable(QStringLiteral("CLASSI"), {QStringLiteral("CL_COD")});
    d.open();
    d.edit();
    d.field(QStringLiteral("CL_CLASSE")).setValue(QStringLiteral("Uno"));
    d.post();  // written, not committed
    d.next();
    d.edit();
    d.field(QStringLiteral("CL_CLASSE")).setValue(QStringLiteral("Due"));

    // Asked inside tr, so the id is that of desk's attachment and not of the fixture's.
    const QVariant id = db::Query(tr, QStringLiteral("select current_connection from "
                                                     "rdb$database")).scalar();
    // In Firebird, deleting a row of mon$attachments closes that attachment.
    exec(QStringLiteral("delete from mon$attachments where mon$attachment_id = %1")
             .arg(id.toLongLong()));
    try {
        d.post();
        ADD_FAILURE() << "the save went through a dead attachment";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.what();
    }
    EXPECT_TRUE(d.isEditing());
    // Record 0 was posted but not committed, so the server dropped that write along with the
    // attachment. The dataset has to keep Uno itself to be able to write it again, next to the
    // unsaved Due of the current record.
    EXPECT_EQ(d.valueAt(0, d.field(QStringLiteral("CL_CLASSE"))), QVariant(QStringLiteral("Uno")));
    EXPECT_EQ(d.field(QStringLiteral("CL_CLASSE")).value(), QVariant(QStringLiteral("Due")));

    // This one call has to reconnect, repeat the lost update of XX and write XY. The read through
    // the other connection then shows that both were committed.
    d.post();
    tr.commit();
    EXPECT_EQ(storedValue(database.connection(),
                          QStringLiteral("select list(CL_CLASSE, ',') from (select CL_CLASSE from "
                                         "CLASSI where CL_COD in ('XX', 'XY') order by CL_COD)")),
              QVariant(QStringLiteral("Uno,Due")));
}

TEST_F(SavingTest, StatementsThatTouchNoRowAreRefused) {
    // written through statements of its own, with no table to check the row against
    exec(QStringLiteral("insert into CLASSI (CL_COD, CL_CLASSE) values ('XX', 'Prova')"));
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral("select * from CLASSI where CL_COD = 'XX'"));
    // OLD_CL_COD stands for the key as it was read, so the row is still found when the edit
    // changes CL_COD itself.
    d.setModifySql(QStringLiteral(
        "update CLASSI set CL_COD = :CL_COD, CL_CLASSE = :CL_CLASSE where CL_COD = :OLD_CL_COD"));
    d.setDeleteSql(QStringLiteral("delete from CLASSI where CL_COD = :OLD_CL_COD"));
    d.open();
    // With the row gone, the update and the delete run without a database error but touch nothing.
    // That has to become a ConflictError, or the user would believe the change was saved.
    exec(QStringLiteral("delete from CLASSI where CL_COD = 'XX'"));
    d.edit();
    d.field(QStringLiteral("CL_CLASSE")).setValue(QStringLiteral("Nuova"));
    EXPECT_THROW(d.post(), ds::ConflictError);
    EXPECT_EQ(d.state(), State::Edit);
    // Ends the refused edit first, so that remove() is tested from a record that is merely being
    // browsed.
    d.cancel();
    EXPECT_THROW(d.remove(), ds::ConflictError);
}

TEST_F(SavingTest, OwnSavesReadBackSoTheNextSaveIsNotRefused) {
    // the database rounds the fee and pads nothing: the record must hold what is stored
    addCompetition(1);
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral("select * from QUOTEGARA where QG_GARA = 1"));
    d.setUpdateTable(QStringLiteral("QUOTEGARA"), {QStringLiteral("QG_ID")});
    d.setGenerator(QStringLiteral("QG_ID"), QStringLiteral("GEN_QUOTEGARA_ID"));
    d.open();
    d.append();
    d.field(QStringLiteral("QG_GARA")).setValue(1);
    d.field(QStringLiteral("QG_CLASSE")).setValue(QStringLiteral("SEM"));
    // The column keeps two decimals, so 12.345 is stored as 12.35. If the record still held
    // 12.345, the next save would compare it with 12.35 and take the rounding for another user's
    // change.
    d.field(QStringLiteral("QG_QUOTA")).setValue(12.345);
    d.post();
    EXPECT_DOUBLE_EQ(d.field(QStringLiteral("QG_QUOTA")).asFloat(), 12.35);
    d.edit();
    d.field(QStringLiteral("QG_CLASSE")).setValue(QStringLiteral("SEF"));
    d.post();
    d.edit();
    // A text with a decimal comma must be understood as a number; it ends up stored as 8.50.
    d.field(QStringLiteral("QG_QUOTA")).setValue(QStringLiteral("8,5"));
    d.post();
    tr.commitRetaining();
    EXPECT_EQ(
        scalar(QStringLiteral("select QG_CLASSE || ' ' || QG_QUOTA from QUOTEGARA")).toString(),
        QStringLiteral("SEF 8.50"));
}

// --- a new record keeps the database's defaults

TEST_F(SavingTest, NewRecordTakesTheColumnDefaults) {
    addCompetition(1);
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral("select * from ISCRITTI where IS_IDGARA = 1"));
    d.setUpdateTable(QStringLiteral("ISCRITTI"), {QStringLiteral("IS_ID")});
    d.setGenerator(QStringLiteral("IS_ID"), QStringLiteral("GEN_ISCRITTI_ID"));
    d.open();
    for (int card : {7, 8}) {
        d.append();
        // IS_ASSENTE is left out of these columns: it has to come back as 0 from the column
        // default and not be sent as null. The second card shows that a further append behaves the
        // same.
        for (const char* flag : {"IS_PAGATO", "IS_CONFERMATO", "IS_INATTESA", "IS_CAPOSQ"})
            d.field(QString::fromLatin1(flag)).setValue(0);
        d.field(QStringLiteral("IS_IDGARA")).setValue(1);
        d.field(QStringLiteral("IS_TESSERA")).setValue(card);
        d.post();
        EXPECT_EQ(d.field(QStringLiteral("IS_ASSENTE")).value(), QVariant(qint64(0)));
    }
    tr.commitRetaining();
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from ISCRITTI where IS_ASSENTE = 0")).toLongLong(),
        2);
}

// --- what the record keeps while it is edited

TEST_F(SavingTest, OldValueIsTheStoredOneWhileEditing) {
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    ds::Dataset d(tr);
    classXX(d);
    d.open();
    d.edit();
    ds::Field& name = d.field(QStringLiteral("CL_CLASSE"));
    name.setValue(QStringLiteral("Nuova"));
    EXPECT_EQ(name.value().toString(), QStringLiteral("Nuova"));
    EXPECT_EQ(name.oldValue().toString(), QStringLiteral("Prova"));
}

TEST_F(SavingTest, DeleteAnsweredNoKeepsTheTypedChange) {
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    ds::Dataset d(tr);
    classXX(d);
    bool answer = false;
    // The answer is captured by reference, so setting it to true further down changes what this
    // same handler does on the next remove().
    d.beforeDelete = [&](ds::Dataset&) {
        if (!answer) throw ds::Abort();
    };
    d.open();
    d.edit();
    d.field(QStringLiteral("CL_CLASSE")).setValue(QStringLiteral("Battuta"));
    // The handler has to run before the edit is given up. If remove() cancelled the edit first,
    // answering no would lose the typed Battuta.
    EXPECT_THROW(d.remove(), ds::Abort);
    EXPECT_EQ(d.state(), State::Edit);
    EXPECT_EQ(d.field(QStringLiteral("CL_CLASSE")).asString(), QStringLiteral("Battuta"));
    answer = true;
    d.remove();
    EXPECT_EQ(d.recordCount(), 0);
}

TEST_F(SavingTest, RequiredFieldsRefuseBlanksAndInvalidDates) {
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral("select * from GARE"));
    d.setUpdateTable(QStringLiteral("GARE"), {QStringLiteral("GA_ID")});
    d.field(QStringLiteral("GA_DESCRI")).required = true;
    d.field(QStringLiteral("GA_DATA")).required = true;
    d.open();
    d.append();
    d.field(QStringLiteral("GA_ID")).setValue(1);
    for (const char* flag : {"GA_USAFRECCE", "GA_USA_SPEC_1", "GA_USA_SPEC_2"})
        d.field(QString::fromLatin1(flag)).setValue(0);
    // Each refused post has a single cause: first a description of three blanks with a good date,
    // then a good description with an invalid date. Testing for an empty string alone would let
    // the blanks through.
    d.field(QStringLiteral("GA_DESCRI")).setValue(QStringLiteral("   "));
    d.field(QStringLiteral("GA_DATA")).setValue(QDate(2026, 5, 1));
    EXPECT_THROW(d.post(), ds::UserError);
    d.field(QStringLiteral("GA_DESCRI")).setValue(QStringLiteral("Gara"));
    d.field(QStringLiteral("GA_DATA")).setValue(QDate());  // what an emptied date control gives
    EXPECT_TRUE(d.field(QStringLiteral("GA_DATA")).isNull());
    EXPECT_THROW(d.post(), ds::UserError);
    d.field(QStringLiteral("GA_DATA")).setValue(QDate(2026, 5, 1));
    d.post();
    EXPECT_EQ(d.state(), State::Browse);
}

TEST_F(SavingTest, AnInvalidDateParameterIsStoredAsNull) {
    addCompetition(1);
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("update GARE set GA_DATA = :D where GA_ID = 1"));
    // A QVariant holding an invalid QDate is itself valid, so the binding has to look at the date
    // inside to send null.
    q.setParam(QStringLiteral("D"), QDate());
    q.exec();
    tr.commit();
    EXPECT_FALSE(scalar(QStringLiteral("select GA_DATA from GARE")).isValid());
}

// --- blobs

TEST_F(SavingTest, BlobsAreReadWhenAskedForAndKeptWhenNotChanged) {
    addCompetition(1);
    addCompetition(2);
    exec(QString::fromUtf8("update GARE set GA_NOTE = 'Note di gara: è così' where GA_ID = 1"));
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral("select * from GARE order by GA_ID"));
    d.setUpdateTable(QStringLiteral("GARE"), {QStringLiteral("GA_ID")});
    d.open();
    // The note is neither read nor changed before this first save, so the post must leave the
    // stored text alone and not write an empty blob over it.
    d.edit();
    d.field(QStringLiteral("GA_LUOGO")).setValue(QStringLiteral("Bosco"));
    d.post();
    tr.commitRetaining();
    EXPECT_EQ(d.field(QStringLiteral("GA_NOTE")).asString(),
              QString::fromUtf8("Note di gara: è così"));
    d.next();
    EXPECT_TRUE(d.field(QStringLiteral("GA_NOTE")).isNull());
    d.edit();
    d.field(QStringLiteral("GA_NOTE")).setValue(QStringLiteral("Seconda"));
    d.post();
    tr.commitRetaining();
    // Joining the columns checks both at once: if either were null, the whole result would be
    // null.
    EXPECT_EQ(scalar(QStringLiteral("select cast(GA_NOTE as varchar(100)) || GA_LUOGO "
                                    "from GARE where GA_ID = 1"))
                  .toString(),
              QString::fromUtf8("Note di gara: è cosìBosco"));
    EXPECT_EQ(scalar(QStringLiteral("select cast(GA_NOTE as varchar(100)) from GARE "
                                    "where GA_ID = 2"))
                  .toString(),
              QStringLiteral("Seconda"));
}

// --- master and details

class MasterDetailTest : public SavingTest {
  protected:
    // There is one fee per competition, 10 for the first and 20 for the second, so fee() tells
    // which one the detail is showing. The detail's :GA_ID parameter is filled from the master's
    // field of that name, so the link is set and the master opened before the detail.
    MasterDetailTest() {
        addCompetition(1);
        addCompetition(2);
        exec(
            QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA) "
                           "values (1, 1, 'SEM', 10)"));
        exec(
            QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA) "
                           "values (2, 2, 'SEM', 20)"));
        master.setSelectSql(QStringLiteral("select * from GARE order by GA_ID"));
        master.setUpdateTable(QStringLiteral("GARE"), {QStringLiteral("GA_ID")});
        detail.setSelectSql(QStringLiteral("select * from QUOTEGARA where QG_GARA = :GA_ID"));
        detail.setUpdateTable(QStringLiteral("QUOTEGARA"), {QStringLiteral("QG_ID")});
        detail.field(QStringLiteral("QG_CLASSE")).required = true;
        detail.setMaster(&master);
        master.open();
        detail.open();
    }
    double fee() { return detail.field(QStringLiteral("QG_QUOTA")).asFloat(); }

    // Declared before the datasets because both are built on it; it is also destroyed after them.
    db::Transaction tr{database.connection(), db::TxMode::ReadCommitted};
    ds::Dataset master{tr};
    ds::Dataset detail{tr};
};

TEST_F(MasterDetailTest, DetailFollowsAndReopensWithItsMaster) {
    EXPECT_EQ(fee(), 10);
    master.next();
    EXPECT_EQ(fee(), 20);
    // The master alone is closed and reopened, and the detail must follow without a detail.open().
    // The fee is 10 again because the master starts over on its first record.
    master.close();
    EXPECT_FALSE(detail.isActive());
    master.open();
    ASSERT_TRUE(detail.isActive());
    EXPECT_EQ(fee(), 10);
}

TEST_F(MasterDetailTest, RefusedDetailSaveKeepsTheMasterWhereItWas) {
    QSignalSpy moves(&master, &ds::Dataset::currentChanged);
    detail.edit();
    detail.field(QStringLiteral("QG_CLASSE")).clear();  // required: the save will be refused
    // next() has to save the open detail before moving; the empty class makes that save throw, so
    // the master never leaves record 0.
    EXPECT_THROW(master.next(), ds::UserError);
    EXPECT_EQ(master.recNo(), 0);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(detail.state(), State::Edit);
    detail.field(QStringLiteral("QG_CLASSE")).setValue(QStringLiteral("SEF"));
    master.next();  // the detail is saved first, then the master moves
    EXPECT_EQ(master.recNo(), 1);
    EXPECT_EQ(fee(), 20);
    tr.commitRetaining();
    EXPECT_EQ(scalar(QStringLiteral("select QG_CLASSE from QUOTEGARA where QG_ID = 1")).toString(),
              QStringLiteral("SEF"));
}

TEST_F(MasterDetailTest, DeletingTheMasterSavesItsDetailsFirst) {
    // The pending fee of 15 has to be posted before the delete; left in edit, it would belong to a
    // competition that no longer exists.
    detail.edit();
    detail.field(QStringLiteral("QG_QUOTA")).setValue(15);
    master.remove();  // the competition goes, and its fees with it
    EXPECT_EQ(detail.state(), State::Browse);
    // Competition 2 is now the current one and the detail has followed it, hence a fee of 20 and
    // not 15.
    EXPECT_EQ(master.recordCount(), 1);
    EXPECT_EQ(fee(), 20);
    master.first();  // nothing left pending anywhere
    tr.commitRetaining();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from QUOTEGARA")).toLongLong(), 1);
}

// --- controls write through a direct call, so that their refusal stops the post

class RefusingEditor : public ds::RecordEditor {
  public:
    // post() calls this before it saves, so that a control can hand over its text; throwing here
    // plays a control that cannot accept what was typed.
    void writePending() override { throw ds::UserError(QStringLiteral("valore rifiutato")); }
};

TEST_F(SavingTest, AnEditorsRefusalStopsThePost) {
    db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
    ds::Dataset d(tr);
    classXX(d);
    d.open();
    RefusingEditor editor;
    // The dataset is given the address of a local that is destroyed before it, so the editor is
    // removed again further down.
    d.addEditor(&editor);
    d.edit();
    EXPECT_THROW(d.post(), ds::UserError);
    EXPECT_EQ(d.state(), State::Edit);
    d.removeEditor(&editor);
    // The same edit that was refused now goes through, which shows that the editor was what held
    // it back.
    d.post();
    EXPECT_EQ(d.state(), State::Browse);
}

}  // namespace
