/*
 * Uses the company list as a dialog: searching by code or name, choosing a row, cancelling, and
 * remembering its layout. Typing starts a timer that delays the query, while Enter runs it at
 * once. The caller reads the choice with SelectedCode() after the window has closed, so the tests
 * check the dialog's result and that code together.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "core/Data.h"
#include "registers/ZCompagnieForm.h"
#include "support/RecordingReporter.h"
#include "support/TestDatabase.h"

namespace {

class ZCompagnieFormTest : public ::testing::Test {
  protected:
    ZCompagnieFormTest() : data(database.path()) {
        data.DataModuleCreate();
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr,
                    QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values (:S, :D)"));
        // The names are picked for the search on "arc": it must find "ARCIERI DEL LAGO" and "Arco
        // Club" whatever their case, but not "BARCO", which has those letters only in the middle.
        for (const auto& [code, name] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"07AR", "ARCIERI DEL LAGO"}, {"07BO", "Arco Club"}, {"15BA", "BARCO"}}) {
            q.setParam(QStringLiteral("S"), QString::fromLatin1(code));
            q.setParam(QStringLiteral("D"), QString::fromLatin1(name));
            q.exec();
        }
    }
    // The file lives in a temporary directory that goes away with the fixture, so tests do not
    // share a layout.
    QString ini() const { return dir.filePath(QStringLiteral("WinSetup/ZArcieriForm.ini")); }
    static QStringList listed(TZCompagnieForm& list) {
        QStringList codes;
        const ds::Dataset& q = list.search().qCompagnie;
        for (int row = 0; row < q.recordCount(); ++row)
            codes << q.valueAt(row, q.field(QStringLiteral("CO_SIGLA"))).toString();
        return codes;
    }
    static void showActive(QWidget& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    TestDatabase database;
    TData data;
    QTemporaryDir dir;
    RecordingReporter reporter;
};

TEST_F(ZCompagnieFormTest, SearchesAsTheUserTypesAndChoosesByDoubleClick) {
    TZCompagnieForm list(data, nullptr, ini());
    showActive(list);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Elenco compagnie"));
    EXPECT_EQ(list.RadioGroup1->button(0)->text(), QStringLiteral("Codice"));
    EXPECT_EQ(list.RadioGroup1->button(1)->text(), QStringLiteral("Denominazione"));
    EXPECT_EQ(list.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Denominazione"));
    EXPECT_EQ(listed(list), (QStringList{"07AR", "07BO", "15BA"}));

    // code mode: what is typed comes out in upper case, and waits for a pause or for Enter
    list.Edit1->setFocus();
    QTest::keyClicks(list.Edit1, QStringLiteral("07a"));
    EXPECT_EQ(list.Edit1->text(), QStringLiteral("07A"));
    EXPECT_TRUE(list.Timer1->isActive());
    // Still all three rows: the typing has only started the timer.
    EXPECT_EQ(listed(list).size(), 3);
    QTest::keyClick(list.Edit1, Qt::Key_Return);
    EXPECT_EQ(listed(list), QStringList{"07AR"});
    // Enter also stops the timer, otherwise the same search would run a second time.
    EXPECT_FALSE(list.Timer1->isActive());
    EXPECT_TRUE(list.isVisible());  // Enter searches, it does not close the list

    // name mode: the edit is emptied, everything is listed by name, any case is kept
    QTest::mouseClick(list.RadioGroup1->button(1), Qt::LeftButton);
    EXPECT_TRUE(list.Edit1->text().isEmpty());
    EXPECT_EQ(listed(list), (QStringList{"07AR", "07BO", "15BA"}));
    QTest::keyClicks(list.Edit1, QStringLiteral("arc"));
    EXPECT_EQ(list.Edit1->text(), QStringLiteral("arc"));
    // No Enter this time. The macro keeps processing events while it waits, so the timer can fire
    // and the list shrink to two rows.
    QTRY_COMPARE_WITH_TIMEOUT(listed(list), (QStringList{"07AR", "07BO"}), 5000);

    // Row 1 of the two rows left is 07BO, the code expected after the double click.
    const QRect second = list.DBGrid1->visualRect(list.DBGrid1->model()->index(1, 1));
    QTest::mouseClick(list.DBGrid1->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list.DBGrid1->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(list.result(), QDialog::Accepted);
    EXPECT_FALSE(list.isVisible());
    // The code can still be read although the list is closed and its transaction has ended.
    EXPECT_EQ(list.SelectedCode(), QStringLiteral("07BO"));
    EXPECT_FALSE(list.search().trCompagnie.isActive());  // rolled back on closing
    EXPECT_TRUE(reporter.texts.isEmpty());
}

TEST_F(ZCompagnieFormTest, CancelOrAnEmptyListHandsBackNoCode) {
    TZCompagnieForm cancelled(data, nullptr, ini());
    showActive(cancelled);
    cancelled.btnAnnulla->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_TRUE(cancelled.SelectedCode().isEmpty());

    TZCompagnieForm empty(data, nullptr, ini());
    showActive(empty);
    QTest::keyClicks(empty.Edit1, QStringLiteral("ZZ"));
    QTest::keyClick(empty.Edit1, Qt::Key_Return);
    ASSERT_TRUE(listed(empty).isEmpty());
    empty.btnOk->click();
    // OK on an empty list is still Accepted, so a caller has to check the code for being empty and
    // not rely on the result alone.
    EXPECT_EQ(empty.result(), QDialog::Accepted);
    EXPECT_TRUE(empty.SelectedCode().isEmpty());
}

TEST_F(ZCompagnieFormTest, KeepsItsPlaceBesideTheArcherListsInTheSharedFile) {
    {
        // QSettings writes its changes out when destroyed, so the block makes sure the file is
        // complete before the list reads it.
        QSettings archers(ini(), QSettings::IniFormat);
        archers.setValue(QStringLiteral("TZArcieriForm/Width"), 777);
    }
    {
        TZCompagnieForm list(data, nullptr, ini());
        showActive(list);
        // The layout is changed while the window is shown, then the window is closed with
        // reject(): cancelling keeps the layout too.
        list.resize(640, 420);
        list.DBGrid1->horizontalHeader()->resizeSection(0, 123);
        list.reject();
    }
    TZCompagnieForm again(data, nullptr, ini());
    // This second window is never shown, so the size and column width are already restored by its
    // constructor.
    EXPECT_EQ(again.size(), QSize(640, 420));
    EXPECT_EQ(again.DBGrid1->horizontalHeader()->sectionSize(0), 123);
    QSettings file(ini(), QSettings::IniFormat);
    // Saving the list's layout must leave the other window's group in the file untouched.
    EXPECT_EQ(file.value(QStringLiteral("TZArcieriForm/Width")).toInt(), 777);
    EXPECT_TRUE(file.childGroups().contains(QStringLiteral("TZCompagnieForm")));
}

}  // namespace
