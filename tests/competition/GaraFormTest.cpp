/*
 * Drives the competition window and the main window as a user would, with real widgets, a
 * temporary database and scripted answers to the messages. The tests type into fields, change page
 * or press buttons, then look both at the widgets and at what was stored. Changing page is what
 * triggers the saving of a new competition, so the expected questions are queued before the page
 * is switched. The main window test goes through the modal list of competitions, which has to be
 * answered from inside its own event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "shell/Shell.h"
#include "shell/GaraForm.h"
#include "competition/ZGareForm.h"
#include "core/Data.h"
#include "core/MainForm.h"
#include "platform/db/Query.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

class GaraFormTest : public ::testing::Test {
  protected:
    // Takes the path from database, which is declared above data and so is built before it and
    // destroyed after it.
    GaraFormTest() : data(database.path()) { data.DataModuleCreate(); }
    QVariant stored(const QString& sql) { return storedValue(data.dbTrivola, sql); }
    // Keys are added to what the control already holds; a field with a default has to be selected
    // first, as is done for edMiglioriComp.
    static void type(QWidget* control, const QString& text) {
        control->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(control, text);
    }

    TestDatabase database;
    TData data;
    QTemporaryDir programDir;
    ScriptedPrompter user;
};

TEST_F(GaraFormTest, ANewCompetitionIsTypedAndSavedBeforeAnotherPageOpens) {
    // Number 0 opens the window on a new competition, as the title checked below confirms.
    TGaraForm form(data, 0, nullptr, &user);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Inserimento nuova gara"));
    QStringList pages;
    for (int i = 0; i < form.PageControl1->count(); ++i) pages << form.PageControl1->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Dati gara", "Prenotazioni/Riepiloghi posti", "Iscritti",
                                  "Piazzole/Classifica", "Tabellone piazzole", "Quote", "Stampe",
                                  "Telefoni e risultati in rete"}));
    EXPECT_TRUE(form.PageControl1->isTabVisible(TGaraForm::Quote));
    EXPECT_EQ(form.edMax->text(), QStringLiteral("6"));
    EXPECT_EQ(form.edMiglioriComp->text(), QStringLiteral("3"));

    type(form.edDescri, QStringLiteral("Trofeo del bosco"));
    // the company ranking of this one sums four scores
    form.edMiglioriComp->setFocus(Qt::MouseFocusReason);
    // Without the selection the 4 would be added to the 3 already there instead of replacing it.
    form.edMiglioriComp->selectAll();
    QTest::keyClicks(form.edMiglioriComp, QStringLiteral("4"));
    form.cbTipo->setFocus();
    form.cbTipo->setCurrentIndex(form.cbTipo->findText(QStringLiteral("Battuta di caccia")));
    // Qt emits activated when the user picks an item, not on setCurrentIndex, so the signal is
    // sent by hand to have the dependent fields filled in: 28 and 168, which is 28 times the 6
    // shown in edMax.
    emit form.cbTipo->activated(form.cbTipo->currentIndex());
    EXPECT_EQ(form.edPiazzole->text(), QStringLiteral("28"));
    EXPECT_EQ(form.edPosti->text(), QStringLiteral("168"));

    user.expectAsk(QStringLiteral("Salvare le modifiche effettuate?"),
                   QStringLiteral("Salvataggio Dati"), ui::Button::Yes);
    form.PageControl1->setCurrentIndex(TGaraForm::Iscritti);
    EXPECT_EQ(form.PageControl1->currentIndex(), TGaraForm::Iscritti);
    // Joined into one text so that a single query checks three fields; in SQL a null in any of
    // them would make the whole result null and fail the comparison.
    EXPECT_EQ(stored(QStringLiteral("select GA_DESCRI || '/' || GA_POSTI || '/' || "
                                    "GA_MIGLIORI_COMP from GARE")),
              QVariant(QStringLiteral("Trofeo del bosco/168/4")));
    // Saving does not change this number: it is still the 0 the window was opened with.
    EXPECT_EQ(form.ShownGara(), 0);
}

TEST_F(GaraFormTest, WithoutPlacesTheDataPageStays) {
    TGaraForm form(data, 0, nullptr, &user);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    type(form.edDescri, QStringLiteral("Senza posti"));
    // Two messages in this order: the user agrees to save, and is then told that the places are
    // missing. The change of page is undone even though the answer was Yes.
    user.expectAsk(QStringLiteral("Salvare le modifiche effettuate?"),
                   QStringLiteral("Salvataggio Dati"), ui::Button::Yes)
        .expectShow(QStringLiteral("Prima inserire il numero di posti disponibili"),
                    QStringLiteral("Attenzione"));
    form.PageControl1->setCurrentIndex(TGaraForm::Prenotazioni);
    EXPECT_EQ(form.PageControl1->currentIndex(), TGaraForm::DatiGara);
    // The record is left open, so the missing number can be typed straight away.
    EXPECT_EQ(form.rules().tbGara.state(), ds::State::Edit);
}

TEST_F(GaraFormTest, TheMainWindowOpensACompetitionOnceAndSaysWhenThereIsNone) {
    TMainForm main(programDir.path());
    main.show();
    const QString ini = programDir.filePath(QStringLiteral("WinSetup/ZGareForm.ini"));
    user.expectShow(QStringLiteral("Non ci sono gare in elenco: crearne una nuova"),
                    QStringLiteral("Informazione"));
    // No timer is set to close a dialog here, so with no competition stored the call has to return
    // after the message alone.
    shell::ElencoGareExecute(main, data, user, ini);
    EXPECT_TRUE(main.mdiArea->subWindowList().isEmpty());

    {
        // The inner block ends this transaction before the list is opened, which has to find the
        // new row.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_POSTI, "
                                     "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (7, "
                                     "'Gara', '2026-05-10', 40, 0, 0, 0)"))
            .exec();
    }
    for (int round = 0; round < 2; ++round) {
        // ElencoGareExecute blocks while its dialog is open, so the click is queued beforehand and
        // runs in the dialog's event loop. An ASSERT in here leaves the lambda, not the test.
        QTimer::singleShot(0, [] {
            auto* list = qobject_cast<TZGareForm*>(QApplication::activeModalWidget());
            ASSERT_NE(list, nullptr);
            list->btnOk->click();
        });
        shell::ElencoGareExecute(main, data, user, ini);
        ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);  // the second time, the same window
    }
    auto* window = qobject_cast<TGaraForm*>(main.mdiArea->subWindowList()[0]->widget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ShownGara(), 7);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Gara del 10/05/2026"));
}

TEST_F(GaraFormTest, TheEntrantsPageConfirmsRowAfterRow) {
    {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_POSTI, "
                                     "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (7, "
                                     "'Gara', '2026-05-10', 40, 0, 0, 0)"))
            .exec();
        db::Query entry(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                           "IS_CLASSE, IS_CATEG, IS_PAGATO, IS_CONFERMATO, "
                                           "IS_INATTESA, IS_CAPOSQ, IS_PIAZZOLA) values (:I, 7, "
                                           ":I, 'SEM', 'AS', 0, 0, 0, 0, -1)"));
        // The same parameter fills the id and the card, so entries 1 and 2 have cards 1 and 2.
        for (int card : {1, 2}) {
            entry.setParam(QStringLiteral("I"), card);
            entry.exec();
        }
    }
    TGaraForm form(data, 7, nullptr, &user);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.PageControl1->setCurrentIndex(TGaraForm::Iscritti);
    ASSERT_EQ(form.PageControl1->currentIndex(), TGaraForm::Iscritti);
    EXPECT_EQ(form.entrants->grid->model()->rowCount(), 2);
    EXPECT_EQ(form.entrants->btnPresenza->text(), QStringLiteral("Conferma presenza"));
    // With this ticked the list moves on after each confirmation. If it stayed on the first row,
    // the second click would land on an entrant already confirmed, for whom the button reads
    // "Annulla presenza", and the sum below would not be 2.
    form.entrants->cbAvanza->setChecked(true);
    form.entrants->btnPresenza->click();
    form.entrants->btnPresenza->click();
    EXPECT_EQ(stored(QStringLiteral("select sum(IS_CONFERMATO) from ISCRITTI")),
              QVariant(qint64(2)));
    // Typing in the search box is enough to move the list to card 2, and the button follows the
    // state of the row reached.
    QTest::keyClicks(form.entrants->edCerca, QStringLiteral("2"));
    EXPECT_EQ(form.entrants->list().tbIscritti.field(QStringLiteral("IS_TESSERA")).asInteger(), 2);
    EXPECT_EQ(form.entrants->btnPresenza->text(), QStringLiteral("Annulla presenza"));
}

}  // namespace
