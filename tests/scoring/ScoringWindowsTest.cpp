/*
 * Drives the butts page and the score window as a person would, with clicks and keys, and checks
 * both what the widgets show and what reaches the database. The fixture enters six archers without
 * a butt; tests place them through the page or directly with SQL, then open the window. Keys go to
 * the focused widget, so a window must be active before press() is called. Expected dialogs are
 * scripted before the action that raises them.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "shell/GaraForm.h"
#include "competition/IscrittoForm.h"
#include "platform/ui/Colors.h"
#include "scoring/PiazzolaForm.h"
#include "scoring/ScoringFixture.h"
#include "support/RecordingReporter.h"

namespace {

class ScoringWindowsTest : public ScoringFixture {
  protected:
    // Two butts of 2 to 4 archers, with the arrows count and the special scores off. Cards 1 and 2
    // alone are qualified as captains, one for each butt, and card 6 is in a class of its own.
    ScoringWindowsTest() {
        addCompetition(1, 2, 4, 2);
        addArchers({{1, "A", 1, "ROSSI"},
                    {2, "B", 1, "BIANCHI"},
                    {3, "C", 0, "VERDI"},
                    {4, "D", 0, "NERI"},
                    {5, "E", 0, "GIALLI"},
                    {6, "F", 0, "BLU"}});
        addEntries({{1}, {2}, {3}, {4}, {5}, {6, "CUM"}});
    }
    // Each key goes where the keyboard focus is, as on a real desk.
    static void press(const QString& keys) {
        for (const QChar c : keys) {
            // Asked again for each key, because a key can move the focus, for instance when a cell
            // editor opens or closes.
            QWidget* target = QApplication::focusWidget();
            // A failure here returns from press() only; the calling test goes on.
            ASSERT_NE(target, nullptr);
            if (c == u'\n')
                QTest::keyClick(target, Qt::Key_Return);
            else if (c == u'\t')
                QTest::keyClick(target, Qt::Key_Tab);
            else
                QTest::keyClick(target, c.toLatin1());
        }
    }
    QTemporaryDir programDir;
};

TEST_F(ScoringWindowsTest, ThePageAssignsTheButtsShowsThemAndSetsRolesByHand) {
    // The settings file goes into the temporary folder, so the page starts without earlier
    // settings and leaves none behind.
    TGaraForm form(data, 1, nullptr, &user, &random,
                   programDir.filePath(QStringLiteral("GaraForm.ini")));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.PageControl1->setCurrentIndex(TGaraForm::Piazzole);
    ButtsPage* page = form.butts;
    // The limits are the competition's minimum and maximum of archers per butt.
    EXPECT_EQ(page->UpDown1->minimum(), 2);
    EXPECT_EQ(page->UpDown1->maximum(), 4);
    EXPECT_EQ(page->UpDown1->value(), 4);  // (4 + 2) div 2 + 1
    EXPECT_EQ(page->UpDown2->value(), 2);
    // nobody placed yet: one row, the unassigned
    QAbstractItemModel* butts = page->RxDBGrid2->model();
    ASSERT_EQ(butts->rowCount(), 1);
    EXPECT_EQ(butts->index(0, 0).data().toString(), QStringLiteral("Non Ass."));

    // Six entrants at three per butt fill both butts, so the row of the unassigned disappears and
    // butt 1 shows 3.
    page->UpDown1->setValue(3);
    user.expectShow(QStringLiteral("Operazione completata"),
                    QStringLiteral("Assegnazione Piazzole"));
    page->BitBtn5->click();
    ASSERT_EQ(butts->rowCount(), 2);
    EXPECT_EQ(butts->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(butts->index(0, 1).data().toString(), QStringLiteral("3"));

    // the captain heads the butt's list, painted as such
    QAbstractItemModel* entrants = page->RxDBGrid3->model();
    EXPECT_EQ(entrants->index(0, 0).data().toString(), QStringLiteral("X"));
    EXPECT_EQ(entrants->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), Colors::Captain);
    // Column 2 holds the card number. It is kept now because the list is reread, in another order,
    // after the role changes.
    const QString captain = entrants->index(0, 2).data().toString();

    // the second row becomes captain by hand; the first loses the role
    page->RxDBGrid3->setCurrentIndex(entrants->index(1, 2));
    const QString chosen = entrants->index(1, 2).data().toString();
    const QString question = QStringLiteral(
        "L'arciere selezionato non possiede la qualifica FIARC di caposquadra:\rImpostarlo "
        "ugualmente?");
    // Who sits in the second row depends on the draw. The question comes up just for an archer
    // without the qualification, so it is scripted only in that case.
    const bool qualified =
        stored(QStringLiteral("select AR_CS from ARCIERI where AR_TESSERA = :T"), {chosen}) == 1;
    if (!qualified) user.expectAsk(question, QStringLiteral("Attenzione"), ui::Button::Yes);
    page->BitBtn14->click();
    EXPECT_EQ(roleOf(chosen.toLongLong()), 2);
    EXPECT_NE(roleOf(captain.toLongLong()), 2);
    EXPECT_EQ(entrants->index(0, 2).data().toString(), chosen);  // reread: the new captain first

    user.expectAsk(QStringLiteral("Rimuovere tutte le assiegnazioni alle piazzole?"),
                   QStringLiteral("Cancellazione piazzole"), ui::Button::Yes);
    page->BitBtn20->click();
    // With the placements removed, the unassigned are the single row left, as at the start.
    EXPECT_EQ(butts->rowCount(), 1);
    form.close();
}

TEST_F(ScoringWindowsTest, TheScoreWindowIsTypedWithTheKeyboardOnly) {
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 1 where IS_TESSERA "
                                           "in (1, 2, 3)"));
    TPiazzolaForm form(data, random, 1, 1, nullptr, &user);
    form.show();
    // Without activation no widget has the focus and press() would fail at its first key.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.lblTitolo->text(), QStringLiteral("Piazzola 1"));
    EXPECT_FALSE(form.lblAvviso->isVisible());
    // With the arrows hidden each row takes three values: points, spots and super-spots.
    EXPECT_TRUE(form.RxDBGrid1->isColumnHidden(scoring::ScoreEntry::Frecce));
    EXPECT_EQ(form.RxDBGrid1->currentIndex().column(), scoring::ScoreEntry::Punti);
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("1"));

    // BIANCHI, ROSSI, VERDI: Enter moves like Tab, from the last score to the next row's points;
    // on the last cell of the last row it goes nowhere
    press(QStringLiteral("95\n8\n2\n") + QStringLiteral("80\n0\n0\n") + QStringLiteral("77\n6\n"));
    EXPECT_EQ(form.RxDBGrid1->currentIndex().row(), 2);
    EXPECT_EQ(form.RxDBGrid1->currentIndex().column(), scoring::ScoreEntry::Super);
    // OK with VERDI's super-spots still empty: refused, the window stays on his row
    user.expectShow(QStringLiteral("Prima di salvare inserire tutti i punteggi!"),
                    QStringLiteral("Inserimento punteggi"));
    form.btnOk->setFocus();
    // Space presses the focused button, so the mouse is not needed here either.
    QTest::keyClick(form.btnOk, Qt::Key_Space);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.rules().tbPiazzola.recNo(), 2);

    // The focus went to the OK button, so it has to return to the grid, on the cell still missing,
    // before typing again.
    form.RxDBGrid1->setFocus();
    form.RxDBGrid1->setCurrentIndex(form.RxDBGrid1->model()->index(2, scoring::ScoreEntry::Super));
    {
        // a letter is no score: refused with a message, the cell stays empty
        RecordingReporter errors;
        press(QStringLiteral("x\n"));
        EXPECT_EQ(errors.texts.size(), 1);
        EXPECT_FALSE(form.rules().tbPiazzola.field(QStringLiteral("IS_SUPER")).value().isValid());
    }
    press(QStringLiteral("1\n"));
    EXPECT_EQ(form.RxDBGrid1->currentIndex().row(), 2);  // still the last row
    EXPECT_EQ(form.RxDBGrid1->model()->rowCount(), 3);   // and no row was added
    form.btnOk->setFocus();
    QTest::keyClick(form.btnOk, Qt::Key_Space);
    EXPECT_FALSE(form.isVisible());
    // In SQL a null makes the whole concatenation null, so this also proves that no part is
    // missing. The final 0 is the arrows count, never typed because the competition does not use
    // it.
    EXPECT_EQ(stored(QStringLiteral("select IS_PUNTI || '/' || IS_SPOT || '/' || IS_SUPER || '/' "
                                    "|| IS_BERSAGLI from ISCRITTI where IS_TESSERA = 2")),
              QStringLiteral("95/8/2/0"));
    EXPECT_EQ(stored(QStringLiteral("select IS_PUNTI || '/' || IS_SPOT || '/' || IS_SUPER from "
                                    "ISCRITTI where IS_TESSERA = 3")),
              QStringLiteral("77/6/1"));
}

TEST_F(ScoringWindowsTest, GivingUpInTheEntryWindowKeepsTheScoresTypedSoFar) {
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 1 where IS_TESSERA "
                                           "in (1, 2)"));
    TPiazzolaForm form(data, random, 1, 1, nullptr, &user);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    press(QStringLiteral("95\n8\n2\n"));  // BIANCHI's row, not saved yet

    // ROSSI's entry opens from his row; a note is typed there and given up with "Annulla"
    bool opened = false;
    // Queued before the window opens: the entry window is modal, so the emit below returns only
    // once it is closed, and the timer runs inside its event loop.
    QTimer::singleShot(0, [&opened] {
        auto* entry = qobject_cast<TIscrittoForm*>(QApplication::activeModalWidget());
        if (!entry) {
            ADD_FAILURE() << "no entry window";
            // Closes whatever modal window is there instead, otherwise the emit would never return
            // and the test would hang.
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
            return;
        }
        opened = true;
        ds::Dataset& record = entry->rules().tbIscritti;
        record.edit();
        record.field(QStringLiteral("IS_NOTE")).setValue(QStringLiteral("arriva tardi"));
        // The note is set but not posted when the window is given up, so the cancel has a pending
        // edit to discard.
        entry->ButtonFrame1->BitBtn2->click();
    });
    // Row 1 is ROSSI, card 1, because the rows go by surname.
    emit form.RxDBGrid1->chosen(1);
    // Proves that the timer found the right window; without this the checks below could pass with
    // nothing having been opened.
    ASSERT_TRUE(opened);

    // BIANCHI's scores are still there to be saved; ROSSI's note is not
    const ds::Dataset& rows = form.rules().tbPiazzola;
    EXPECT_EQ(rows.valueAt(0, rows.field(QStringLiteral("IS_PUNTI"))), QVariant(95));
    QApplication::setActiveWindow(&form);  // the offscreen platform gives it back to nobody
    form.RxDBGrid1->setFocus();
    form.RxDBGrid1->setCurrentIndex(form.RxDBGrid1->model()->index(1, scoring::ScoreEntry::Punti));
    press(QStringLiteral("80\n0\n0\n"));
    form.btnOk->click();
    EXPECT_FALSE(form.isVisible());
    // Both rows must be saved together: 95 typed before the entry window was opened and 80 after
    // it. The inner query sorts by card, so ROSSI's 80 comes first.
    EXPECT_EQ(stored(QStringLiteral("select list(IS_TESSERA || ':' || IS_PUNTI, ' ') from (select "
                                    "IS_TESSERA, IS_PUNTI from ISCRITTI where IS_PIAZZOLA = 1 "
                                    "order by IS_TESSERA)")),
              QStringLiteral("1:80 2:95"));
    // Saving the scores must not bring along the note given up in the other window.
    EXPECT_FALSE(
        stored(QStringLiteral("select IS_NOTE from ISCRITTI where IS_TESSERA = 1")).isValid());
}

}  // namespace
