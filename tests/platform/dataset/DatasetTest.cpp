/*
 * Drives a ds::Dataset against a real test database and checks its states, hooks, refusals and
 * stored results. The datasets write through the fixture's one transaction, tr, while scalar() and
 * text() read through short transactions of their own, so a change shows up there only after tr
 * has committed. That is why most stored-value checks follow a commit, and why one check looks for
 * zero rows before it. Datasets are configured first, then opened, edited and posted; hooks stop
 * an operation by throwing.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/dataset/Dataset.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

namespace {

using ds::State;

// GoogleTest builds a new fixture for each test, so edits made in one test do not reach the next
// and the starting row counts can be relied on.
class DatasetTest : public ::testing::Test {
  protected:
    // Reads in a second ReadCommitted transaction on the same connection, so uncommitted work in
    // tr stays invisible. The result goes through QVariant, which turns NULL or a non-numeric text
    // into 0.
    qint64 scalar(const QString& sql) {
        db::Transaction reader(database.connection(), db::TxMode::ReadCommitted);
        return db::Query(reader, sql).scalar().toLongLong();
    }
    // Same separate reader as scalar(), for text; a NULL comes back as an empty string.
    QString text(const QString& sql) {
        db::Transaction reader(database.connection(), db::TxMode::ReadCommitted);
        return db::Query(reader, sql).scalar().toString();
    }

    // Must stay declared before tr: members are destroyed in reverse order, so the transaction
    // ends while its connection still exists.
    TestDatabase database;
    // Shared by the datasets of a test. They are locals of the test body and so are gone before
    // this transaction is.
    db::Transaction tr{database.connection(), db::TxMode::ReadCommitted};
};

// A competition-type set written through explicit statements, as the types window has it.
void setUpTypes(ds::Dataset& d) {
    d.setSelectSql(QStringLiteral("select * from TIPIGARA ORDER BY TG_CANDELETE,TG_TIPO"));
    // Each :NAME parameter takes the current record's value of the field with that name.
    d.setInsertSql(
        QStringLiteral("insert into TIPIGARA (TG_ID, TG_TIPO, TG_NUMPIAZZ, TG_CANDELETE)"
                       " values (:TG_ID, :TG_TIPO, :TG_NUMPIAZZ, :TG_CANDELETE)"));
    // :OLD_TG_ID is the key as it was read, while :TG_ID is the key as edited, so the row is still
    // found when the key itself changes.
    d.setModifySql(QStringLiteral(
        "update TIPIGARA set TG_ID=:TG_ID, TG_TIPO=:TG_TIPO, TG_NUMPIAZZ=:TG_NUMPIAZZ,"
        " TG_CANDELETE=:TG_CANDELETE where TG_ID=:OLD_TG_ID"));
    d.setDeleteSql(QStringLiteral("delete from TIPIGARA where TG_ID=:OLD_TG_ID"));
    // Names the field that append() fills and the generator it draws from, so the id is known
    // before the record is posted.
    d.setGenerator(QStringLiteral("TG_ID"), QStringLiteral("GEN_TIPIGARA_ID"));
}

// Walks one dataset through its whole life, starting from the three types in the test database.
TEST_F(DatasetTest, StateMachineThroughAppendEditPostCancelRemove) {
    ds::Dataset d(tr);
    setUpTypes(d);
    // Attached before open(), so the first change from Inactive to Browse is counted as well.
    QSignalSpy states(&d, &ds::Dataset::stateChanged);
    EXPECT_EQ(d.state(), State::Inactive);
    d.open();
    EXPECT_EQ(d.state(), State::Browse);
    EXPECT_EQ(d.recordCount(), 3);

    d.append();
    EXPECT_EQ(d.state(), State::Insert);
    const qint64 id = d.field(QStringLiteral("TG_ID")).asInteger();
    EXPECT_GT(id, 3);  // drawn when the record was started
    d.field(QStringLiteral("TG_TIPO")).setValue(QStringLiteral("Gara sociale"));
    // A text given to a numeric field is converted; the stored value is compared with the number
    // 12 below.
    d.field(QStringLiteral("TG_NUMPIAZZ")).setValue(QStringLiteral("12"));
    d.field(QStringLiteral("TG_CANDELETE")).setValue(1);
    d.post();
    EXPECT_EQ(d.state(), State::Browse);
    EXPECT_EQ(d.recordCount(), 4);
    // scalar() cannot see the new row until it is committed. Retaining matters here: a plain
    // commit would close the dataset, and the edit that follows needs it open.
    tr.commitRetaining();
    EXPECT_EQ(scalar(QStringLiteral("select TG_NUMPIAZZ from TIPIGARA where TG_ID=%1").arg(id)),
              12);

    // No locate is needed, because the record just posted is still the current one.
    d.edit();
    EXPECT_EQ(d.state(), State::Edit);
    d.field(QStringLiteral("TG_TIPO")).setValue(QStringLiteral("Gara dimenticata"));
    // Cancel goes back to the values last posted, so the name typed above is dropped and "Gara
    // sociale" returns.
    d.cancel();
    EXPECT_EQ(d.state(), State::Browse);
    EXPECT_EQ(d.field(QStringLiteral("TG_TIPO")).asString(), QStringLiteral("Gara sociale"));

    d.append();
    d.cancel();  // an abandoned new record leaves no row behind
    EXPECT_EQ(d.recordCount(), 4);

    // The cancelled append may have moved the current record, and remove() deletes whichever one
    // is current, so the row is found by its id first.
    ASSERT_TRUE(d.locate(QStringLiteral("TG_ID"), id));
    d.remove();
    EXPECT_EQ(d.recordCount(), 3);
    tr.commitRetaining();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from TIPIGARA")), 3);

    d.close();
    EXPECT_EQ(d.state(), State::Inactive);
    // The remove() adds no signal, since the dataset is in Browse both before and after it.
    EXPECT_EQ(states.size(), 8);  // browse, insert, browse, edit, browse, insert, browse, inactive
}

// A generator works outside transactions: neither the cancel nor the rollback gives the number
// back. If the abandoned record drew 4, the next one gets 5, so ids may have gaps and must not be
// taken as a count.
TEST_F(DatasetTest, AbandonedNewRecordConsumesItsGeneratorValue) {
    ds::Dataset d(tr);
    setUpTypes(d);
    d.open();
    d.append();
    const qint64 abandoned = d.field(QStringLiteral("TG_ID")).asInteger();
    d.cancel();
    tr.rollback();
    d.open();
    d.append();
    EXPECT_EQ(d.field(QStringLiteral("TG_ID")).asInteger(), abandoned + 1);
}

// A refusal is an exception thrown from setValue(), and the field must then hold exactly what it
// held before.
TEST_F(DatasetTest, RefusedValueKeepsTheOldOne) {
    ds::Dataset d(tr);
    setUpTypes(d);
    // Hooks can be set on a field while the dataset is still closed, and they stay in force once
    // it opens. The hook receives the proposed value and refuses it by throwing.
    d.field(QStringLiteral("TG_NUMPIAZZ")).validate = [](const ds::Field&, const QVariant& v) {
        if (v.toLongLong() <= 0) throw ds::UserError(QStringLiteral("Numero piazzole non valido"));
    };
    d.open();
    d.edit();
    ds::Field& butts = d.field(QStringLiteral("TG_NUMPIAZZ"));
    const QVariant before = butts.value();
    EXPECT_THROW(butts.setValue(0), ds::UserError);
    EXPECT_EQ(butts.value(), before);
    // a text that is not a number is refused the same way, with an Italian message
    try {
        // Conversion comes before the validate hook. Had the hook seen "R", toLongLong() would
        // have given 0 and the message would have been "Numero piazzole non valido".
        butts.setValue(QStringLiteral("R"));
        FAIL();
    } catch (const ds::UserError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'R' non è un valore intero valido"));
    }
    EXPECT_EQ(butts.value(), before);
    // Blanks around a number are dropped and the text becomes a 64-bit integer, so " 30 " is kept
    // as 30 and passes the hook.
    butts.setValue(QStringLiteral(" 30 "));
    EXPECT_EQ(butts.value(), QVariant(qint64(30)));
}

// ds::Abort thrown from a hook travels out through post() to the caller. Nothing is lost: the
// typed value stays and the same post can be tried again.
TEST_F(DatasetTest, SilentAbortInBeforePostLeavesTheRecordInEditing) {
    ds::Dataset d(tr);
    setUpTypes(d);
    bool refuse = true;
    // Captures refuse by reference, so changing the flag later lets the second post through
    // without replacing the hook.
    d.beforePost = [&](ds::Dataset&) {
        if (refuse) throw ds::Abort();
    };
    d.open();
    d.edit();
    d.field(QStringLiteral("TG_TIPO")).setValue(QStringLiteral("Nuovo nome"));
    EXPECT_THROW(d.post(), ds::Abort);
    EXPECT_EQ(d.state(), State::Edit);
    EXPECT_EQ(d.field(QStringLiteral("TG_TIPO")).asString(), QStringLiteral("Nuovo nome"));
    refuse = false;
    d.post();
    EXPECT_EQ(d.state(), State::Browse);
}

// Two refusals at different levels: the dataset's own check raises ds::UserError, the database
// engine's raises db::Error. Both leave the record open for correction.
TEST_F(DatasetTest, RequiredFieldAndEngineRefusalKeepTheRecordInEditing) {
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral("select * from CLASSI"));
    // With a table and its key columns given, the dataset needs no insert, update or delete
    // statements from the caller.
    d.setUpdateTable(QStringLiteral("CLASSI"), {QStringLiteral("CL_COD")});
    d.field(QStringLiteral("CL_COD")).required = true;
    // The label replaces the column name in messages to the user: 'Codice', not 'CL_COD'.
    d.field(QStringLiteral("CL_COD")).label = QStringLiteral("Codice");
    d.open();
    d.append();
    try {
        d.post();
        FAIL();
    } catch (const ds::UserError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Il campo 'Codice' deve avere un valore"));
    }
    d.field(QStringLiteral("CL_COD")).setValue(QStringLiteral("CUM"));  // already there
    try {
        d.post();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isKeyViolation());
    }
    // The failed insert spoils neither the record nor the transaction, so a corrected code can be
    // posted straight away.
    EXPECT_EQ(d.state(), State::Insert);
    d.field(QStringLiteral("CL_COD")).setValue(QStringLiteral("VEM"));
    d.post();
    tr.commitRetaining();
    // Eight classes to begin with plus VEM; the refused CUM added nothing.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CLASSI")), 9);
}

// The key is both the edited value and the means of finding the row. The update must look for the
// old 'SEM' and write 'VEM', leaving no 'SEM' row and still eight classes, not nine.
TEST_F(DatasetTest, ChangingAKeyUpdatesTheRowItCameFrom) {
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral("select * from CLASSI order by CL_COD"));
    d.setUpdateTable(QStringLiteral("CLASSI"), {QStringLiteral("CL_COD")});
    d.open();
    ASSERT_TRUE(d.locate(QStringLiteral("CL_COD"), QStringLiteral("SEM")));
    d.edit();
    d.field(QStringLiteral("CL_COD")).setValue(QStringLiteral("VEM"));
    // The accented letter checks that text outside ASCII survives the way to the database and
    // back.
    d.field(QStringLiteral("CL_CLASSE")).setValue(QString::fromUtf8("Veterani è Maschile"));
    d.post();
    tr.commit();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CLASSI where CL_COD='SEM'")), 0);
    EXPECT_EQ(text(QStringLiteral("select CL_CLASSE from CLASSI where CL_COD='VEM'")),
              QString::fromUtf8("Veterani è Maschile"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CLASSI")), 8);
}

// Open datasets depend on their transaction: retaining commits and rollbacks leave them open, a
// plain commit closes them. Code that goes on using a dataset after saving needs the retaining
// form.
TEST_F(DatasetTest, HardCommitClosesAndRetainingKeepsOpen) {
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral("select * from CLASSI"));
    d.open();
    tr.commitRetaining();
    EXPECT_TRUE(d.isActive());
    tr.rollbackRetaining();
    EXPECT_TRUE(d.isActive());
    tr.commit();
    EXPECT_FALSE(d.isActive());
}

TEST_F(DatasetTest, MasterDetailReopensWithTheMastersValue) {
    db::Query(tr, QStringLiteral("update ARCIERI set AR_COGNOME='x'")).exec();  // start tr
    // Archers 10 and 11 go to company A and 12 to B. C is left without archers, for the empty
    // detail below.
    for (int card : {10, 11, 12}) {
        db::Query q(
            tr, QStringLiteral(
                    "insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_COMPAGNIA, AR_CS, AR_INSERT)"
                    " values (:T, :C, :S, 0, 1)"));
        q.setParam(QStringLiteral("T"), card);
        q.setParam(QStringLiteral("C"), QStringLiteral("ROSSI %1").arg(card));
        q.setParam(QStringLiteral("S"), card == 12 ? QStringLiteral("B") : QStringLiteral("A"));
        q.exec();
    }
    for (const char* code : {"A", "B", "C"})
        db::Query(tr, QStringLiteral("insert into COMPAGNIE (CO_SIGLA) values ('%1')")
                          .arg(QString::fromLatin1(code)))
            .exec();

    ds::Dataset master(tr);
    master.setSelectSql(QStringLiteral("select * from COMPAGNIE order by CO_SIGLA"));
    ds::Dataset detail(tr);
    // :CO_SIGLA is not set by hand; once setMaster() is called it takes the value of that field in
    // the master's current record.
    detail.setSelectSql(
        QStringLiteral("select * from ARCIERI where AR_COMPAGNIA=:CO_SIGLA order by AR_TESSERA"));
    detail.setMaster(&master);
    master.open();
    detail.open();
    EXPECT_EQ(detail.recordCount(), 2);
    // Moving from A to B runs the detail's select again with the new value, so it goes from two
    // archers to one.
    master.next();
    EXPECT_EQ(detail.recordCount(), 1);
    EXPECT_EQ(detail.field(QStringLiteral("AR_TESSERA")).asInteger(), 12);
    master.next();
    EXPECT_TRUE(detail.isActive());
    // A master record with no details gives an open, empty detail. That differs from the closed
    // one left when the master itself closes.
    EXPECT_TRUE(detail.isEmpty());
    master.close();
    EXPECT_FALSE(detail.isActive());
}

// Three ways a field can show something other than its stored column: looked up in another
// dataset, calculated from the record, or formatted for display only.
TEST_F(DatasetTest, LookupCalculatedAndDisplayFields) {
    // The lookup field below is given a pointer to this dataset, so it is declared first and
    // outlives entries.
    ds::Dataset classes(tr);
    classes.setSelectSql(QStringLiteral("select * from CLASSI"));
    classes.open();
    db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_USAFRECCE, GA_USA_SPEC_1, "
                                 "GA_USA_SPEC_2) values (1,0,0,0)"))
        .exec();
    db::Query(
        tr,
        QStringLiteral(
            "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, IS_PIAZZOLA, IS_PAGATO,"
            " IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ) values (1, 1, 5, 'SCF', -1, 0, 0, 0, 0)"))
        .exec();

    ds::Dataset entries(tr);
    entries.setSelectSql(QStringLiteral("select * from ISCRITTI"));
    entries.setUpdateTable(QStringLiteral("ISCRITTI"), {QStringLiteral("IS_ID")});
    // The value of IS_CLASSE is searched for in CL_COD of classes, and CL_CLASSE of the row found
    // is the result: 'SCF' gives "Scout Femminile".
    entries.addLookupField(QStringLiteral("L_CLASSE"), QStringLiteral("IS_CLASSE"), &classes,
                           QStringLiteral("CL_COD"), QStringLiteral("CL_CLASSE"));
    entries.addCalculatedField(QStringLiteral("C_DOPPIO"), [](const ds::Dataset& d) {
        return QVariant(d.field(QStringLiteral("IS_TESSERA")).asInteger() * 2);
    });
    // Changes only the shown text. The value stays the number -1, and that is what comparisons and
    // saving work with.
    entries.field(QStringLiteral("IS_PIAZZOLA")).getText = [](const ds::Field& f) {
        return f.asInteger() == -1 ? QStringLiteral("N.A.") : f.asString();
    };
    entries.open();
    EXPECT_EQ(entries.field(QStringLiteral("L_CLASSE")).asString(),
              QStringLiteral("Scout Femminile"));
    EXPECT_EQ(entries.field(QStringLiteral("C_DOPPIO")).asInteger(), 10);
    EXPECT_EQ(entries.field(QStringLiteral("IS_PIAZZOLA")).displayText(), QStringLiteral("N.A."));
    // Text asked for by row index goes through the same getText hook as the field's own
    // displayText().
    EXPECT_EQ(entries.displayTextAt(0, entries.field(QStringLiteral("IS_PIAZZOLA"))),
              QStringLiteral("N.A."));

    entries.edit();
    entries.field(QStringLiteral("IS_CLASSE")).setValue(QStringLiteral("CUM"));
    entries.field(QStringLiteral("IS_TESSERA")).setValue(7);
    entries.field(QStringLiteral("IS_PIAZZOLA")).setValue(3);
    // Derived fields follow the typed values before any post: 'CUM' is looked up afresh, and card
    // 7 now gives 14.
    EXPECT_EQ(entries.field(QStringLiteral("L_CLASSE")).asString(),
              QStringLiteral("Cuccioli Maschile"));
    EXPECT_EQ(entries.field(QStringLiteral("C_DOPPIO")).asInteger(), 14);
    // A code with no match makes the lookup null instead of raising an error, and the record can
    // still be posted.
    entries.field(QStringLiteral("IS_CLASSE")).setValue(QStringLiteral("ZZZ"));
    EXPECT_TRUE(entries.field(QStringLiteral("L_CLASSE")).isNull());
    entries.post();
    tr.commitRetaining();
    EXPECT_EQ(scalar(QStringLiteral("select IS_PIAZZOLA from ISCRITTI")), 3);
    // Writing to a lookup field is a programming mistake, hence std::logic_error and not the
    // ds::UserError used for refused input.
    EXPECT_THROW(entries.field(QStringLiteral("L_CLASSE")).setValue(QStringLiteral("x")),
                 std::logic_error);
}

// The hooks append their names to one list, so the final comparison checks their order and also
// that no unexpected one ran.
TEST_F(DatasetTest, MovingWhileEditingPostsFirstAndHooksRunInOrder) {
    ds::Dataset d(tr);
    d.setSelectSql(QStringLiteral("select * from CLASSI order by CL_COD"));
    d.setUpdateTable(QStringLiteral("CLASSI"), {QStringLiteral("CL_COD")});
    QStringList calls;
    d.beforeInsert = [&](ds::Dataset&) { calls << "beforeInsert"; };
    // Runs after beforeInsert, when the new record already accepts values, which makes it the
    // place for initial ones.
    d.onNewRecord = [&](ds::Dataset& ds) {
        calls << "onNewRecord";
        ds.field(QStringLiteral("CL_CLASSE")).setValue(QStringLiteral("Nuova"));
    };
    d.beforePost = [&](ds::Dataset&) { calls << "beforePost"; };
    d.afterPost = [&](ds::Dataset&) { calls << "afterPost"; };
    d.beforeDelete = [&](ds::Dataset&) { calls << "beforeDelete"; };
    d.afterCancel = [&](ds::Dataset&) { calls << "afterCancel"; };
    d.open();
    d.append();
    d.field(QStringLiteral("CL_COD")).setValue(QStringLiteral("XXM"));
    d.first();  // leaving the new record saves it
    EXPECT_EQ(d.state(), State::Browse);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CLASSI where CL_CLASSE='Nuova'")),
              0);  // not committed
    tr.commitRetaining();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CLASSI where CL_CLASSE='Nuova'")), 1);
    d.edit();
    d.cancel();
    // The append gives the first two names, first() the two around the post, and the cancelled
    // edit only afterCancel. The edit adds no beforeInsert, and beforeDelete is absent because
    // nothing was removed.
    EXPECT_EQ(calls, (QStringList{"beforeInsert", "onNewRecord", "beforePost", "afterPost",
                                  "afterCancel"}));
}

}  // namespace
