/*
 * Runs the entrants page together with the modal entry window it opens, pressing the real buttons.
 * Since opening that window blocks the caller, a test first schedules the user's steps with
 * inEntryWindow and only then triggers the page; the steps run once the window has its own event
 * loop. When it closes, control returns to the test, which checks the page's list and its current
 * row. A timer in the fixture turns an unexpected message box into a failure.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "competition/EntrantsPage.h"
#include "competition/IscrittoForm.h"
#include "core/Data.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// The entrants page and the entry window it opens, as on the day: ALFA, BETA and GAMMA entered,
// DELTA and EPSILON in the register only.
class EntrantsPageTest : public ::testing::Test {
  protected:
    EntrantsPageTest() : data(database.path()) {
        data.DataModuleCreate();
        execSql(data.dbTrivola,
                QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, "
                               "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, 'Gara', 50, "
                               "5, 0, 0, 0)"));
        const char* const surnames[] = {"ALFA", "BETA", "GAMMA", "DELTA", "EPSILON"};
        for (int card = 1; card <= 5; ++card)
            execSql(data.dbTrivola,
                    QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                   "AR_COMPAGNIA, AR_CS, AR_IS, AR_INSERT) values (:T, :S, 'X', "
                                   "'07AR', 0, 0, 1)"),
                    {card, QLatin1String(surnames[card - 1])});
        // Only cards 1 to 3 are entered. Their ids come from the generator, which is thereby
        // already past them when the tests save further entries.
        for (int card = 1; card <= 3; ++card)
            execSql(data.dbTrivola,
                    QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                   "IS_CLASSE, IS_CATEG, IS_PAGATO, IS_CONFERMATO, IS_INATTESA, "
                                   "IS_ASSENTE, IS_CAPOSQ, IS_PIAZZOLA) values "
                                   "(gen_id(GEN_ISCRITTI_ID, 1), 1, :T, 'SEM', "
                                   "'AS', 0, 0, 0, 0, 0, -1)"),
                    {card});
        page.show();
        page.ApplyEntrantsFilter();
        // the entry window speaks through message boxes of its own: none is expected here, and
        // one left open would wait for ever
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            // Runs every 50 ms, also inside the event loop of a modal window. Rejecting the box
            // lets the blocked call return, so the test fails with the message's text and does not
            // hang.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    ADD_FAILURE() << "unexpected message: " << box->text().toStdString();
                    box->reject();
                }
        });
        watchdog.start(50);
    }
    // What the user does in the entry window the page is about to open.
    static void inEntryWindow(std::function<void(TIscrittoForm&)> steps) {
        // A zero timer fires only when an event loop runs, which here is that of the modal window.
        // The steps are moved into the lambda because this function has returned by then.
        QTimer::singleShot(0, [steps = std::move(steps)] {
            auto* form = qobject_cast<TIscrittoForm*>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "no entry window";
                // Some other modal window may have opened instead; closing it lets the blocked
                // call in the test return.
                if (QWidget* w = QApplication::activeModalWidget()) w->close();
                return;
            }
            steps(*form);
            // If the steps left the window open it is cancelled here, otherwise the click that
            // opened it would never return.
            if (form->isVisible()) form->ButtonFrame1->BitBtn2->click();
        });
    }
    QString listed() {
        QStringList out;
        const ds::Dataset& d = page.list().tbIscritti;
        for (int r = 0; r < d.recordCount(); ++r)
            out << d.valueAt(r, d.field(QStringLiteral("ARCIERE"))).toString();
        return out.join(u' ');
    }
    QString current() {
        const ds::Dataset& d = page.list().tbIscritti;
        return d.field(QStringLiteral("ARCIERE")).asString();
    }

    // The page is declared last because it takes the objects above it, so it is also destroyed
    // first. Its last argument supplies the id of the competition to show, here 1.
    QTimer watchdog;
    TestDatabase database;
    TData data;
    ScriptedPrompter user;
    competition::SeededRandom random{7};
    db::Transaction trGara{data.dbTrivola, db::TxMode::ReadCommitted};
    EntrantsPage page{data, trGara, user, random, [] { return qint64(1); }};
};

// Save and new stores the entry and leaves the window open on an empty one, so cancelling
// afterwards may drop only that third entry. The page must therefore refresh its list even when
// the window ends with a cancel.
TEST_F(EntrantsPageTest, EntriesSavedWithSaveAndNewAreListedAlthoughTheWindowIsCancelled) {
    EXPECT_EQ(listed(), QStringLiteral("ALFA X BETA X GAMMA X"));
    inEntryWindow([](TIscrittoForm& form) {
        ds::Dataset& entry = form.rules().tbIscritti;
        for (int card : {4, 5}) {
            entry.field(QStringLiteral("IS_TESSERA")).setValue(card);
            entry.field(QStringLiteral("IS_CLASSE")).setValue(QStringLiteral("SEM"));
            entry.field(QStringLiteral("IS_CATEG")).setValue(QStringLiteral("AS"));
            form.btnSalvaNuovo->click();
        }
        form.ButtonFrame1->BitBtn2->click();  // "Annulla" on the third, empty entry
    });
    page.btnAggiungi->click();
    EXPECT_EQ(storedValue(data.dbTrivola, QStringLiteral("select count(*) from ISCRITTI")),
              QVariant(5));
    // The new entries appear in name order between BETA and GAMMA, not at the end.
    EXPECT_EQ(listed(), QStringLiteral("ALFA X BETA X DELTA X EPSILON X GAMMA X"));
}

// Marking ALFA absent moves it from the first row to the last. The current row has to follow the
// entry and not the row number, which would now point to BETA.
TEST_F(EntrantsPageTest, AfterAnEditTheListStaysOnTheSameEntryWhereverItMoved) {
    page.list().tbIscritti.moveTo(0);
    EXPECT_EQ(current(), QStringLiteral("ALFA X"));
    inEntryWindow([](TIscrittoForm& form) {
        ds::Dataset& entry = form.rules().tbIscritti;
        // An existing entry has to be put into editing before a field is set; the new entries in
        // the test above are filled in directly.
        entry.edit();
        entry.field(QStringLiteral("IS_ASSENTE")).setValue(1);
        form.ButtonFrame1->BitBtn1->click();  // OK
    });
    // Emits the grid's own signal for row 0, which opens the entry window on ALFA and returns once
    // the scheduled steps have closed it.
    emit page.grid->chosen(0);
    EXPECT_EQ(listed(), QStringLiteral("BETA X GAMMA X ALFA X"));  // the absent come last
    EXPECT_EQ(current(), QStringLiteral("ALFA X"));
}

}  // namespace
