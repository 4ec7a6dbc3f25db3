/*
 * Checks what the program writes with --csv, comparing bytes where encoding, quoting and line ends
 * matter. The fixture stores one archer, one competition and one entry with accents, quotes and a
 * semicolon in the text, then closes its connection so that the child process can open the
 * database. Tests run the program through cli(), which keeps standard output raw, and compare it
 * with text built from those rows. The terminal test starts the program by another way, because a
 * pipe would not show the difference.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QProcess>
#include <QStandardPaths>

#include "platform/db/Query.h"
#include "support/CliProcess.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// Standard output as bytes: a QString made from them would drop the byte-order mark.
struct RawOutcome {
    int status = -1;
    QByteArray out;
    QString err;
};
// The UTF-8 byte-order mark, three bytes long, which is why the entrants test skips three before
// it decodes the text.
const QByteArray kBom("\xEF\xBB\xBF");

class CliCsvTest : public ::testing::Test {
  protected:
    CliCsvTest() {
        db::Connection& c = database.connection();
        // The names are bound as parameters, so the apostrophe needs no escaping in the statement.
        execSql(c,
                QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                               "AR_COMPAGNIA, AR_CS, AR_INSERT) values (7, :S, :N, 'X', 0, 1)"),
                {QString::fromUtf8("D'ÀNGELO"), QString::fromUtf8("Niccolò")});
        // The description holds both a double quote and the separator, each a reason to quote the
        // field. The null type tests how a missing value is written.
        execSql(c,
                QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, "
                               "GA_NUMPIAZZ, GA_POSTI, GA_TERMINATA, GA_USAFRECCE, "
                               "GA_USA_SPEC_1, GA_USA_SPEC_2) values (3, :D, :T, null, 12, 80, 0, "
                               "0, 0, 0)"),
                {QDate(2026, 5, 17), QString::fromUtf8("Trofeo \"Città\"; 2ª prova")});
        // One entrant who is not waiting: the list of competitions must show 1 entrant and 0
        // waiting.
        execSql(c,
                QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                               "IS_CATEG, IS_INATTESA, IS_PAGATO, IS_CONFERMATO, IS_CAPOSQ) "
                               "values (1, 3, 7, 'SEM', 'AS', 0, 1, 1, 0)"),
                {});
        c.close();  // the embedded engine lets one process at a time hold the file
    }
    RawOutcome cli(QStringList args) {
        // The database goes after the arguments of the test, so each test gives only its command
        // and options.
        args << QStringLiteral("--database") << database.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the database named on the command line may count, whatever the environment holds.
        env.remove(QStringLiteral("TRIVOLA_DATABASE"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TRIVOLA_CLI), args);
        p.waitForFinished(-1);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
    }

    TestDatabase database;
};

TEST_F(CliCsvTest, ListsGoOutAsTheSpreadsheetFilesOfTheWindows) {
    const RawOutcome competitions = cli({QStringLiteral("competitions"), QStringLiteral("--csv")});
    ASSERT_EQ(competitions.status, 0) << competitions.err.toStdString();
    // The field Trofeo "Città"; 2ª prova is put in quotes and its inner quotes are doubled, à
    // becomes C3 A0 and ª becomes C2 AA. The null type leaves nothing between two semicolons, and
    // the line ends with CR and LF.
    EXPECT_EQ(competitions.out,
              kBom + QByteArray(
                         "id;date;description;type;butts;places;entrants;waiting;concluded\r\n"
                         "3;2026-05-17;\"Trofeo \"\"Citt\xC3\xA0\"\"; 2\xC2\xAA prova\";;12;80;1;0;"
                         "0\r\n"));

    const RawOutcome entrants = cli({QStringLiteral("entrants"), QStringLiteral("--competition"),
                                     QStringLiteral("3"), QStringLiteral("--csv")});
    ASSERT_EQ(entrants.status, 0) << entrants.err.toStdString();
    ASSERT_TRUE(entrants.out.startsWith(kBom)) << entrants.out.toStdString();
    const QStringList lines = QString::fromUtf8(entrants.out.mid(3)).split(QStringLiteral("\r\n"));
    // Three pieces for two lines: the header, the one entrant and the empty text after the last
    // line end, checked below.
    ASSERT_EQ(lines.size(), 3) << entrants.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("card;name;company;class;")));
    // An apostrophe or an accent is no reason to quote, so the name stands as it is.
    EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("7;D'ÀNGELO Niccolò;X;SEM;AS;")))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], QString());

    // without --csv nothing changes: tabs, no mark, plain line ends
    const RawOutcome tsv = cli({QStringLiteral("competitions")});
    // Section 1 is the second line, after the header. With tabs as separators the quotes and the
    // semicolon stay untouched, and the null type shows as two tabs in a row.
    EXPECT_EQ(QString::fromUtf8(tsv.out).section(u'\n', 1, 1),
              QString::fromUtf8("3\t2026-05-17\tTrofeo \"Città\"; 2ª prova\t\t12\t80\t1\t0\t0"));
}

TEST_F(CliCsvTest, EveryListCommandTakesCsvAndTheOthersRefuseIt) {
    for (const char* command : {"check", "competitions", "entrants", "rank"}) {
        const CliOutcome help =
            runCliProcess({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_TRUE(help.out.contains(QStringLiteral("--csv"))) << command;
    }
    const RawOutcome check = cli({QStringLiteral("check"), QStringLiteral("--csv")});
    ASSERT_EQ(check.status, 0) << check.err.toStdString();
    // The check command has headings of its own, voce and valore, but the same mark, separator and
    // line end.
    EXPECT_TRUE(check.out.startsWith(kBom + QByteArray("voce;valore\r\nmotore;")));
    const RawOutcome print =
        cli({QStringLiteral("print"), QStringLiteral("piazzole"), QStringLiteral("--competition"),
             QStringLiteral("3"), QStringLiteral("--out"), QStringLiteral("x.pdf"),
             QStringLiteral("--csv")});
    // An option the command doesn't take is a usage error, so the status is 2, and the message
    // must name the option.
    EXPECT_EQ(print.status, 2);
    EXPECT_TRUE(print.err.contains(QStringLiteral("--csv"))) << print.err.toStdString();
}

// On a terminal the mark would only show as a stray sign: it is left out there.
TEST_F(CliCsvTest, ATerminalGetsNoByteOrderMark) {
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty()) GTEST_SKIP() << "no 'script' to give the command a terminal";
    QProcess p;
    // script runs the command on a pseudo-terminal: -q leaves out its own messages, -e passes on
    // the exit status of the command, and -c gives the command. Its record of the session goes to
    // /dev/null.
    p.start(script, {QStringLiteral("-qec"),
                     QStringLiteral("'%1' competitions --csv --database '%2'")
                         .arg(QStringLiteral(TRIVOLA_CLI), database.path()),
                     QStringLiteral("/dev/null")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    // Thanks to -e this is the status of the program and not that of script.
    ASSERT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.startsWith("id;date;")) << out.toStdString();
}

}  // namespace
