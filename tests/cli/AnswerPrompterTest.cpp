/*
 * Checks the prompter that answers questions from prepared replies instead of showing boxes. The
 * first test follows the replies that succeed: lasting ones found by a piece of the question,
 * queued ones used in order, and file names found by the dialog's title. The second runs a table
 * of cases in which no reply fits, and expects an exception that carries the question's text.
 */
#include <gtest/gtest.h>

#include <QTextStream>
#include <functional>

#include "cli/AnswerPrompter.h"

namespace {

using ui::Button;

constexpr ui::Buttons kYesNo = Button::Yes | Button::No;

// The queued answers differ from the default button passed with each question, so a prompter that
// merely returned the default would fail here.
TEST(AnswerPrompter, AnswersWhatTheOptionsSettled) {
    QString messages;
    QTextStream stream(&messages);
    cli::AnswerPrompter p(stream);
    p.answer(QStringLiteral("sovrascrivere"), Button::Yes)
        .answerNext(Button::No)
        .answerNext(Button::Cancel)
        .answerFile(QStringLiteral("Foglio"), QStringLiteral("/dati/arcieri.xls"));

    // a settled question keeps its answer however often a rule asks it
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(p.ask(QStringLiteral("Vuoi sovrascrivere i dati di 1234?"), QStringLiteral("Q"),
                        ui::Icon::Question, kYesNo, Button::No),
                  Button::Yes);
    EXPECT_EQ(p.ask(QStringLiteral("Prima?"), {}, ui::Icon::Question, kYesNo, Button::Yes),
              Button::No);
    // The second queued answer is Cancel, so this box has to offer Cancel as well; an answer the
    // box lacks is refused, as the next test shows.
    EXPECT_EQ(p.ask(QStringLiteral("Seconda?"), {}, ui::Icon::Question, kYesNo | Button::Cancel,
                    Button::Yes),
              Button::Cancel);
    EXPECT_EQ(p.openFile(QStringLiteral("Foglio degli arcieri"), QStringLiteral("*.xls")),
              QStringLiteral("/dati/arcieri.xls"));
    // The carriage return comes out as a line feed and the message ends with one. The title is not
    // written.
    p.show(QStringLiteral("Fatto.\rArcieri: 3"), QStringLiteral("Informazione"),
           ui::Icon::Information);
    stream.flush();
    EXPECT_EQ(messages, QStringLiteral("Fatto.\nArcieri: 3\n"));
}

TEST(AnswerPrompter, AQuestionNobodyAnsweredStopsWithItsText) {
    const auto ask = [](cli::AnswerPrompter& p, const QString& text) {
        p.ask(text, QStringLiteral("Conferma"), ui::Icon::Question, kYesNo, Button::No);
    };
    struct Case {
        const char* name;
        std::function<void(cli::AnswerPrompter&)> call;
        QString text;
    };
    const Case cases[] = {
        {"nothing was registered",
         [&](cli::AnswerPrompter& p) { ask(p, QStringLiteral("Continuare?\rSicuro")); },
         QStringLiteral("Continuare?\nSicuro")},
        {"the scripted answers are used up",
         [&](cli::AnswerPrompter& p) {
             // One answer for two questions: the first takes Yes and passes, so the exception must
             // carry the text of the second.
             p.answerNext(Button::Yes);
             ask(p, QStringLiteral("Prima?"));
             ask(p, QStringLiteral("Seconda?"));
         },
         QStringLiteral("Seconda?")},
        {"the answer is not a button of the box",
         [&](cli::AnswerPrompter& p) {
             // The text matches, but Ok is not among the Yes and No that the helper offers.
             p.answer(QStringLiteral("Salvare"), Button::Ok);
             ask(p, QStringLiteral("Salvare le modifiche?"));
         },
         QStringLiteral("Salvare le modifiche?")},
        {"a file dialog",
         [](cli::AnswerPrompter& p) {
             // The registered piece "Foglio" does not occur in the title "Salva la classifica", so
             // the file name must not be used.
             p.answerFile(QStringLiteral("Foglio"), QStringLiteral("/dati/arcieri.xls"));
             p.saveFile(QStringLiteral("Salva la classifica"), {}, {});
         },
         QStringLiteral("Salva la classifica")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString messages;
        QTextStream stream(&messages);
        // A new prompter for each case, so that answers left over from one cannot settle the next.
        cli::AnswerPrompter p(stream);
        try {
            c.call(p);
            // Reached only if the call returned, which means that a question was answered when it
            // should have stopped.
            ADD_FAILURE() << "answered";
        } catch (const cli::UnansweredQuestion& q) {
            EXPECT_EQ(q.text(), c.text);
        }
    }
}

}  // namespace
