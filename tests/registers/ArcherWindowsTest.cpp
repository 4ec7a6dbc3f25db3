/*
 * Drives the archer list and the archer window as a user would, with keys and clicks, and checks
 * the outcome on screen and in the database. Each test starts from the seeded register; the
 * questions a window will ask are scripted in the prompter before the action that raises them, and
 * error messages are read from the reporter afterwards. Modal windows block in their own event
 * loop, so whatever must happen inside them is queued with a zero timer first. Results are read
 * through a separate transaction, which shows whether a window really committed or rolled back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "ArcherTestData.h"
#include "core/MainForm.h"
#include "platform/db/Query.h"
#include "registers/ArcherWindows.h"
#include "registers/ArciereForm.h"
#include "registers/ZArcieriForm.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

namespace {

using Mode = registers::ArcherSearchMode;

// GoogleTest builds a new fixture for each test, so no test sees another's changes. The database
// is declared before data because data is built from its path, and is therefore also destroyed
// after it.
class ArcherWindowsTest : public ::testing::Test {
  protected:
    ArcherWindowsTest() : data(database.path()) {
        // Must come before the seeding, whose inserts go through data.dbTrivola.
        data.DataModuleCreate();
        archertest::seedRegister(data);
    }
    // The column goes into the SQL text because a parameter cannot stand for an identifier; only
    // the card is bound. Pass column names written in the test, as they are not quoted.
    QVariant stored(const char* column, qint64 card) {
        return archertest::stored(
            data, QStringLiteral("select %1 from ARCIERI where AR_TESSERA = :T").arg(column),
            {card});
    }
    QString listIni() const { return programDir.filePath(QStringLiteral("ZArcieriForm.ini")); }
    // Replaces what a line edit holds. Moving the focus matters as much as the typing: the control
    // left behind loses it, and that is what makes the archer window check a company code. The
    // explicit selectAll also covers an edit that already had the focus.
    static void typeInto(QWidget* control, const QString& text) {
        control->setFocus(Qt::TabFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
        QTest::keyClicks(control, text);
    }

    TestDatabase database;
    TData data;
    QTemporaryDir programDir;
    ScriptedPrompter prompter;
    RecordingReporter reporter;
};

// Keeps the order of the dataset, so comparing the result checks the sorting as well as the
// search. A closed dataset gives an empty list, the same as a search that finds nothing.
QStringList surnames(TZArcieriForm& list) {
    QStringList out;
    const ds::Dataset& rows = list.search().qArcieri;
    if (!rows.isActive()) return out;
    for (int row = 0; row < rows.recordCount(); ++row)
        out << rows.valueAt(row, rows.field(QStringLiteral("AR_COGNOME"))).toString();
    return out;
}

TEST_F(ArcherWindowsTest, TheListSearchesAsTheUserTypesAndHandsBackTheChosenCard) {
    TZArcieriForm list(data, nullptr, listIni(), &prompter);
    list.show();
    list.activateWindow();
    // Key handling depends on the focus, which needs an active window, so the test stops here if
    // activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Elenco arcieri"));
    EXPECT_EQ(list.mode(), Mode::Card);
    EXPECT_EQ(list.DBGrid1->model()->rowCount(), 7);
    EXPECT_EQ(list.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("N° Tessera"));

    // a letter in card mode: surname mode, an empty edit, everyone by surname, then the letter
    list.Edit1->setFocus();
    // One key has three effects here: the mode changes, all seven archers are listed, and only
    // then does the letter land in the edit.
    QTest::keyClicks(list.Edit1, QStringLiteral("r"));
    EXPECT_EQ(list.mode(), Mode::Surname);
    EXPECT_EQ(list.Edit1->text(), QStringLiteral("R"));  // upper case, whatever is typed
    EXPECT_FALSE(list.Timer1->isActive());  // the letter waits for the next key or Enter
    // The apostrophe (0x27) sorts before the letter A (0x41), which puts both D' surnames ahead of
    // DANTE.
    EXPECT_EQ(surnames(list),
              (QStringList{"BIANCHI", "D'AMICO", "D'ANGELO", "DANTE", "NERI", "ROSSI", "ROSSINI"}));
    QTest::keyClicks(list.Edit1, QStringLiteral("ossi"));
    EXPECT_TRUE(list.Timer1->isActive());
    EXPECT_EQ(list.Timer1->interval(), 1500);
    EXPECT_EQ(surnames(list).size(), 7);  // not before the pause
    // Calling the handler directly stands in for the 1500 ms pause. "ROSSI" is matched as a
    // beginning, so ROSSINI is found too.
    list.Timer1Timer();
    EXPECT_EQ(surnames(list), (QStringList{"ROSSI", "ROSSINI"}));
    EXPECT_FALSE(list.Timer1->isActive());

    // Enter searches at once and chooses nothing
    typeInto(list.Edit1, QStringLiteral("d'"));
    // Enter in a dialog normally presses its default button, hence the check below that the list
    // is still open.
    QTest::keyClick(list.Edit1, Qt::Key_Return);
    EXPECT_EQ(surnames(list), (QStringList{"D'AMICO", "D'ANGELO"}));
    EXPECT_TRUE(list.isVisible());

    // The count is that of the search just run, D'AMICO and D'ANGELO, not of the whole register.
    prompter.expectShow(QStringLiteral("Ci sono 2 arcieri"), QStringLiteral("Conteggio arcieri"));
    list.BitBtn4->click();

    // pasted text in card mode: a clear message, and the list goes on working
    list.RadioButtons->button(0)->click();
    EXPECT_TRUE(list.Edit1->text().isEmpty());
    list.Edit1->insert(QStringLiteral("ABC"));  // a paste types no key
    QTest::keyClick(list.Edit1, Qt::Key_Return);
    EXPECT_EQ(reporter.texts, QStringList{"'ABC' non è un numero di tessera valido"});
    // The refused search leaves no rows from the earlier one on show.
    EXPECT_EQ(list.DBGrid1->model()->rowCount(), 0);
    typeInto(list.Edit1, QStringLiteral("1004"));
    EXPECT_EQ(list.mode(), Mode::Card);  // digits keep the mode
    QTest::keyClick(list.Edit1, Qt::Key_Return);
    ASSERT_EQ(surnames(list), QStringList{"ROSSINI"});

    // a change made through the list's transaction, which closing must undo
    db::Transaction& trArcieri = list.search().qArcieri.transaction();
    // The update runs in the list's own transaction and is left uncommitted. Closing must end that
    // transaction, and stored() then has to find the old name.
    db::Query(trArcieri,
              QStringLiteral("update ARCIERI set AR_NOME = 'CAMBIATO' where AR_TESSERA = 1004"))
        .exec();

    // a double click chooses
    const QRect cell = list.DBGrid1->visualRect(list.DBGrid1->model()->index(0, 1));
    // ROSSINI is the only row left by the search, so row 0 must give card 1004.
    QTest::mouseClick(list.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(list.result(), QDialog::Accepted);
    EXPECT_EQ(list.SelectedCard(), 1004);
    EXPECT_FALSE(list.search().qArcieri.isActive());
    // rolled back, not committed: the transaction is over and the change is not in the database
    EXPECT_FALSE(trArcieri.isActive());
    // The choice survives the rollback while the pending change does not: the card is 1004 and the
    // name is GIOACHINO again, not CAMBIATO.
    EXPECT_EQ(stored("AR_NOME", 1004), QStringLiteral("GIOACHINO"));

    // Closing the list writes its settings, in a group of the file named after the window.
    ASSERT_TRUE(QFileInfo::exists(listIni()));
    EXPECT_TRUE(QSettings(listIni(), QSettings::IniFormat).childGroups().contains("TZArcieriForm"));
}

TEST_F(ArcherWindowsTest, DeletingFromTheListSearchesAgainWithWhatTheEditHoldsNow) {
    TZArcieriForm list(data, nullptr, listIni(), &prompter);
    list.show();
    list.RadioButtons->button(static_cast<int>(Mode::Surname))->click();  // everyone
    // The delete button works on the current row, so the cursor is placed on ROSSINI before the
    // edit is touched.
    ASSERT_TRUE(list.search().qArcieri.locate(QStringLiteral("AR_TESSERA"), 1004));
    list.Edit1->setFocus();
    // The list is already in surname mode, so this letter starts the timer at once, unlike the
    // first letter typed in card mode.
    QTest::keyClicks(list.Edit1, QStringLiteral("d"));  // typed, waiting for the pause
    ASSERT_TRUE(list.Timer1->isActive());

    prompter.expectAsk(QStringLiteral("Eliminare l'arciere ROSSINI GIOACHINO?\rQuesta modifica "
                                      "non potrà essere annullata"),
                       QStringLiteral("Eliminazione dati"), ui::Button::Yes);
    list.BitBtn2->click();
    EXPECT_TRUE(prompter.done());
    // Read from another transaction, so the deletion has been committed while the list is still
    // open.
    EXPECT_FALSE(stored("AR_TESSERA", 1004).isValid());
    // The list was showing everyone when the button was pressed. The new search uses the "D"
    // waiting in the edit, which leaves three surnames instead of the six remaining archers.
    EXPECT_EQ(surnames(list), (QStringList{"D'AMICO", "D'ANGELO", "DANTE"}));
    EXPECT_FALSE(list.Timer1->isActive());  // that search has run
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join(u'\n').toStdString();
}

// Tells every end of the transaction it watches to fail while `failing` is set, as a rollback
// the engine refuses would.
struct FailingEnd : db::TransactionClient {
    // Registers with the transaction, and the destructor takes the registration back, so the
    // transaction must outlive this object.
    explicit FailingEnd(db::Transaction& tr) : tr(tr) { tr.addClient(this); }
    ~FailingEnd() { tr.removeClient(this); }
    void transactionEnded() override {
        // Throws at every end of the transaction, not just the first, until the flag is cleared.
        if (failing) throw std::runtime_error("Annullamento della transazione non riuscito");
    }
    void transactionDestroyed() override {}
    db::Transaction& tr;
    bool failing = true;
};

TEST_F(ArcherWindowsTest, TheListClosesEvenWhenItsRollbackFailsAndSaysSo) {
    // Both ways out are tried because each has its own result to keep: OK must still hand back the
    // card, Annulla must still hand back none.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Annulla");
        reporter.texts.clear();
        TZArcieriForm list(data, nullptr, listIni(), &prompter);
        list.show();
        ASSERT_TRUE(list.search().qArcieri.locate(QStringLiteral("AR_TESSERA"), 1003));
        // Declared after the list, so it is destroyed and unregistered before the list that owns
        // the transaction.
        FailingEnd failure(list.search().qArcieri.transaction());
        (ok ? list.BitBtnOk : list.BitBtnAnnulla)->click();
        EXPECT_FALSE(list.isVisible());
        EXPECT_EQ(list.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        // The failed rollback does not lose the choice: 1003 after OK, 0 after Annulla.
        EXPECT_EQ(list.SelectedCard(), ok ? 1003 : 0);
        EXPECT_EQ(reporter.texts, QStringList{"Annullamento della transazione non riuscito"});
        // Cleared before the objects go out of scope, since an exception leaving a destructor
        // would end the program.
        failure.failing = false;
    }
}

TEST_F(ArcherWindowsTest, AnArcherEditedInAChildWindowIsSavedWithItsMarks) {
    TMainForm main(programDir.path());
    main.show();
    // Created with new because the form goes into a child window, which is deleted after closing.
    // The false opens the existing record 1001 rather than a new one.
    auto* form = new TArciereForm(data, 1001, false, nullptr, &prompter);
    QMdiSubWindow* sub = main.addChild(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ROSSI MARIO"));
    EXPECT_EQ(form->ShownCard(), 1001);
    EXPECT_FALSE(form->BitBtn3->isVisible());  // a federation archer: no delete button here
    EXPECT_TRUE(form->BitBtn2->isEnabled());   // the register's company list, given or not
    // An empty search function is the sign that there is no list to open, and the button follows
    // it.
    form->setCompanySearch({});
    EXPECT_FALSE(form->BitBtn2->isEnabled());  // a caller can take it away
    EXPECT_EQ(form->edDenominazione->text(), QStringLiteral("ARCIERI DEL LAGO"));
    EXPECT_EQ(form->edTelefono->text(), QStringLiteral("0331 123456"));

    // Typed in small letters and stored as GIUSEPPE: the edit turns the text to upper case.
    typeInto(form->edNome, QStringLiteral("giuseppe"));
    EXPECT_TRUE(form->ButtonFrame1->btnSave->isEnabled());
    typeInto(form->edCompagnia, QStringLiteral("zzz"));
    // The surname is retyped unchanged; the step is there to take the focus away from the company
    // "ZZZ", which is not in the register.
    typeInto(form->edCognome, QStringLiteral("rossi"));  // leaving the company checks it
    EXPECT_EQ(reporter.texts, QStringList{"La compagnia specificata non esiste"});
    typeInto(form->edCompagnia, QStringLiteral("bow"));
    form->ButtonFrame1->btnSave->click();
    EXPECT_EQ(stored("AR_NOME", 1001), QStringLiteral("GIUSEPPE"));
    EXPECT_EQ(stored("AR_COMPAGNIA", 1001), QStringLiteral("BOW"));
    // Both marks were seeded as 0, so the save itself has set them.
    EXPECT_EQ(stored("AR_MODIF", 1001), 1);
    EXPECT_EQ(stored("AR_UPDATED", 1001), 1);
    // Name and company are saved together, and the description shown follows the new code from
    // ARCIERI DEL LAGO to the name of BOW.
    EXPECT_EQ(form->edDenominazione->text(), QStringLiteral("COMPAGNIA DELL'ARCO"));
    EXPECT_TRUE(form->cbModificato->isChecked());

    // closing with a change pending asks; Annulla keeps the window, No drops the change
    typeInto(form->edNome, QStringLiteral("pino"));
    // The answers are used in order: the first close gets Cancel and the second gets No.
    prompter
        .expectAsk(QStringLiteral("Salvare le modifiche ai dati?"),
                   QStringLiteral("Salvataggio dati"), ui::Button::Cancel)
        .expectAsk(QStringLiteral("Salvare le modifiche ai dati?"),
                   QStringLiteral("Salvataggio dati"), ui::Button::No);
    sub->close();
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 1);
    sub->close();
    // A closed window is deleted later, through a posted event. The test does not return to the
    // event loop, so it delivers those events itself before counting windows.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.mdiArea->subWindowList().isEmpty());
    EXPECT_EQ(stored("AR_NOME", 1001), QStringLiteral("GIUSEPPE"));
}

TEST_F(ArcherWindowsTest, ANewArcherShownModallyIsSavedByOk) {
    TArciereForm form(data, 7007, true, nullptr, &prompter);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Inserimento nuovo arciere"));
    // The card 7007 is only proposed. ShownCard stays 0 until the new archer is saved.
    EXPECT_EQ(form.ShownCard(), 0);
    bool typed = false;
    // exec() blocks until the window closes, so the typing is queued to run inside its loop. The
    // flag proves that this block ran to its last click.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_TRUE(form.BitBtn3->isVisible());  // an archer the program adds
        EXPECT_EQ(form.edTessera->text(), QStringLiteral("7007"));
        EXPECT_TRUE(form.cbInserito->isChecked());
        typeInto(form.edCognome, QStringLiteral("cant"));
        // QTest::keyClicks handles ASCII only, so the accented letter is sent as an event carrying
        // its text. It is stored as Ù.
        QTest::sendKeyEvent(QTest::Click, form.edCognome, Qt::Key_unknown, QStringLiteral("ù"),
                            Qt::NoModifier);
        typeInto(form.edNome, QStringLiteral("ugo"));
        form.cbCaposquadra->click();
        typed = true;
        form.ButtonFrame1->BitBtn1->click();  // "OK"
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(typed);
    EXPECT_EQ(stored("AR_COGNOME", 7007), QString::fromUtf8("CANTÙ"));
    EXPECT_EQ(stored("AR_CS", 7007), 1);
    for (const char* flag : {"AR_INSERT", "AR_MODIF", "AR_UPDATED"})
        EXPECT_EQ(stored(flag, 7007), 1) << flag;
    EXPECT_TRUE(reporter.texts.isEmpty());
}

TEST_F(ArcherWindowsTest, ASaveThatFailsOnClosingKeepsTheWindowAndTheRecord) {
    TMainForm main(programDir.path());
    main.show();
    // Opens a new record on the card D'ANGELO already holds, so that the insert fails in the
    // database when the user answers Yes.
    auto* form = new TArciereForm(data, 1002, true, nullptr, &prompter);  // 1002 is taken
    QMdiSubWindow* sub = main.addChild(form);
    typeInto(form->edCognome, QStringLiteral("doppio"));
    prompter.expectAsk(QStringLiteral("Salvare le modifiche ai dati?"),
                       QStringLiteral("Salvataggio dati"), ui::Button::Yes);
    sub->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);  // still open
    // Only the number of messages is checked, not the wording.
    ASSERT_EQ(reporter.texts.size(), 1);
    // The record is still being inserted with the typing in place, so the user can correct the
    // card and try again. D'ANGELO's row is untouched.
    EXPECT_EQ(form->rules().tbArciere.state(), ds::State::Insert);
    EXPECT_EQ(form->edCognome->text(), QStringLiteral("DOPPIO"));
    EXPECT_EQ(stored("AR_COGNOME", 1002), QStringLiteral("D'ANGELO"));

    // another card, and "OK" saves and closes the child window
    typeInto(form->edTessera, QStringLiteral("8008"));
    // No question is scripted here: OK saves without asking, and closes because the save now
    // succeeds.
    form->ButtonFrame1->BitBtn1->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.mdiArea->subWindowList().isEmpty());
    EXPECT_EQ(stored("AR_COGNOME", 8008), QStringLiteral("DOPPIO"));
}

TEST_F(ArcherWindowsTest, DeletingFromTheArcherWindowClosesItAndCommitsOnDestruction) {
    // Held by pointer so that the test decides when the window is destroyed, which is the moment
    // under test.
    auto form = std::make_unique<TArciereForm>(data, 1004, false, nullptr, &prompter);
    prompter.expectAsk(QStringLiteral("Eliminare l'arcere selezionato?\rAttenzione: la modifica "
                                      "non potrà essere annullata!"),
                       QStringLiteral("Eliminazione arciere"), ui::Button::Yes);
    // Queued before exec() so that the click happens while the window is open modally.
    QTimer::singleShot(0, form.get(), [&] { form->BitBtn3->click(); });
    EXPECT_EQ(form->exec(), QDialog::Rejected);  // no archer to hand back
    // The deletion is read back only after this, once the form and what it holds are gone.
    form.reset();
    EXPECT_FALSE(stored("AR_TESSERA", 1004).isValid());
}

// Answers the next modal archer list with the archer holding `card`.
void chooseInTheNextList(qint64 card) {
    // Call this just before the code that opens the list: the list blocks its caller, and the
    // timer fires inside its loop. Each call answers one list.
    QTimer::singleShot(0, [card] {
        auto* list = qobject_cast<TZArcieriForm*>(QApplication::activeModalWidget());
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->search().qArcieri.locate(QStringLiteral("AR_TESSERA"), card));
        list->BitBtnOk->click();
    });
}

TEST_F(ArcherWindowsTest, TheMainWindowOpensTheChosenArcherOnce) {
    TMainForm main(programDir.path());
    main.show();
    // The choice must be queued first, because the next call does not return until the list is
    // closed.
    chooseInTheNextList(1003);
    registers::ArcieriListExecute(main, data, {}, listIni());
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    auto* dante = qobject_cast<TArciereForm*>(main.mdiArea->subWindowList()[0]->widget());
    ASSERT_NE(dante, nullptr);
    EXPECT_EQ(dante->windowTitle(), QStringLiteral("DANTE ALIGHIERI"));
    EXPECT_TRUE(dante->BitBtn3->isHidden());  // AR_INSERT = 2: not the program's own

    // The function given here acts as the company search. Its presence alone enables the button
    // checked below; the test does not press it.
    registers::NewArcherExecute(main, data, [] { return QStringLiteral("BOW"); });
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 2);
    // subWindowList() returns creation order by default, so index 1 is the new archer whichever
    // window is active.
    auto* added = qobject_cast<TArciereForm*>(main.mdiArea->subWindowList()[1]->widget());
    EXPECT_EQ(added->windowTitle(), QStringLiteral("Inserimento nuovo arciere"));
    EXPECT_TRUE(added->BitBtn2->isEnabled());  // a company list to search

    // Minimised so that choosing the archer again has to restore the window as well as find it.
    main.mdiArea->subWindowList()[0]->showMinimized();
    chooseInTheNextList(1003);
    registers::ArcieriListExecute(main, data, {}, listIni());
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 2);  // the same window, brought back
    EXPECT_FALSE(main.mdiArea->subWindowList()[0]->isMinimized());
    EXPECT_EQ(main.mdiArea->activeSubWindow(), main.mdiArea->subWindowList()[0]);
}

TEST_F(ArcherWindowsTest, AWindowFollowsTheCardItSaved) {
    TMainForm main(programDir.path());
    main.show();
    chooseInTheNextList(1003);
    registers::ArcieriListExecute(main, data, {}, listIni());
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    auto* dante = qobject_cast<TArciereForm*>(main.mdiArea->subWindowList()[0]->widget());
    ASSERT_NE(dante, nullptr);
    // Changes the card itself, which is what the main window uses to recognise an archer already
    // open.
    typeInto(dante->edTessera, QStringLiteral("1999"));
    EXPECT_EQ(dante->ShownCard(), 1003);  // typed, not saved
    dante->ButtonFrame1->btnSave->click();
    EXPECT_EQ(dante->ShownCard(), 1999);

    // After the save the register holds 1999 and no longer 1003. A window still known by its old
    // card would not be recognised, and a second one would open.
    chooseInTheNextList(1999);
    registers::ArcieriListExecute(main, data, {}, listIni());
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 1);  // the same window, not a second one
}

TEST_F(ArcherWindowsTest, TwoWindowsOnOneArcherNeverOverwriteEachOther) {
    // as on two computers: the main window would bring the first one back instead
    TArciereForm first(data, 1001, false, nullptr, &prompter);
    // Both windows read the record before either saves, so the second holds MARIO while the
    // database moves on to GIUSEPPE.
    TArciereForm second(data, 1001, false, nullptr, &prompter);
    first.show();
    second.show();
    typeInto(first.edNome, QStringLiteral("giuseppe"));
    first.ButtonFrame1->btnSave->click();
    typeInto(second.edNome, QStringLiteral("pino"));
    second.ButtonFrame1->btnSave->click();
    ASSERT_EQ(reporter.texts.size(), 1);
    // Only the beginning is compared, as more text follows the colon.
    EXPECT_TRUE(reporter.texts[0].startsWith(
        QString::fromUtf8("Il record è stato modificato o eliminato da un altro utente: ")));
    EXPECT_EQ(second.edNome->text(), QStringLiteral("PINO"));  // the typing stays
    EXPECT_EQ(stored("AR_NOME", 1001), QStringLiteral("GIUSEPPE"));

    // Reading the record again is what makes the next save possible: it now starts from GIUSEPPE,
    // so PINO is accepted and the message count stays at one.
    second.ButtonFrame1->btnCancel->click();  // gives up the typing and reads the record again
    EXPECT_EQ(second.edNome->text(), QStringLiteral("GIUSEPPE"));
    typeInto(second.edNome, QStringLiteral("pino"));
    second.ButtonFrame1->btnSave->click();
    EXPECT_EQ(reporter.texts.size(), 1);
    EXPECT_EQ(stored("AR_NOME", 1001), QStringLiteral("PINO"));
}

TEST_F(ArcherWindowsTest, TheListStartsCentredThenKeepsItsPlaceBesideTheCompanyLists) {
    // Puts a value of another window into the same settings file, to show at the end that the
    // archer list leaves it alone.
    QSettings(listIni(), QSettings::IniFormat).setValue("TZCompagnieForm/Width", 555);
    {
        TZArcieriForm list(data, nullptr, listIni(), &prompter);
        // no place of its own kept yet: the middle of the screen
        const QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        // One pixel of difference is allowed because the centre of a rectangle with an even side
        // is rounded to whole coordinates.
        EXPECT_LE(
            (list.geometry().center() - screen->availableGeometry().center()).manhattanLength(), 1);
        list.show();
        list.resize(700, 430);
        list.DBGrid1->horizontalHeader()->resizeSection(1, 222);
        // Cancelling is enough to keep the size and the column width. The block then destroys this
        // list before the next one reads them.
        list.reject();
    }
    TZArcieriForm again(data, nullptr, listIni(), &prompter);
    EXPECT_EQ(again.size(), QSize(700, 430));
    EXPECT_EQ(again.DBGrid1->horizontalHeader()->sectionSize(1), 222);
    EXPECT_EQ(QSettings(listIni(), QSettings::IniFormat).value("TZCompagnieForm/Width").toInt(),
              555);
}

}  // namespace
