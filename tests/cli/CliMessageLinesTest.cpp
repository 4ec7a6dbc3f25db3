/*
 * Checks how the program's messages are broken into lines: a carriage return inside a message
 * comes out as a newline, and a written message ends with exactly one. One test runs the program
 * as a child process and reads its standard error. The others drive cli::AnswerPrompter directly,
 * over a text stream that writes into a string, so that the exact characters can be compared.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

#include "cli/AnswerPrompter.h"
#include "support/CliProcess.h"
#include "support/TestDatabase.h"

namespace {

// On a terminal a carriage return sends the cursor back: the next line would be written over
// the one before. Every line break of a message must reach standard error as a newline.
TEST(CliMessageLines, AFailedRegisterUpdateIsWrittenLineByLine) {
    TestDatabase database;
    // The child process opens the same file, and the embedded engine lets one process at a time
    // hold it.
    database.connection().close();
    const cliprocess::Outcome r =
        cliprocess::run({QStringLiteral("update-archers"),
                         QStringLiteral(TRIVOLA_SAMPLES) + QStringLiteral("/README.md"),
                         QStringLiteral("--overwrite"), QStringLiteral("--keep-missing"),
                         QStringLiteral("--database"), database.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.contains(u'\r')) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith(u'\n'));
    EXPECT_TRUE(cliprocess::lines(r.err).contains(QString::fromUtf8(
        "L'aggiornamento degli arcieri è stato interrotto: nessuna modifica è stata salvata.")))
        << r.err.toStdString();
}

TEST(CliMessageLines, EveryMessageEndsWithOneNewline) {
    struct Case {
        const char* name;
        std::function<void(cli::AnswerPrompter&)> say;
        QString written;
    };
    const Case cases[] = {
        {"a message with its own line breaks",
         [](cli::AnswerPrompter& p) {
             // Two returns in a row keep their empty line: they become two newlines, and a third
             // is added after "Secondo".
             p.show(QStringLiteral("Primo\r\rSecondo"), {}, ui::Icon::Error);
         },
         QStringLiteral("Primo\n\nSecondo\n")},
        {"a message that ends with a line break",
         [](cli::AnswerPrompter& p) { p.show(QStringLiteral("Fatto.\r"), {}, ui::Icon::Error); },
         QStringLiteral("Fatto.\n")},
        {"a reminder's lines",
         [](cli::AnswerPrompter& p) {
             p.remind({QStringLiteral("Uno\rdue"), QStringLiteral("Tre")});
         },
         QStringLiteral("Uno\ndue\nTre\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString written;
        QTextStream stream(&written);
        cli::AnswerPrompter p(stream);
        c.say(p);
        // The stream buffers what it is given: without the flush the string could still be empty
        // when compared.
        stream.flush();
        EXPECT_EQ(written, c.written);
    }
    QString written;
    QTextStream stream(&written);
    // A return followed by a newline counts as one break, so the text ends with one newline, not
    // two.
    cli::AnswerPrompter::writeMessage(stream, QStringLiteral("Errore del motore\r\n"));
    stream.flush();
    EXPECT_EQ(written, QStringLiteral("Errore del motore\n"));
}

TEST(CliMessageLines, AListQuestionNobodyAnsweredHasNoCarriageReturn) {
    QString written;
    QTextStream stream(&written);
    cli::AnswerPrompter p(stream);
    try {
        p.askToContinue({QStringLiteral("Riga 3:\rcompagnia sconosciuta"), QStringLiteral("OK?")},
                        true);
        ADD_FAILURE() << "answered";
    } catch (const cli::UnansweredQuestion& q) {
        // The lines are joined with newlines, but unlike a written message the text has none at
        // its end.
        EXPECT_EQ(q.text(), QStringLiteral("Riga 3:\ncompagnia sconosciuta\nOK?"));
    }
}

}  // namespace
