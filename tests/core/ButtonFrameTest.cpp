/*
 * Checks the row of buttons that edits a dataset: which buttons are enabled in each state, what
 * save and cancel do to the transaction, and how OK and Annulla act on the window around them. The
 * fixture binds a frame to a dataset on its own transaction. To see what was really committed, the
 * tests read through a second transaction, and an uncommitted company row serves as a marker for
 * commits or rollbacks that reach too far. Hosts can replace the frame's handlers, which the last
 * tests use to record calls.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "core/ButtonFrame.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

namespace {

class ButtonFrameTest : public ::testing::Test {
  protected:
    ButtonFrameTest() {
        classes.setSelectSql(QStringLiteral("select * from CLASSI order by CL_COD"));
        // Edits are written back to CLASSI, with CL_COD as the key that identifies the row.
        classes.setUpdateTable(QStringLiteral("CLASSI"), {QStringLiteral("CL_COD")});
        frame.setDataset(&classes);
    }
    // Reads in a new transaction, which sees what others have committed but not their pending
    // work. Reading through tr would show its own uncommitted rows as well.
    qint64 committed(const QString& sql) {
        db::Transaction reader(database.connection(), db::TxMode::ReadCommitted);
        return db::Query(reader, sql).scalar().toLongLong();
    }
    // Inserts a row and leaves it uncommitted on the given transaction. Whether it can be seen
    // later tells if that transaction was committed or rolled back.
    void pendingCompany(db::Transaction& tr) {
        db::Query(tr, QStringLiteral("insert into COMPAGNIE (CO_SIGLA) values ('ALTRA')")).exec();
    }

    TestDatabase database;
    // The declaration order matters: the transaction needs the connection, the dataset needs the
    // transaction, and teardown runs the other way round.
    db::Transaction tr{database.connection(), db::TxMode::ReadCommitted};
    ds::Dataset classes{tr};
    TButtonFrame frame;
};

TEST_F(ButtonFrameTest, ButtonsFollowTheDatasetState) {
    struct Row {
        const char* state;
        bool edit, save, cancel;
    };
    // The state's name is added to each failure, since the same three checks run for every step.
    auto check = [&](const Row& r) {
        EXPECT_EQ(frame.btnEdit->isEnabled(), r.edit) << r.state;
        EXPECT_EQ(frame.btnSave->isEnabled(), r.save) << r.state;
        EXPECT_EQ(frame.btnCancel->isEnabled(), r.cancel) << r.state;
    };
    check({"closed", false, false, false});
    EXPECT_FALSE(frame.DataActive());
    classes.open();
    check({"browsing", true, false, false});
    classes.edit();  // as typing into a bound control does
    check({"editing", false, true, true});
    EXPECT_TRUE(frame.Editing());
    // Back to browsing first, so that append starts from the same state as edit did.
    classes.cancel();
    classes.append();
    check({"inserting", false, true, true});
    EXPECT_TRUE(frame.Inserting());
    classes.cancel();
    classes.close();
    check({"closed again", false, false, false});
}

TEST_F(ButtonFrameTest, SaveCommitsOnlyItsOwnTransaction) {
    // A second transaction on the same connection: a save that committed the whole connection
    // would make its row visible.
    db::Transaction other(database.connection(), db::TxMode::ReadCommitted);
    pendingCompany(other);
    classes.open();
    frame.btnEdit->click();
    classes.field(QStringLiteral("CL_CLASSE")).setValue(QStringLiteral("Cacciatrici"));
    frame.btnSave->click();
    EXPECT_EQ(classes.state(), ds::State::Browse);
    EXPECT_TRUE(classes.isActive());  // commit-retaining keeps the record open
    EXPECT_EQ(
        committed(QStringLiteral("select count(*) from CLASSI where CL_CLASSE='Cacciatrici'")), 1);
    EXPECT_EQ(committed(QStringLiteral("select count(*) from COMPAGNIE")),
              0);  // other's work waits
}

TEST_F(ButtonFrameTest, CancelRollsBackItsOwnTransaction) {
    classes.open();
    // The row belongs to no edit in the dataset, so cancelling the edit alone would not remove it;
    // only a rollback of tr does.
    pendingCompany(tr);  // posted earlier on the same transaction, never saved
    frame.btnEdit->click();
    classes.field(QStringLiteral("CL_CLASSE")).setValue(QStringLiteral("Cacciatrici"));
    frame.btnCancel->click();
    EXPECT_EQ(classes.state(), ds::State::Browse);
    EXPECT_NE(classes.field(QStringLiteral("CL_CLASSE")).asString(), QStringLiteral("Cacciatrici"));
    // This commit would publish anything the rollback had left, so a count of 0 proves that the
    // row is gone and not just pending.
    tr.commit();
    EXPECT_EQ(committed(QStringLiteral("select count(*) from COMPAGNIE")), 0);
}

TEST_F(ButtonFrameTest, OkAndAnnullaWithNothingPendingTouchNoTransaction) {
    classes.open();
    // One pending row covers both mistakes: a commit would show it before tr.commit(), and a
    // rollback would lose it after.
    pendingCompany(tr);
    frame.BitBtn1->click();
    frame.BitBtn2->click();
    EXPECT_EQ(committed(QStringLiteral("select count(*) from COMPAGNIE")), 0);  // not committed
    tr.commit();
    EXPECT_EQ(committed(QStringLiteral("select count(*) from COMPAGNIE")), 1);  // not rolled back
}

TEST_F(ButtonFrameTest, RefusedPostKeepsEditingAndTheModalHostOpen) {
    QDialog host;
    auto* layout = new QVBoxLayout(&host);
    TButtonFrame* hosted = new TButtonFrame(&host);
    layout->addWidget(hosted);
    hosted->setDataset(&classes);
    // Throwing before the post makes the save fail while the dataset is still editing.
    classes.beforePost = [](ds::Dataset&) { throw ds::UserError(QStringLiteral("No")); };
    classes.open();
    // Modal but opened with show(), so the test keeps control instead of waiting in exec().
    host.setModal(true);
    host.show();
    classes.edit();
    // The handler is called directly because Qt does not support exceptions thrown through a
    // signal, which is what click() would do.
    EXPECT_THROW(hosted->BitBtn1Click(), ds::UserError);
    EXPECT_EQ(classes.state(), ds::State::Edit);
    EXPECT_TRUE(hosted->btnSave->isEnabled());
    // With the refusal removed the edit is still pending, so the same button can now complete it.
    classes.beforePost = nullptr;
    hosted->BitBtn1->click();  // now it saves and closes the host with OK
    EXPECT_EQ(classes.state(), ds::State::Browse);
    EXPECT_EQ(host.result(), QDialog::Accepted);
    EXPECT_FALSE(host.isVisible());
}

TEST_F(ButtonFrameTest, EnterAndEscInAChildWindowPressOkAndAnnulla) {
    QWidget host;  // a record window living in the main window's area, not a dialog
    auto* layout = new QVBoxLayout(&host);
    auto* edit = new QLineEdit(&host);
    auto* memo = new QPlainTextEdit(&host);
    layout->addWidget(edit);
    layout->addWidget(memo);
    auto* hosted = new TButtonFrame(&host);
    layout->addWidget(hosted);
    hosted->setDataset(&classes);
    QStringList pressed;
    // The replaced handlers only record the press, so the host stays open for the next key.
    hosted->onOk = [&] { pressed << QStringLiteral("OK"); };
    hosted->onAnnulla = [&] { pressed << QStringLiteral("Annulla"); };
    host.show();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Return);  // a new line in the memo, not OK
    // Two entries for three keys: the Return typed in the memo did not reach OK.
    EXPECT_EQ(pressed, (QStringList{QStringLiteral("OK"), QStringLiteral("Annulla")}));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("\n"));
}

TEST_F(ButtonFrameTest, ReplacedHandlerRunsInsteadOfTheFramesOwn) {
    classes.open();
    QStringList calls;
    // The host's handler runs first and then calls the frame's own btnSaveClick. That method must
    // not go back through onSave, or the two would call each other without end.
    frame.onSave = [&] {
        calls << QStringLiteral("host");
        frame.btnSaveClick();
    };
    classes.edit();
    frame.btnSave->click();
    // One entry shows that the handler ran once; the Browse state below shows that the frame's own
    // save ran too.
    EXPECT_EQ(calls, QStringList{QStringLiteral("host")});
    EXPECT_EQ(classes.state(), ds::State::Browse);
}

}  // namespace
