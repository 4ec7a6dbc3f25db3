/*
 * Exercises the company window, first on its own and then as a child of the main window, from
 * typing to saving, refusing and closing. Typed text goes into the dataset behind the form, and a
 * close with changes pending asks a question whose answer each test scripts beforehand. What was
 * saved is read through a separate transaction. Closed windows are deleted by posted events, so
 * the tests deliver these before checking that a window is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/Data.h"
#include "core/MainForm.h"
#include "registers/CompagniaForm.h"
#include "registers/CompanyWindows.h"
#include "registers/ZCompagnieForm.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedPrompter.h"
#include "support/TestDatabase.h"

namespace {

// Starts each test with a single company, 07AR, whose change mark is 0. Several checks select from
// COMPAGNIE without a condition and rely on there being no other row.
class CompagniaFormTest : public ::testing::Test {
  protected:
    CompagniaFormTest() : data(database.path()) {
        data.DataModuleCreate();
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI, CO_CORSI, "
                                     "CO_MODIF) values ('07AR', 'ARCIERI DEL LAGO', 1, 0)"))
            .exec();
    }
    // Runs before the members are destroyed, so the form goes while the data and the prompter it
    // uses still exist. If the window has already deleted itself the pointer is null, and deleting
    // null does nothing.
    ~CompagniaFormTest() override { delete form; }

    QVariant stored(const QString& sql) {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        return db::Query(tr, sql).scalar();
    }
    // A company window on its own, shown and active, its messages going to the script.
    void open(bool newRecord, const QString& code) {
        form = new TCompagniaForm(data, newRecord, code, nullptr, &prompter);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    // Typed at the end of what the control shows, as after a click there.
    static void type(QWidget* control, const QString& text) {
        // Text is added, not replaced: a mouse focus does not select the contents as a Tab would,
        // and End puts the cursor after them. " E DEL MONTE" typed on ARCIERI DEL LAGO gives the
        // two joined.
        control->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(control, Qt::Key_End);
        for (const QChar c : text) {  // keyClicks knows ASCII only: accented letters go as text
            if (c.unicode() < 0x80)
                QTest::keyClick(control, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, control, Qt::Key(c.toUpper().unicode()),
                                    QString(c), Qt::NoModifier);
        }
    }
    static void destroyClosed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TestDatabase database;
    TData data;
    ScriptedPrompter prompter;
    RecordingReporter reporter;
    // Becomes null when the window is deleted, which is how the tests tell a closed window from
    // one that stayed open.
    QPointer<TCompagniaForm> form;
};

TEST_F(CompagniaFormTest, NewCompanyIsTypedSavedAndMarkedAsChangedByHand) {
    open(true, {});
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Inserimento nuova compagnia"));
    EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral("Informazioni principali"));
    EXPECT_EQ(form->PageControl1->tabText(1), QStringLiteral("Informazioni secondarie"));
    EXPECT_TRUE(form->ShownCode().isEmpty());
    EXPECT_TRUE(form->edSigla->text().isEmpty());
    EXPECT_FALSE(form->cbCorsi->isChecked());
    EXPECT_TRUE(form->ButtonFrame1->Inserting());
    EXPECT_FALSE(form->edAffil->isVisibleTo(form));
    EXPECT_FALSE(form->edCap->isVisibleTo(form));

    // The apostrophe checks that a code reaches the database intact; the query below has to double
    // it inside its literal.
    type(form->edSigla, QStringLiteral("07AR'X"));
    type(form->edDescri, QStringLiteral("ARCIERI DELL'ARCO"));
    type(form->edCitta, QString::fromUtf8("Città di Castello"));
    QTest::mouseClick(form->ButtonFrame1->btnSave, Qt::LeftButton);
    EXPECT_EQ(form->tbComp().state(), ds::State::Browse);
    // Joining the columns checks them in one comparison. A null in any part would make the whole
    // result null, so the unticked box must have been stored as 0.
    EXPECT_EQ(stored(QStringLiteral("select CO_DESCRI || '/' || CO_CITTA || '/' || CO_CORSI || "
                                    "'/' || CO_MODIF from COMPAGNIE where CO_SIGLA='07AR''X'")),
              QVariant(QString::fromUtf8("ARCIERI DELL'ARCO/Città di Castello/0/1")));

    QTest::mouseClick(form->ButtonFrame1->BitBtn1, Qt::LeftButton);  // "OK": nothing pending
    destroyClosed();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(reporter.texts.isEmpty());
}

TEST_F(CompagniaFormTest, MissingNameKeepsTheWindowAndTheCloseQuestionGuardsTheTyping) {
    open(true, {});
    type(form->edSigla, QStringLiteral("09XY"));
    prompter.expectShow(QStringLiteral("Indicare la denominazione della compagnia"),
                        QStringLiteral("Attenzione"));
    // The code alone is not enough. The save is refused before the record leaves the insert state,
    // and the focus moves to the missing name.
    QTest::mouseClick(form->ButtonFrame1->BitBtn1, Qt::LeftButton);  // "OK" tries to save
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->tbComp().state(), ds::State::Insert);
    EXPECT_EQ(QApplication::focusWidget(), form->edDescri);

    prompter.expectAsk(QStringLiteral("Salvare le modifiche ai dati?"),
                       QStringLiteral("Salvataggio dati"), ui::Button::Cancel);
    form->close();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());

    // Yes saves: the name is still missing, so the window stays open
    prompter.expectAsk(QStringLiteral("Salvare le modifiche ai dati?"),
                       QStringLiteral("Salvataggio dati"), ui::Button::Yes);
    // The order matters: the question comes first, and the warning comes from the save that Yes
    // starts.
    prompter.expectShow(QStringLiteral("Indicare la denominazione della compagnia"),
                        QStringLiteral("Attenzione"));
    form->close();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());

    // With the name filled in, the same answer now saves and lets the window close.
    type(form->edDescri, QStringLiteral("NUOVA"));
    prompter.expectAsk(QStringLiteral("Salvare le modifiche ai dati?"),
                       QStringLiteral("Salvataggio dati"), ui::Button::Yes);
    form->close();
    destroyClosed();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(stored(QStringLiteral("select CO_DESCRI from COMPAGNIE where CO_SIGLA='09XY'")),
              QVariant(QStringLiteral("NUOVA")));
}

TEST_F(CompagniaFormTest, ExistingCompanyChangesAreDroppedWhenTheUserSaysNo) {
    open(false, QStringLiteral("07AR"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("07AR"));
    EXPECT_EQ(form->ShownCode(), QStringLiteral("07AR"));
    EXPECT_TRUE(form->cbCorsi->isChecked());
    type(form->edDescri, QStringLiteral(" E DEL MONTE"));
    EXPECT_TRUE(form->ButtonFrame1->Editing());
    prompter.expectAsk(QStringLiteral("Salvare le modifiche ai dati?"),
                       QStringLiteral("Salvataggio dati"), ui::Button::No);
    form->close();
    destroyClosed();
    EXPECT_TRUE(form.isNull());
    // The old name and the mark 0 show that neither the typing nor the change mark was written.
    EXPECT_EQ(stored(QStringLiteral("select CO_DESCRI || '/' || CO_MODIF from COMPAGNIE")),
              QVariant(QStringLiteral("ARCIERI DEL LAGO/0")));
}

TEST_F(CompagniaFormTest, AWindowFollowsTheCodeItSaved) {
    // A local form that hides the fixture's member of the same name. It is never shown, so the
    // change goes through the dataset instead of the keyboard.
    TCompagniaForm form(data, false, QStringLiteral("07AR"), nullptr, &prompter);
    EXPECT_EQ(form.ShownCode(), QStringLiteral("07AR"));
    form.tbComp().edit();
    form.tbComp().field(QStringLiteral("CO_SIGLA")).setValue(QStringLiteral("09ZZ"));
    EXPECT_EQ(form.ShownCode(), QStringLiteral("07AR"));  // typed, not saved
    form.ButtonFrame1->btnSave->click();
    EXPECT_EQ(stored(QStringLiteral("select count(*) from COMPAGNIE where CO_SIGLA = '09ZZ'")),
              QVariant(qint64(1)));
    // The shown code moves from 07AR to 09ZZ only with the save, so a later search for an open
    // window finds it under the code now in the register.
    EXPECT_EQ(form.ShownCode(), QStringLiteral("09ZZ"));

    TCompagniaForm added(data, true, {}, nullptr, &prompter);
    EXPECT_EQ(added.ShownCode(), QString());
}

TEST_F(CompagniaFormTest, AsAChildWindowChosenFromTheListAndFoundAgain) {
    QTemporaryDir programDir;
    TMainForm main(programDir.path());
    main.setData(&data);
    main.show();
    // The company list is given a settings file named after the archer list; the two kinds of list
    // can share one because each has its own group.
    const QString listIni = programDir.filePath(QStringLiteral("WinSetup/ZArcieriForm.ini"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    // the list, searched by code and closed with OK, as the user does
    auto choose = [](const QString& code) {
        // The list is modal and blocks its caller, so the user's part is queued beforehand and
        // finds the list as the active modal window.
        QTimer::singleShot(0, [code] {
            auto* list = qobject_cast<TZCompagnieForm*>(QApplication::activeModalWidget());
            ASSERT_NE(list, nullptr);
            QTest::keyClicks(list->Edit1, code);
            QTest::keyClick(list->Edit1, Qt::Key_Return);
            list->btnOk->click();
        });
    };
    // "07" is only the beginning of the code, and it is enough to find 07AR.
    choose(QStringLiteral("07"));
    registers::CompagnieListExecute(main, data, listIni);
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    QMdiSubWindow* sub = main.mdiArea->subWindowList().first();
    auto* company = qobject_cast<TCompagniaForm*>(sub->widget());
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(company->ShownCode(), QStringLiteral("07AR"));
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("07AR"));

    registers::NewCompanyExecute(main, data);
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 2);
    // With another window opened since and this one minimised, the next choice has to find it,
    // restore it and make it active.
    sub->showMinimized();
    choose(QStringLiteral("07A"));
    registers::CompagnieListExecute(main, data, listIni);
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 2);  // the open one comes back
    EXPECT_EQ(main.mdiArea->activeSubWindow(), sub);
    EXPECT_FALSE(sub->isMinimized());

    // "OK" of the edit frame saves and closes the child window, frame and all
    type(company->edDescri, QStringLiteral(" E DEL MONTE"));
    // The button belongs to the window it closes, so the deletion must wait until the click has
    // been handled; destroyClosed() then completes it.
    QTest::mouseClick(company->ButtonFrame1->BitBtn1, Qt::LeftButton);
    destroyClosed();
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 1);
    // The new company is still unsaved in its window, so the table holds one row and the query
    // needs no condition.
    EXPECT_EQ(stored(QStringLiteral("select CO_DESCRI || '/' || CO_MODIF from COMPAGNIE")),
              QVariant(QStringLiteral("ARCIERI DEL LAGO E DEL MONTE/1")));

    // once the new company is given up, the main window closes without a question
    auto* fresh = qobject_cast<TCompagniaForm*>(main.mdiArea->subWindowList().first()->widget());
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->ButtonFrame1->Inserting());
    // Cancelling leaves nothing pending. No answer is scripted for the close that follows, as no
    // question is expected.
    QTest::mouseClick(fresh->ButtonFrame1->btnCancel, Qt::LeftButton);
    main.close();
    destroyClosed();
    EXPECT_TRUE(main.mdiArea->subWindowList().isEmpty());
    EXPECT_TRUE(reporter.texts.isEmpty());
}

}  // namespace
