/*
 * Checks the path of a failure from an event handler to the user: the exception is caught around
 * event delivery, turned into a sentence plus separate details, and handed to the current
 * reporter. A RecordingReporter takes charge simply by being constructed and keeps what it
 * receives in lists, while a BoxReporter passes it to a prompter and is put in charge by a
 * ScopedReporter. Which reporter is current therefore depends on object lifetimes, and the order
 * of construction and destruction matters in these tests. A ScriptedPrompter is told what to
 * expect before the report that should produce it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QEvent>
#include <functional>
#include <optional>

#include "platform/dataset/Errors.h"
#include "platform/db/Error.h"
#include "platform/ui/QtPrompter.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedPrompter.h"

namespace {

// An object whose event handler fails the way a window's handler can.
class FailingObject : public QObject {
  public:
    explicit FailingObject(std::function<void()> fail) : m_fail(std::move(fail)) {}
    bool event(QEvent*) override {
        m_fail();
        // Reached only when m_fail returns normally, so a true result means the handler ran to its
        // end.
        return true;
    }

  private:
    std::function<void()> m_fail;
};

// One handler behaviour and the trace it should leave. Both lists hold one entry per report: a
// refusal without details expects one empty string, while abort expects no entries at all.
struct GuardCase {
    const char* name;
    std::function<void()> fail;
    QStringList reported;
    // The expected result of notifyGuarded: false when fail throws, even for the silent abort, and
    // true when it returns.
    bool handled = false;
    QStringList details = {};  // behind "Dettagli": the engine's words, never in the sentence
};

TEST(ErrorGuard, RoutesWhatAHandlerLetsOutToTheCurrentReporter) {
    const GuardCase cases[] = {
        {"refusal shows its message",
         [] { throw ds::UserError(QStringLiteral("Classe inesistente!")); },
         {QStringLiteral("Classe inesistente!")},
         false,
         {QString()}},
        {"a database refusal without an explanation says so in Italian, its text behind",
         [] {
             throw db::Error(QStringLiteral("violation of FOREIGN KEY constraint"), {335544466});
         },
         {QStringLiteral("Il database ha rifiutato l'operazione.")},
         false,
         {QStringLiteral("violation of FOREIGN KEY constraint")}},
        {"a row held elsewhere says so in Italian, the engine's English behind",
         [] {
             throw db::Error(QStringLiteral("lock conflict on no wait transaction"), {335544345});
         },
         {QStringLiteral("I dati sono in modifica in un'altra finestra o su un altro computer: "
                         "salvare o annullare le modifiche là e riprovare.")},
         false,
         {QStringLiteral("lock conflict on no wait transaction")}},
        {"a refusal standing for an engine failure keeps its details",
         [] {
             // The second argument is what arrives as details; the one-argument form in the first
             // case yields an empty string there.
             throw ds::UserError(QStringLiteral("Importazione interrotta."),
                                 QStringLiteral("deadlock"));
         },
         {QStringLiteral("Importazione interrotta.")},
         false,
         {QStringLiteral("deadlock")}},
        {"any other error shows its what(), accents intact",
         [] { throw std::logic_error("Il dataset non è in modifica"); },
         {QStringLiteral("Il dataset non è in modifica")},
         false,
         {QString()}},
        {"abort is silent", [] { throw ds::Abort(); }, {}},
        {"a handler that succeeds answers for itself", [] {}, {}, true},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so it is the current reporter during both deliveries and starts
        // with empty lists.
        RecordingReporter reporter;
        FailingObject receiver(c.fail);
        QEvent event(QEvent::User);
        // the event is delivered exactly as the program's application object delivers it
        EXPECT_EQ(ui::notifyGuarded(*qApp, &receiver, &event), c.handled);
        EXPECT_EQ(reporter.texts, c.reported);
        EXPECT_EQ(reporter.details, c.details);
        // and through the application object itself, which the tests run under
        reporter.texts.clear();
        // Both lists must be emptied before the second delivery, or each reported case would hold
        // two entries and no longer match its expectation.
        reporter.details.clear();
        // sendEvent goes through the application object's notify, so this passes only if that
        // object applies the same guard; otherwise the exception would leave the call and fail the
        // test.
        QCoreApplication::sendEvent(&receiver, &event);
        EXPECT_EQ(reporter.texts, c.reported);
        EXPECT_EQ(reporter.details, c.details);
    }
}

// The box of a failure: the sentence, and the engine's words behind a button named in Italian.
TEST(ErrorBoxes, TheEngineTextIsBehindDettagliInItalian) {
    ScriptedPrompter prompter;
    ui::BoxReporter box(prompter, QStringLiteral("Salvataggio: "));
    prompter.expectShowWithDetails(
        QStringLiteral("Salvataggio: I dati sono in modifica in un'altra finestra o su un altro "
                       "computer: salvare o annullare le modifiche là e riprovare."),
        ui::BoxReporter::caption(), QStringLiteral("update conflicts with concurrent update"));
    // Of the three lines of this text only the middle one is expected as details, without its
    // leading dash: "deadlock" and the transaction number are dropped. The sentence is the same
    // one the lock conflict gets above, though the codes differ.
    const db::Error e(QStringLiteral("deadlock\n-update conflicts with concurrent update\n"
                                     "-concurrent transaction number is 789"),
                      {335544336, 335544451});
    box.report(e, ui::errorText(e));
    EXPECT_FALSE(ui::errorText(e).contains(QStringLiteral("deadlock")));

    // the real box: the button Qt adds for the details is named in Italian, before and after
    QStringList captions;
    QString detailed;
    // Queued before the box opens because showWithDetails blocks in the box's own event loop,
    // where this then runs. The captured locals outlive that call.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown) return;
        detailed = shown->detailedText();
        for (QAbstractButton* b : shown->buttons())
            if (shown->buttonRole(b) == QMessageBox::ActionRole) {
                captions << b->text();
                // Clicking toggles the details and renames the button, so the caption is read once
                // on each side of the click.
                b->click();
                captions << b->text();
            }
        // Ends the modal loop; without it showWithDetails would not return and the test would
        // hang.
        shown->done(0);
    });
    ui::QtPrompter real;
    real.showWithDetails(QStringLiteral("Frase"), QStringLiteral("Errore"), ui::Icon::Error,
                         e.details());
    EXPECT_EQ(detailed, e.details());
    EXPECT_EQ(captions, (QStringList{QString::fromUtf8("Dettagli…"),
                                     QStringLiteral("Nascondi dettagli")}));
}

TEST(ErrorReporters, LastInstalledReportsAndUninstallingGivesBackThePreviousOne) {
    const ds::UserError error(QStringLiteral("Errore di prova"));
    RecordingReporter outer;
    // Held in optionals so that each can be destroyed at a chosen moment rather than in reverse
    // order of declaration.
    std::optional<RecordingReporter> first, second;
    first.emplace();
    second.emplace();
    ui::reportError(error);
    EXPECT_EQ(second->texts.size(), 1);
    EXPECT_TRUE(first->texts.isEmpty());

    // windows close in any order: removing one below the top leaves the top in charge
    first.reset();
    ui::reportError(error);
    EXPECT_EQ(second->texts.size(), 2);
    // With first already gone, control must pass over its place and land on outer.
    second.reset();
    ui::reportError(error);
    // Exactly one entry: the two earlier reports went to second and did not reach outer as well.
    EXPECT_EQ(outer.texts, QStringList{QStringLiteral("Errore di prova")});
    EXPECT_EQ(&ui::currentReporter(), &outer);
}

TEST(ErrorReporters, BoxShowsTheTextAfterItsPrefixUnderTheErrorCaption) {
    struct Case {
        QString prefix;
        QString shown;
    };
    // The prefix is joined to the message as it stands, with no separator added: an empty one
    // leaves the bare message, and the trailing \r of the other is kept.
    const Case cases[] = {
        {QString(), QStringLiteral("Classe inesistente!")},
        {QStringLiteral("Si è verificato un errore:\r"),
         QStringLiteral("Si è verificato un errore:\rClasse inesistente!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        ScriptedPrompter prompter;
        prompter.expectShow(c.shown, QStringLiteral("Errore"));
        ui::BoxReporter box(prompter, c.prefix);
        // Declared last, so it is destroyed first, while the box and the prompter behind it still
        // exist.
        const ui::ScopedReporter installed(box);
        ui::reportError(ds::UserError(QStringLiteral("Classe inesistente!")));
        EXPECT_TRUE(prompter.done());
    }
}

}  // namespace
