/*
 * Drives the reservations page and the reservation window as a user would, against a test
 * database, and checks both what the widgets show and what the tables hold. The fixture sets up
 * one competition with 100 - 30 reserved - 60 admitted = 10 free places, which the tests then
 * spend or release. Two tests go through the page, where the window opens modally, so its steps
 * are queued before the click or signal that opens it; the third shows the window directly.
 * Messages and questions are scripted on the prompter before the step that raises them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "shell/GaraForm.h"
#include "competition/PrenotForm.h"
#include "competition/ReservationsPage.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "platform/ui/Colors.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// Competition 1: 100 places, 60 entrants admitted and 2 waiting, 30 places reserved by 07AR and
// 5 waiting for 09CE.
class ReservationWindowsTest : public ::testing::Test {
  protected:
    // database is declared before data, so it is built in time to give its path and is destroyed
    // after it.
    ReservationWindowsTest() : data(database.path()) {
        data.DataModuleCreate();
        for (const char* code : {"07AR", "08BO", "09CE"})
            exec(QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values (:S, :D)"),
                 {QLatin1String(code), QStringLiteral("Compagnia ") + QLatin1String(code)});
        exec(
            QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_POSTI, GA_USAFRECCE, "
                           "GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, 'Gara', '2026-05-10', 100, "
                           "0, 0, 0)"));
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query entry(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                           "IS_CLASSE, IS_CATEG, IS_INATTESA, IS_ASSENTE, "
                                           "IS_PAGATO, IS_CONFERMATO, IS_CAPOSQ, IS_PIAZZOLA) "
                                           "values (:I, 1, :I, 'AN', 'SM', :W, 0, 0, 0, 0, -1)"));
        for (int i = 1; i <= 62; ++i) {
            entry.setParam(QStringLiteral("I"), i);
            // Entrants 1 to 60 are admitted, 61 and 62 wait.
            entry.setParam(QStringLiteral("W"), i > 60 ? 1 : 0);
            entry.exec();
        }
        // Until this commit the entrants are invisible to other transactions.
        tr.commit();
        exec(
            QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, "
                           "PR_INATTESA, PR_PRIORITA) values (101, 1, '07AR', 30, 0, 1)"));
        exec(
            QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, "
                           "PR_INATTESA, PR_PRIORITA) values (102, 1, '09CE', 5, 1, 2)"));
    }
    void exec(const QString& sql, const QVariantList& values = {}) {
        execSql(data.dbTrivola, sql, values);
    }
    QVariant stored(const QString& sql) { return storedValue(data.dbTrivola, sql); }
    // Replaces the control's text: Ctrl+A selects what is there, so the typed characters overwrite
    // it. Without the selection, 10 typed after 15 could end up as 1510.
    static void type(QWidget* control, const QString& text) {
        control->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(control, text);
    }
    // Runs what the user does in the reservation window the page is about to open.
    static void inReservationWindow(std::function<void(TPrenotForm&)> steps) {
        // A zero timer fires only when an event loop runs, and the next one is the modal window's
        // own, so the steps run while the page's click is still blocked. Queue them before that
        // click: it does not return until the window closes.
        QTimer::singleShot(0, [steps = std::move(steps)] {
            auto* form = qobject_cast<TPrenotForm*>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "no reservation window";
                // A modal window of another kind is closed too, or its loop would keep the test
                // from going on.
                if (QWidget* w = QApplication::activeModalWidget()) w->close();
                return;
            }
            // typing moves the focus, which only the active window gives; the offscreen platform
            // leaves the competition window active under its modal dialog
            QApplication::setActiveWindow(form);
            steps(*form);
            // Ends the modal loop if the steps left the window open, for instance after a failed
            // expectation, so that the page's click can return.
            if (form->isVisible()) form->btnCancel->click();
        });
    }
    // Places available, places reserved, admitted entrants and places left, in that order; the
    // last is the first minus the other two.
    QStringList summary(const ReservationsPage& page) {
        return {page.edPostiDisponibili->text(), page.edPostiPrenotati->text(),
                page.edNumIscritti->text(), page.lblRimanenti->text()};
    }

    TestDatabase database;
    TData data;
    ScriptedPrompter user;
};

TEST_F(ReservationWindowsTest, ANewReservationIsRefusedBeyondTheFreePlacesThenSaved) {
    TGaraForm window(data, 1, nullptr, &user);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.PageControl1->setCurrentIndex(TGaraForm::Prenotazioni);
    ReservationsPage& page = *window.reservations;
    EXPECT_EQ(page.grid->model()->rowCount(), 2);
    // 100 - 30 - 60 = 10: the 5 waiting places and the 2 waiting entrants take nothing.
    EXPECT_EQ(summary(page), (QStringList{"100", "30", "60", "10"}));

    inReservationWindow([this](TPrenotForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Prenotazione posti"));
        EXPECT_EQ(form.lblMax->text(), QStringLiteral("10"));
        // Priorities 1 and 2 are in use, so the new reservation is offered 3.
        EXPECT_EQ(form.edPriorita->text(), QStringLiteral("3"));
        type(form.edSigla, QStringLiteral("08bo"));
        type(form.edQta, QStringLiteral("15"));
        EXPECT_EQ(form.edSigla->text(), QStringLiteral("08BO"));
        EXPECT_EQ(form.edNome->text(), QStringLiteral("Compagnia 08BO"));
        // 15 is more than the 10 free places, so OK shows this message, leaves the window open and
        // puts the focus back on the quantity.
        user.expectShow(QStringLiteral("Non è possibile prenotare più posti di quelli "
                                       "disponibili:\rPrenotare l'eccedenza mettendola in lista "
                                       "di attesa"),
                        QStringLiteral("Attenzione"));
        form.btnOk->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), form.edQta);
        // Asking for exactly the places left is accepted.
        type(form.edQta, QStringLiteral("10"));
        form.btnOk->click();
        EXPECT_FALSE(form.isVisible());
    });
    page.btnAggiungi->click();

    // Quantity, waiting flag and priority are joined so that one query checks the three of them.
    EXPECT_EQ(stored(QStringLiteral("select PR_QTA || '/' || PR_INATTESA || '/' || PR_PRIORITA "
                                    "from PRENOTAZIONI where PR_SIGLA = '08BO'")),
              QVariant(QStringLiteral("10/0/3")));
    EXPECT_EQ(page.grid->model()->rowCount(), 3);
    // 30 + 10 = 40 reserved, and 100 - 40 - 60 leaves 0.
    EXPECT_EQ(summary(page), (QStringList{"100", "40", "60", "0"}));
}

TEST_F(ReservationWindowsTest, ThePageShowsWhatWaitsEditsAndDeletes) {
    TGaraForm window(data, 1, nullptr, &user);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.PageControl1->setCurrentIndex(TGaraForm::Prenotazioni);
    ReservationsPage& page = *window.reservations;
    QAbstractItemModel& rows = *page.grid->model();
    EXPECT_EQ(rows.data(rows.index(1, 0)).toString(), QStringLiteral("09CE"));
    EXPECT_EQ(rows.data(rows.index(1, 0), Qt::BackgroundRole).value<QColor>(), Colors::Waiting);
    EXPECT_NE(rows.data(rows.index(0, 0), Qt::BackgroundRole).value<QColor>(), Colors::Waiting);
    ASSERT_EQ(page.grdInAttesa->rowCount(), 3);
    // Caption and count are joined so that one comparison covers both cells.
    EXPECT_EQ(page.grdInAttesa->item(0, 0)->text() + page.grdInAttesa->item(0, 1)->text(),
              QStringLiteral("Iscritti2"));
    EXPECT_EQ(page.grdInAttesa->item(2, 0)->text() + page.grdInAttesa->item(2, 1)->text(),
              QStringLiteral("Prenotazioni5"));
    ASSERT_EQ(page.grdClassiCateg->rowCount(), 1);
    EXPECT_EQ(page.grdClassiCateg->item(0, 2)->text(), QStringLiteral("60"));
    // The class count starts from the 60 admitted entrants; ticking the box adds the 2 waiting
    // ones.
    page.cbIncludiAttesa->click();
    EXPECT_EQ(page.grdClassiCateg->item(0, 2)->text(), QStringLiteral("62"));

    // the waiting reservation takes its places: 10 are free
    inReservationWindow([](TPrenotForm& form) {
        EXPECT_EQ(form.edSigla->text(), QStringLiteral("09CE"));
        EXPECT_TRUE(form.cbAttesa->isChecked());
        form.cbAttesa->click();
        form.btnOk->click();
        EXPECT_FALSE(form.isVisible());
    });
    // Emitting the grid's signal opens the window on row 1, the waiting 09CE, with no need to aim
    // the mouse at a cell.
    emit page.grid->chosen(1);
    EXPECT_EQ(stored(QStringLiteral("select PR_INATTESA from PRENOTAZIONI where PR_ID = 102")),
              QVariant(qint64(0)));
    // The 5 places now count as reserved: 30 + 5 = 35, and 100 - 35 - 60 leaves 5.
    EXPECT_EQ(summary(page), (QStringList{"100", "35", "60", "5"}));
    // The page stays on the edited record; positions count from zero, so 1 is the second row.
    EXPECT_EQ(page.tbPrenotazioni.recNo(), 1);

    // The delete button works on the current record, so the page moves to 07AR first.
    page.tbPrenotazioni.moveTo(0);
    user.expectAsk(QStringLiteral("Eliminare la prenotazione della compagnia 07AR?"),
                   QStringLiteral("Eliminazione prenotazione"), ui::Button::Yes);
    page.btnElimina->click();
    // list() joins the remaining codes in one string, so this also shows that 09CE was not deleted
    // along with it.
    EXPECT_EQ(stored(QStringLiteral("select list(PR_SIGLA) from PRENOTAZIONI")),
              QVariant(QStringLiteral("09CE")));
    // Deleting 07AR frees its 30 places: 100 - 5 - 60 = 35.
    EXPECT_EQ(summary(page), (QStringList{"100", "5", "60", "35"}));
}

TEST_F(ReservationWindowsTest, ASecondReservationOfACompanyKeepsTheWindowOpen) {
    // Declared before the form that uses it, so the transaction outlives the form. The form is
    // opened with show(), which does not block, so the steps follow in line without a timer.
    db::Transaction trGara(data.dbTrivola, db::TxMode::ReadCommitted);
    TPrenotForm form(data, trGara, 1, 0, nullptr, &user);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    type(form.edSigla, QStringLiteral("07AR"));
    type(form.edQta, QStringLiteral("5"));
    form.cbAttesa->click();  // waiting: no places are needed
    user.expectShow(QStringLiteral("Impossibile prenotare più volte per la stessa compagina"),
                    QStringLiteral("Errore"));
    form.btnOk->click();
    EXPECT_TRUE(form.isVisible());
    // The refusal keeps what was typed and moves the focus to the company code, the field to
    // correct.
    EXPECT_EQ(form.edQta->text(), QStringLiteral("5"));

    EXPECT_EQ(QApplication::focusWidget(), form.edSigla);

    form.btnCancel->click();
    EXPECT_FALSE(form.isVisible());
    // Just the fixture's two reservations: neither the refused OK nor the cancel left a row
    // behind.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from PRENOTAZIONI")), QVariant(qint64(2)));
}

}  // namespace
