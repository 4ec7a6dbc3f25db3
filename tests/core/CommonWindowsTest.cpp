/*
 * Checks the small shared windows and the startup helpers: version texts, the splash delay, the
 * settings directory, messages, progress and the welcome window. The delay test supplies its own
 * clock and event pump, so it takes no real time. Several windows destroy themselves when closed,
 * so the tests create them on the heap, watch them through a QPointer and deliver the deferred
 * deletion by hand before checking that they are gone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include "core/MainForm.h"
#include "core/MessageForm.h"
#include "core/ProgressForm.h"
#include "core/Startup.h"
#include "core/Version.h"
#include "core/WelcomeForm.h"

namespace {

TEST(Version, FirstNPartsOfTheFileVersion) {
    struct Case {
        int n;
        const char* text;
    };
    // Asking for 0 parts gives an empty text, and asking for 5 of a four-part version gives the
    // whole of it.
    for (const Case& c : {Case{0, ""}, Case{1, "2"}, Case{2, "2.6"}, Case{3, "2.6.1"},
                          Case{4, "2.6.1.4"}, Case{5, "2.6.1.4"}})
        EXPECT_EQ(core::versionParts(QStringLiteral("2.6.1.4"), c.n), QString::fromLatin1(c.text))
            << c.n;
    EXPECT_EQ(core::versionParts(QString(), 2), QString());  // no version: empty texts
    EXPECT_EQ(core::GetVersionText(4).count(u'.'), 3);
    // The added dot makes sure the short text ends at a whole part: 2.6 must not pass as the start
    // of 2.61.
    EXPECT_TRUE(core::GetVersionText(4).startsWith(core::GetVersionText(2) + u'.'));
}

TEST(Startup, SplashStaysTwoSecondsInAllButNoLongerWhenStartWasSlow) {
    struct Case {
        quint64 readyAt;  // ticks when the main window and data module are ready
        int pumps;
    };
    // The start is at tick 0 and each pump adds 10: from 300 it takes (2000 - 300) / 10 = 170
    // pumps. At exactly 2000 the wait is already over, so no pump is made.
    for (const Case& c : {Case{300, 170}, Case{2500, 0}, Case{2000, 0}}) {
        quint64 now = c.readyAt;
        int pumps = 0;
        core::waitForSplash(
            0, [&] { return now; },
            [&] {
                ++pumps;
                now += 10;
            });
        EXPECT_EQ(pumps, c.pumps) << c.readyAt;
        EXPECT_GE(now, 2000u);
    }
    // the tick counter wraps: the difference still counts
    quint64 now = 5;
    int pumps = 0;
    // The start lies 995 ticks before the wrap to 0 and now is 5, so 995 + 5 = 1000 ticks have
    // passed. One pump of 1000 completes the 2000.
    core::waitForSplash(
        std::numeric_limits<quint64>::max() - 994, [&] { return now; },
        [&] {
            ++pumps;
            now += 1000;
        });
    EXPECT_EQ(pumps, 1);
}

TEST(Startup, WinSetupIsCreatedOnceAndLeftAlone) {
    QTemporaryDir dir;
    const QString path = core::ensureWinSetup(dir.path());
    EXPECT_TRUE(QFileInfo(path).isDir());
    QFile f(QDir(path).filePath(QStringLiteral("MainForm.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file shows that the second call keeps the directory's content.
    f.write("[MainForm]\n");
    f.close();
    EXPECT_EQ(core::ensureWinSetup(dir.path()), path);
    EXPECT_TRUE(f.exists());
}

TEST(MessageForm, QuestionAnswersContinueOrStop) {
    for (bool go : {true, false}) {
        QPointer<TMessageForm> form = new TMessageForm(
            nullptr, {QStringLiteral("Riga 1"), QStringLiteral("CONTINUARE?")}, false, true);
        // isVisibleTo tells whether the button would show along with the form; isVisible would be
        // false here because the form is not shown yet.
        EXPECT_TRUE(form->Continua->isVisibleTo(form));
        EXPECT_FALSE(form->Ferma->isVisibleTo(form));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Messaggio"));
        EXPECT_EQ(form->Memo->toPlainText(), QStringLiteral("Riga 1\nCONTINUARE?"));
        // Queued before exec(), whose loop then runs it. The form is the timer's context, so the
        // call is dropped if the form is gone.
        QTimer::singleShot(0, form, [form, go] { go ? form->accept() : form->reject(); });
        EXPECT_EQ(form->exec(), go ? QDialog::Accepted : QDialog::Rejected);
        // The deletion is only posted when the form closes, and no event loop runs here to deliver
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull());  // closing destroyed it
    }
    auto* refusal = new TMessageForm(nullptr, {QStringLiteral("No")}, false, false);
    EXPECT_TRUE(refusal->Ferma->isVisibleTo(refusal));
    EXPECT_FALSE(refusal->Continua->isVisibleTo(refusal));
    refusal->close();
}

TEST(MessageForm, ReminderStaysAmongTheChildWindows) {
    TMainForm main(QDir::tempPath());
    main.show();
    QPointer<TMessageForm> reminder;
    {
        // the operation that made it ends here
        reminder = new TMessageForm(&main, {QStringLiteral("Piazzola 3 senza caposquadra")}, true,
                                    false, main.mdiArea);
    }
    ASSERT_FALSE(reminder.isNull());
    EXPECT_EQ(reminder->windowTitle(), QStringLiteral("Promemoria"));
    EXPECT_TRUE(reminder->Chiudi->isVisibleTo(reminder));
    EXPECT_EQ(reminder->Memo->palette().color(QPalette::Base), QColor(192, 220, 192));
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    // The window menu is brought up to date when it is about to show, so emitting the signal
    // refreshes it without opening it.
    emit main.mnuFinestre->aboutToShow();
    QStringList titles;
    for (QAction* a : main.mnuFinestre->actions()) titles << a->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("&1 Promemoria")))
        << titles.join(u'|').toStdString();
    EXPECT_TRUE(main.Disponi->isEnabled());
    EXPECT_TRUE(main.Chiudi->isEnabled());

    reminder->findChild<QPushButton*>()->click();  // "Chiudi"
    // First the form is deleted, then the remaining events let the area drop its child window; the
    // list would otherwise be read too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(main.mdiArea->subWindowList().isEmpty());
    // The entries are disabled by this second refresh, now that no child window is left.
    emit main.mnuFinestre->aboutToShow();
    EXPECT_FALSE(main.Disponi->isEnabled());
    EXPECT_FALSE(main.Chiudi->isEnabled());
}

TEST(ProgressForm, LabelCountsFromOneAndCannotBeClosed) {
    TProgressForm form(nullptr, 0);
    // The label shows the position plus one, then the maximum minus one: with 0 that gives "1 di
    // -1".
    EXPECT_EQ(form.lblProgress->text(), QStringLiteral("1 di -1"));
    form.lblProgress->setText(QStringLiteral("Inizializzazione Excel in corso"));
    form.show();
    // The close is refused, so only the code that owns the form can take it away.
    form.close();
    EXPECT_TRUE(form.isVisible());
    // A maximum of 4 shows as 3. UpdateLabel then writes over the free text set above.
    form.SetMax(4);
    form.UpdateLabel();
    EXPECT_EQ(form.lblProgress->text(), QStringLiteral("1 di 3"));
    form.Advance();
    form.Advance();
    // Two advances from 1 reach 3, the shown total.
    EXPECT_EQ(form.lblProgress->text(), QStringLiteral("3 di 3"));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(WelcomeForm, SplashAndAboutShowTheVersion) {
    QPointer<TWelcomeForm> w = new TWelcomeForm;
    EXPECT_EQ(w->lblTitle->text(), QStringLiteral("Trivola ver. ") + core::GetVersionText(2));
    EXPECT_EQ(w->lblBuild->text(), QStringLiteral("Build ") + core::GetVersionText(4));
    // As a splash the window has no close button; showAsAbout brings it in and hides the loading
    // text.
    EXPECT_FALSE(w->btnChiudi->isVisibleTo(w));
    w->showAsAbout();
    EXPECT_TRUE(w->btnChiudi->isVisibleTo(w));
    EXPECT_FALSE(w->lblLoading->isVisibleTo(w));
    w->show();
    w->btnChiudi->click();
    // The about window destroys itself on closing, once the posted deletion is delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

}  // namespace
