/*
 * Checks the list of competitions: its order, columns and colours, the filter it remembers, the
 * selection it returns and the copy of a competition. The fixture stores one concluded and one
 * open competition, and each test builds the list on that data with a settings file in a temporary
 * directory. Two lists given the same settings file share the filter, which is how its persistence
 * is tested. The copy dialog is replaced by a callback on the list, so the tests choose its answer
 * without opening a window.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "competition/ZGareForm.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

namespace {

class ZGareFormTest : public ::testing::Test {
  protected:
    ZGareFormTest() : data(database.path()) {
        data.DataModuleCreate();
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_LUOGO, "
                                       "GA_TERMINATA, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) "
                                       "values (:I, :D, :DT, 'Bosco', :T, 0, 0, 0)"));
        // The two rows differ in both date and concluded flag, so order, colour and filter can
        // each be told apart: 1 is older and concluded, 2 is newer and open.
        const struct {
            int id;
            const char* name;
            QDate date;
            int concluded;
        } rows[] = {{1, "Vecchia", QDate(2025, 4, 6), 1}, {2, "Nuova", QDate(2026, 5, 10), 0}};
        for (const auto& r : rows) {
            q.setParam(QStringLiteral("I"), r.id);
            q.setParam(QStringLiteral("D"), QString::fromLatin1(r.name));
            q.setParam(QStringLiteral("DT"), r.date);
            q.setParam(QStringLiteral("T"), r.concluded);
            q.exec();
        }
    }
    // The path lies in the fixture's temporary directory, so it stays the same within a test and
    // starts fresh for the next.
    QString ini() const { return dir.filePath(QStringLiteral("WinSetup/ZGareForm.ini")); }
    static QString cell(TZGareForm& list, int row, int column, int role = Qt::DisplayRole) {
        const QAbstractItemModel* m = list.RxDBGrid1->model();
        return m->data(m->index(row, column), role).toString();
    }

    TestDatabase database;
    TData data;
    QTemporaryDir dir;
    ScriptedPrompter user;
};

TEST_F(ZGareFormTest, ShowsNewestFirstWithTheClosedColumnAndKeepsTheFilter) {
    {
        TZGareForm list(data, user, nullptr, ini());
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        EXPECT_EQ(list.windowTitle(), QStringLiteral("Elenco gare"));
        const QAbstractItemModel* m = list.RxDBGrid1->model();
        QStringList titles;
        for (int c = 0; c < m->columnCount(); ++c)
            titles << m->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(titles, (QStringList{"Chiusa", "Data", "Descrizione", "Luogo"}));
        // The newer competition comes first although it was inserted second.
        EXPECT_EQ(cell(list, 0, 2), QStringLiteral("Nuova"));
        EXPECT_EQ(cell(list, 0, 0), QStringLiteral("No"));
        EXPECT_EQ(cell(list, 1, 0), QString::fromUtf8("Sì"));
        EXPECT_EQ(cell(list, 0, 1), QStringLiteral("10/05/2026"));
        // Red marks the open competition in row 0, green the concluded one in row 1.
        EXPECT_EQ(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
        EXPECT_EQ(m->data(m->index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
        // Ticking the box hides the concluded competition and leaves one row.
        QTest::mouseClick(list.CheckBox1, Qt::LeftButton);
        EXPECT_EQ(m->rowCount(), 1);
        // Giving up yields 0, which is no competition's id here.
        list.btnAnnulla->click();
        EXPECT_EQ(list.SelectedGara(), 0);
    }
    // The first list has been destroyed at the end of its block, so this one can know the filter
    // only through the settings file.
    TZGareForm again(data, user, nullptr, ini());
    EXPECT_TRUE(again.CheckBox1->isChecked());
    EXPECT_EQ(again.RxDBGrid1->model()->rowCount(), 1);
    again.btnOk->click();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    // The id is 2, which also proves that the row kept by the filter is the open competition.
    EXPECT_EQ(again.SelectedGara(), 2);
}

}  // namespace

// "Copia gara" copies the selected competition with what the dialog answered, shows the new one
// selected in the list and says what came along; a dialog given up copies nothing.
TEST_F(ZGareFormTest, CopyCompetitionMakesTheNewOneAndSelectsIt) {
    TZGareForm list(data, user, nullptr, ini());
    // The copy starts from the current record, so the list is placed on the concluded competition
    // first.
    ASSERT_TRUE(list.list().qGare.locate(QStringLiteral("GA_ID"), 1));
    QString offered;
    QDate offeredDate;
    // Records what the list offers as defaults, then answers with nullopt, as a dialog given up
    // does. The captured variables live until the end of the test, longer than this callback is
    // used.
    list.askCopy = [&](const QString& description,
                       const QDate& date) -> std::optional<competition::CompetitionCopyOptions> {
        offered = description;
        offeredDate = date;
        return std::nullopt;
    };
    list.btnCopia->click();
    EXPECT_EQ(offered, QStringLiteral("Vecchia"));
    EXPECT_EQ(offeredDate, QDate(2025, 4, 6));
    // Still the fixture's two: the empty answer stopped the copy.
    EXPECT_EQ(list.list().qGare.recordCount(), 2);

    list.askCopy = [](const QString&,
                      const QDate&) -> std::optional<competition::CompetitionCopyOptions> {
        return competition::CompetitionCopyOptions{QStringLiteral("Vecchia 2026"),
                                                   QDate(2026, 4, 5), true, true};
    };
    // The fixture stores no reservations and no entrants, so both counts are 0. The expectation
    // has to be in place before the click that shows the message.
    user.expectShow(QString::fromUtf8("Creata la gara «Vecchia 2026».\rPrenotazioni copiate: 0\r"
                                      "Iscritti copiati, da confermare: 0"),
                    QStringLiteral("Copia gara"));
    list.btnCopia->click();
    EXPECT_EQ(list.list().qGare.recordCount(), 3);
    // Reading the current record, with no locate in between, is what proves that the copy is
    // selected.
    EXPECT_EQ(list.list().qGare.field(QStringLiteral("GA_DESCRI")).asString(),
              QStringLiteral("Vecchia 2026"));
    // The source is concluded, yet the copy starts open: GA_TERMINATA goes from 1 to 0.
    EXPECT_EQ(list.list().qGare.field(QStringLiteral("GA_TERMINATA")).asInteger(), 0);
}
