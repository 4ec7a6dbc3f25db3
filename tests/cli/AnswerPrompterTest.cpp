/*
 * Checks how cli::AnswerPrompter answers the questions a rule asks when the answers were given
 * beforehand: by the question's name, from a queue of next answers, or by the title of a file
 * dialog. The first test registers one of each kind and uses them up in order. The second makes
 * sure that a question without a usable answer throws cli::UnansweredQuestion with its text,
 * instead of picking a button. Messages shown go to the text stream the prompter was built on,
 * here a string.
 */
#include <gtest/gtest.h>

#include <QTextStream>
#include <functional>

#include "cli/AnswerPrompter.h"

namespace {

using ui::Button;

constexpr ui::Buttons kYesNo = Button::Yes | Button::No;
constexpr ui::Question kOverwrite{"overwrite"};
constexpr ui::Question kSave{"save"};

// The order of the asks matters. kOverwrite is settled by name and takes nothing from the queue,
// so No is left for kSave and Cancel for the nameless question. The last argument of each ask
// differs from the expected answer, so returning it would fail the test.
TEST(AnswerPrompter, AnswersWhatTheOptionsSettled) {
    QString messages;
    QTextStream stream(&messages);
    cli::AnswerPrompter p(stream);
    p.answer(kOverwrite, Button::Yes)
        .answerNext(Button::No)
        .answerNext(Button::Cancel)
        .answerFile(QStringLiteral("Foglio"), QStringLiteral("/dati/arcieri.xls"));

    // a settled question keeps its answer however often a rule asks it, whatever its words
    for (const char* text : {"Vuoi sovrascrivere i dati di 1234?", "Sostituire i dati di 77?"})
        EXPECT_EQ(p.ask(kOverwrite, QString::fromUtf8(text), QStringLiteral("Q"),
                        ui::Icon::Question, kYesNo, Button::No),
                  Button::Yes);
    // a question of another name is not settled by it, though its words are alike
    EXPECT_EQ(p.ask(kSave, QStringLiteral("Prima di sovrascrivere?"), {}, ui::Icon::Question,
                    kYesNo, Button::Yes),
              Button::No);
    EXPECT_EQ(p.ask(QStringLiteral("Seconda?"), {}, ui::Icon::Question, kYesNo | Button::Cancel,
                    Button::Yes),
              Button::Cancel);
    // The registered title "Foglio" is only part of the dialog's title, and that is enough to
    // match.
    EXPECT_EQ(p.openFile(QStringLiteral("Foglio degli arcieri"), QStringLiteral("*.xls")),
              QStringLiteral("/dati/arcieri.xls"));
    p.show(QStringLiteral("Fatto.\rArcieri: 3"), QStringLiteral("Informazione"),
           ui::Icon::Information);
    stream.flush();
    // The carriage return comes out as a line break and the box's title is left out. Exact
    // equality also shows that the answered questions printed nothing.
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
             // One answer for two questions: "Prima?" takes it and "Seconda?" finds the queue
             // empty, so the text caught tells which ask threw.
             p.answerNext(Button::Yes);
             ask(p, QStringLiteral("Prima?"));
             ask(p, QStringLiteral("Seconda?"));
         },
         QStringLiteral("Seconda?")},
        {"the answer is not a button of the box",
         [&](cli::AnswerPrompter& p) {
             // Ok is registered under the right name but is not in kYesNo, so it does not count as
             // an answer.
             p.answer(kSave, Button::Ok);
             p.ask(kSave, QStringLiteral("Salvare le modifiche?"), QStringLiteral("Conferma"),
                   ui::Icon::Question, kYesNo, Button::No);
         },
         QStringLiteral("Salvare le modifiche?")},
        {"a list to go on with, answered under another name",
         [](cli::AnswerPrompter& p) {
             p.answer(kSave, Button::Ok);
             p.askToContinue(kOverwrite, {QStringLiteral("Uno"), QStringLiteral("CONTINUARE?")},
                             true);
         },
         QStringLiteral("Uno\nCONTINUARE?")},
        {"a file dialog",
         [](cli::AnswerPrompter& p) {
             p.answerFile(QStringLiteral("Foglio"), QStringLiteral("/dati/arcieri.xls"));
             p.saveFile(QStringLiteral("Salva la classifica"), {}, {});
         },
         QStringLiteral("Salva la classifica")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString messages;
        QTextStream stream(&messages);
        cli::AnswerPrompter p(stream);
        try {
            c.call(p);
            // Reached only when the call returned. The failure is not fatal, so the remaining
            // cases still run, each with a prompter of its own.
            ADD_FAILURE() << "answered";
        } catch (const cli::UnansweredQuestion& q) {
            EXPECT_EQ(q.text(), c.text);
        }
    }
}

}  // namespace
