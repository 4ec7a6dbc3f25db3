/*
 * Runs trivola-cli from the outside and checks what its user sees: the exit status, the
 * tab-separated rows on standard output and the Italian messages on standard error. Status 0 means
 * done, 1 a refusal or failure while doing the work, 2 a command line that cannot be used. The
 * CliTest fixture writes its starting rows with SQL into a test database, whose connection has to
 * be closed before the program runs and again after a test reads it. The longer tests are
 * sequences: each command works on what the previous one stored, so their steps cannot be
 * reordered.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/SchemaUpgrade.h"
#include "platform/db/Query.h"
#include "support/CliProcess.h"
#include "support/PdfText.h"
#include "support/TestDatabase.h"

namespace {

using Outcome = CliOutcome;

// The second argument carries the value for TRIVOLA_DATABASE, the other way of naming the
// database. Only the test of a database that cannot be opened passes it.
Outcome runCli(const QStringList& args, const QString& trivolaDatabase = {}) {
    return runCliProcess(args, trivolaDatabase);
}

QStringList lines(const QString& text) {
    return outputLines(text);
}

// The columns in their exact order, compared as a whole line. A column added to the command
// changes this header and the expected rows of the tests that list competitions.
const QString kCompetitionsHeader =
    QStringLiteral("id\tdate\tdescription\ttype\tbutts\tplaces\tentrants\twaiting\tconcluded");

class CliTest : public ::testing::Test {
  protected:
    // Values go to the parameters by position: the first name found in the statement takes the
    // first value. A value missing from the list is bound as an invalid QVariant instead of
    // stopping the test, so the list must be as long as the names. The commit is needed for the
    // program, which has its own connection, to see the rows.
    void exec(const QString& sql, const QVariantList& values) {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        db::Query q(tr, sql);
        const QStringList names = q.parameterNames();
        for (int i = 0; i < names.size(); ++i) q.setParam(names[i], values.value(i));
        q.exec();
        tr.commit();
    }
    // The smallest and largest number of archers on a butt are not set here. A test that assigns
    // butts has to set GA_NUMMIN and GA_NUMMAX itself.
    void addCompetition(int id, const QDate& date, const QString& description, int type, int butts,
                        int places, int concluded) {
        exec(QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, GA_NUMPIAZZ, "
                            "GA_POSTI, GA_TERMINATA, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) "
                            "values (:ID, :DATA, :DESCRI, :TIPO, :PIAZZ, :POSTI, :TERM, 0, 0, 0)"),
             {id, date, description, type, butts, places, concluded});
    }
    // Stores an entry that is neither paid nor confirmed and has no role. Class, category and butt
    // stay unset, so tests that need them update the rows afterwards. The card need not belong to
    // a registered archer, as SQL bypasses the program's own checks.
    void addEntrant(int id, int competition, int card, int waiting) {
        exec(
            QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_INATTESA, "
                           "IS_PAGATO, IS_CONFERMATO, IS_CAPOSQ) values (:I, :G, :T, :W, 0, 0, 0)"),
            {id, competition, card, waiting});
    }
    // The embedded engine lets one process at a time hold the file.
    Outcome cli(const QString& command) {
        // Only for commands that need nothing but the database. Tests with further options call
        // runCli themselves and must close the connection first.
        database.connection().close();
        return runCli({command, QStringLiteral("--database"), database.path()});
    }

    TestDatabase database;
};

TEST_F(CliTest, CheckShowsTheEngineAndEmptyRegisters) {
    const Outcome r = cli(QStringLiteral("check"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList l = lines(r.out);
    // Fatal on purpose of the indexing below: the header, the engine, three registers and the
    // schema version make six lines, and a shorter output must not be read past its end.
    ASSERT_EQ(l.size(), 6) << r.out.toStdString();
    EXPECT_EQ(l[0], QStringLiteral("voce\tvalore"));
    // Only the major version of the engine is fixed, so another 3.x passes.
    EXPECT_TRUE(l[1].startsWith(QStringLiteral("motore\t3."))) << l[1].toStdString();
    EXPECT_EQ(l.mid(2), (QStringList{QStringLiteral("arcieri\t0"), QStringLiteral("compagnie\t0"),
                                     QStringLiteral("gare\t0"), QStringLiteral("versione\t%1").arg(core::SchemaVersion)}));
    EXPECT_EQ(r.err, QString());
}

TEST(Cli, ADatabaseThatCannotBeOpenedIsNamedWithTheEngineText) {
    QTemporaryDir dir;
    // The folder Manca is never created inside the temporary one, so the path cannot be opened on
    // any machine.
    const QString missing = dir.filePath(QStringLiteral("Manca/DB_TRIVOLA.FDB"));
    struct Case {
        const char* name;
        QStringList args;
        QString trivolaDatabase;
    };
    const Case cases[] = {
        {"given with --database",
         {QStringLiteral("check"), QStringLiteral("--database"), missing},
         {}},
        {"given by TRIVOLA_DATABASE", {QStringLiteral("check")}, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = runCli(c.args, c.trivolaDatabase);
        EXPECT_EQ(r.status, 1);
        const QString sentence = QStringLiteral("Impossibile aprire il database %1").arg(missing);
        EXPECT_TRUE(r.err.startsWith(sentence)) << r.err.toStdString();
        // The first line is the program's own sentence with the path, whichever way the path was
        // given. At least one more line must follow with the cause.
        EXPECT_GE(lines(r.err).size(), 2) << "the engine's text follows the sentence";
        EXPECT_EQ(r.out, QString());
    }
}

// No case gives a database path, yet each one ends with status 2 and its usage message: the
// command line is judged before a database is needed. Standard output stays empty, so a script
// reading rows gets none.
TEST(Cli, WrongUsageExitsWithTwoAndTheUsage) {
    struct Case {
        const char* name;
        QStringList args;
        QString message;
    };
    const Case cases[] = {
        {"no command", {}, QStringLiteral("Manca il comando")},
        {"unknown command", {QStringLiteral("gare")}, QStringLiteral("Comando sconosciuto: gare")},
        {"unknown option",
         {QStringLiteral("check"), QStringLiteral("--tutto")},
         QStringLiteral("Opzione sconosciuta: --tutto")},
        {"--database without its value",
         {QStringLiteral("check"), QStringLiteral("--database")},
         QStringLiteral("Manca il valore dell'opzione --database (PERCORSO)")},
        {"an argument the command does not take",
         {QStringLiteral("competitions"), QStringLiteral("2024")},
         QStringLiteral("Argomento inatteso: 2024")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = runCli(c.args);
        EXPECT_EQ(r.status, 2);
        const QStringList l = lines(r.err);
        ASSERT_GE(l.size(), 2) << r.err.toStdString();
        EXPECT_EQ(l[0], c.message);
        EXPECT_TRUE(l[1].startsWith(QStringLiteral("uso: trivola-cli"))) << l[1].toStdString();
        EXPECT_EQ(r.out, QString());
    }
}

// Help that was asked for is a success: it goes to standard output with status 0, while the usage
// after a mistake goes to standard error with status 2. Only some key words are looked for, so the
// wording can change freely.
TEST(Cli, HelpDescribesTheCommandsAndTheirOptions) {
    struct Case {
        const char* name;
        QStringList args;
        QStringList mentions;
    };
    const Case cases[] = {
        {"the program",
         {QStringLiteral("--help")},
         {QStringLiteral("check"), QStringLiteral("competitions"), QStringLiteral("--database"),
          QStringLiteral("ISC_USER")}},
        {"a command",
         {QStringLiteral("competitions"), QStringLiteral("--help")},
         {QStringLiteral("--database"), QStringLiteral("waiting"), QStringLiteral("concluded")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = runCli(c.args);
        EXPECT_EQ(r.status, 0);
        for (const QString& m : c.mentions)
            EXPECT_TRUE(r.out.contains(m)) << m.toStdString() << " in " << r.out.toStdString();
        EXPECT_EQ(r.err, QString());
    }
}

TEST_F(CliTest, CompetitionsListsEachWithItsTypeAndEntrantCountsInDateOrder) {
    // the later number comes first by date; a tab in a description must not split its row
    addCompetition(1, QDate(2024, 9, 15), QStringLiteral("Trofeo\td'autunno"), 1, 24, 60, 0);
    addCompetition(2, QDate(2024, 4, 7), QStringLiteral("Gara di Città"), 3, 28, 80, 1);
    // Competition 1 gets two entrants and one waiting (cards 1001 and 1003, then 1002),
    // competition 2 only a waiting one. The expected rows therefore end in 2, 1, 0 and in 0, 1, 1,
    // the last figure being the concluded flag. This shows that waiting archers are not counted
    // among the entrants.
    addEntrant(1, 1, 1001, 0);
    addEntrant(2, 1, 1002, 1);
    addEntrant(3, 1, 1003, 0);
    addEntrant(4, 2, 1001, 1);
    const Outcome r = cli(QStringLiteral("competitions"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out),
              (QStringList{kCompetitionsHeader,
                           QStringLiteral("2\t2024-04-07\tGara di Città\tPercorso di campagna\t28\t"
                                          "80\t0\t1\t1"),
                           QStringLiteral("1\t2024-09-15\tTrofeo d'autunno\tBattuta di caccia\t24\t"
                                          "60\t2\t1\t0")}));
}

TEST_F(CliTest, CompetitionsOnAnEmptyDatabaseIsTheHeaderOnly) {
    const Outcome r = cli(QStringLiteral("competitions"));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Compares the raw text, not the split lines, so the single line break at the end is checked
    // too.
    EXPECT_EQ(r.out, kCompetitionsHeader + u'\n');
}

TEST_F(CliTest, NewCompetitionTakesTheWindowsDefaultsAndPrintsItsNumber) {
    database.connection().close();
    const QStringList common{QStringLiteral("--database"), database.path()};
    // the type gives 28 butts and, with 6 archers a butt from the settings, 168 places
    Outcome r = runCli(
        QStringList{QStringLiteral("new-competition"), QStringLiteral("--description"),
                    QString::fromUtf8("Trofeo dell'Orso"), QStringLiteral("--date"),
                    QStringLiteral("2026-09-20"), QStringLiteral("--type"), QStringLiteral("1")} +
        common);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("1\n"));
    // Butts and places given on the command line win over what the type would give: 12 and 50 are
    // stored as they are. The value of --places is joined with an equals sign here, the other
    // options take theirs as the next argument, and both forms must work.
    r = runCli(QStringList{QStringLiteral("new-competition"), QStringLiteral("--description"),
                           QStringLiteral("Sociale"), QStringLiteral("--date"),
                           QStringLiteral("2026-10-04"), QStringLiteral("--type"),
                           QStringLiteral("3"), QStringLiteral("--butts"), QStringLiteral("12"),
                           QStringLiteral("--places=50")} +
               common);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = runCli(QStringList{QStringLiteral("competitions")} + common);
    EXPECT_EQ(
        lines(r.out),
        (QStringList{kCompetitionsHeader,
                     QString::fromUtf8("1\t2026-09-20\tTrofeo dell'Orso\tBattuta di caccia\t"
                                       "28\t168\t0\t0\t0"),
                     QStringLiteral("2\t2026-10-04\tSociale\tPercorso di campagna\t12\t50\t0\t"
                                    "0\t0")}));

    struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* message;
    };
    // The first two cases fail while the options are being read and exit with 2. The last two are
    // well formed but name a type that does not exist or no places at all, which is refused with
    // 1.
    const Case cases[] = {
        {"no description",
         {"new-competition", "--date", "2026-09-20", "--type", "1"},
         2,
         "Manca l'opzione --description"},
        {"a date that is none",
         {"new-competition", "--description", "X", "--date", "20/09/2026", "--type", "1"},
         2,
         "--date: '20/09/2026' non è una data aaaa-mm-gg"},
        {"an unknown type",
         {"new-competition", "--description", "X", "--date", "2026-09-20", "--type", "99"},
         1,
         "Tipo di gara inesistente: 99"},
        {"no places",
         {"new-competition", "--description", "X", "--date", "2026-09-20", "--type", "1",
          "--places", "0"},
         1,
         "Prima inserire il numero di posti disponibili"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r = runCli(c.args + common);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    r = runCli(QStringList{QStringLiteral("competitions")} + common);
    EXPECT_EQ(lines(r.out).size(), 3);  // nothing stored by a refused one
}

TEST_F(CliTest, EntrantsAreListedThenConfirmedAndPaidAsThePageDoesIt) {
    addCompetition(1, QDate(2026, 5, 10), QStringLiteral("Gara"), 1, 24, 60, 0);
    exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_COMPAGNIA, "
                        "AR_CS, AR_INSERT) values (1001, 'ROSSI', 'MARIO', '07AR', 0, 1)"),
         {});
    addEntrant(1, 1, 1001, 0);
    addEntrant(2, 1, 1002, 1);
    // A butt of -1 means not placed yet. No condition is needed because the table holds only the
    // two entries of this test.
    exec(QStringLiteral("update ISCRITTI set IS_CLASSE = 'SEM', IS_CATEG = 'AS', IS_PIAZZOLA = -1"),
         {});
    database.connection().close();
    const QStringList on{QStringLiteral("--database"), database.path(),
                         QStringLiteral("--competition"), QStringLiteral("1")};

    Outcome r = runCli(QStringList{QStringLiteral("entrants")} + on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // After the butt, -1, come captain, waiting, priority, absent, confirmed, paid, points,
    // position and due. Priority, points and position have no value yet and are printed empty, not
    // as 0, which is why several tabs follow each other. Card 1002 differs in its name, its empty
    // company and its waiting flag of 1.
    EXPECT_EQ(
        lines(r.out),
        (QStringList{QStringLiteral("card\tname\tcompany\tclass\tcategory\tbutt\tcaptain\t"
                                    "waiting\tpriority\tabsent\tconfirmed\tpaid\tpoints\t"
                                    "position\tdue"),
                     QStringLiteral("1001\tROSSI MARIO\t07AR\tSEM\tAS\t-1\t0\t0\t\t0\t0\t0\t\t"
                                    "\t0,00"),
                     // an entry whose archer is not in the register is listed under its card
                     QStringLiteral("1002\t(arciere non in archivio)\t\tSEM\tAS\t-1\t0\t1\t\t0"
                                    "\t0\t0\t\t\t0,00")}));

    r = runCli(QStringList{QStringLiteral("confirm"), QStringLiteral("--all")} + on);
    EXPECT_EQ(r.status, 0);  // the waiting one cannot be confirmed: skipped, the rest done
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(
        "1002: Non è possibile confermare la presenza di un arciere in lista d'attesa!")))
        << r.err.toStdString();
    // One known card and one that is not entered. The command exits with 1 because of card 4, but
    // card 1001 is paid all the same, as the next step relies on.
    r = runCli(QStringList{QStringLiteral("pay"), QStringLiteral("--card"), QStringLiteral("1001"),
                           QStringLiteral("--card"), QStringLiteral("4")} +
               on);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Tessera 4 non iscritta alla gara")));
    r = runCli(
        QStringList{QStringLiteral("pay"), QStringLiteral("--card"), QStringLiteral("1001")} + on);
    EXPECT_EQ(r.status, 0);  // already paid: nothing to do, and not unpaid again
    r = runCli(QStringList{QStringLiteral("entrants")} + on);
    // The end of the row for card 1001: confirmed 1, paid 1, then points and position still empty,
    // and nothing due. Paying twice has not switched the flag back.
    EXPECT_TRUE(lines(r.out).value(1).endsWith(QStringLiteral("\t1\t1\t\t\t0,00")))
        << r.out.toStdString();
    // Neither --all nor a card: the command does not guess whom to confirm and treats this as
    // wrong usage.
    r = runCli(QStringList{QStringLiteral("confirm")} + on);
    EXPECT_EQ(r.status, 2);
}

// Follows one competition from the assignment to the printouts. Five archers share two butts of
// two to four places, and only cards 1 and 2 are qualified captains, just enough for one on each
// butt.
TEST_F(CliTest, ACompetitionDayAssignsTheButtsTakesTheScoresAndRanks) {
    addCompetition(1, QDate(2026, 5, 10), QStringLiteral("Gara"), 1, 2, 60, 0);
    exec(QStringLiteral("update GARE set GA_NUMMAX = 4, GA_NUMMIN = 2"), {});
    for (int card = 1; card <= 5; ++card) {
        exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_COMPAGNIA, "
                            "AR_CS, AR_INSERT) values (:T, :S, 'M', :C, :Q, 1)"),
             {card, QStringLiteral("ARCIERE%1").arg(card), QStringLiteral("C%1").arg(card),
              card <= 2 ? 1 : 0});
        addEntrant(card, 1, card, 0);
    }
    // The entries are made confirmed, unplaced and all of one class and category, so that the
    // ranking further down is a single list.
    exec(QStringLiteral("update ISCRITTI set IS_CLASSE = 'SEM', IS_CATEG = 'AS', IS_PIAZZOLA = "
                        "-1, IS_CONFERMATO = 1"),
         {});
    database.connection().close();
    const QStringList on{QStringLiteral("--database"), database.path(),
                         QStringLiteral("--competition"), QStringLiteral("1")};

    Outcome r = runCli(QStringList{QStringLiteral("assign")} + on);
    EXPECT_EQ(r.status, 2);  // --all or --missing
    r = runCli(QStringList{QStringLiteral("assign"), QStringLiteral("--all"),
                           QStringLiteral("--seed"), QStringLiteral("3")} +
               on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The header alone means that nobody was left out. The message of completion goes to standard
    // error, so it does not mix with the report.
    EXPECT_EQ(lines(r.out), QStringList{QStringLiteral("report")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("Operazione completata")));
    // assigned already: --missing finds nothing to do
    r = runCli(QStringList{QStringLiteral("assign"), QStringLiteral("--missing")} + on);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out), QStringList{QStringLiteral("report")});
    // an empty report is true: every present archer has a butt, and each butt its captain
    {
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("select count(*) from ISCRITTI where IS_IDGARA = 1 and "
                                       "IS_INATTESA = 0 and IS_ASSENTE = 0 and (IS_PIAZZOLA is "
                                       "null or IS_PIAZZOLA < 1)"));
        EXPECT_EQ(q.scalar().toLongLong(), 0);
        // Counts butts with a captain, not captains: two captains on the same butt would give 1
        // and fail.
        db::Query captains(tr, QStringLiteral("select count(distinct IS_PIAZZOLA) from ISCRITTI "
                                              "where IS_IDGARA = 1 and IS_CAPOSQ = 2"));
        EXPECT_EQ(captains.scalar().toLongLong(), 2);
    }
    // The check above used the connection again, so it is closed before the next command opens the
    // file.
    database.connection().close();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("punti.tsv"));
    // Each call replaces the whole file, since opening it for writing only truncates it. The file
    // is closed when f goes out of scope, before the program reads it. A failed ASSERT leaves just
    // this lambda, not the test.
    auto write = [&file](const QString& text) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };
    write(
        QStringLiteral("card\tpoints\tspots\tsuper\n1\t90\t5\t1\n2\t90\t5\t1\n3\t80\t2\t\n"
                       "4\t70\t1\t0\n5\t60\t0\t0\n"));
    // The last field of card 3 is empty, which is not the same as 0. The other four rows are
    // complete, yet one gap refuses the whole file.
    r = runCli(QStringList{QStringLiteral("scores"), file} + on);
    EXPECT_EQ(r.status, 1);  // card 3 without super-spots: nothing saved
    EXPECT_TRUE(r.err.contains(QStringLiteral("Prima di salvare inserire tutti i punteggi!")))
        << r.err.toStdString();
    // The ranking is refused as well, which fits with none of the scores of the rejected file
    // having been stored.
    r = runCli(QStringList{QStringLiteral("rank")} + on);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("NON E' POSSIBILE PROCEDERE")))
        << r.err.toStdString();

    // The same scores with a 0 for card 3, and this time without the line of column names: the
    // file is accepted with or without it.
    write(QStringLiteral("1\t90\t5\t1\n2\t90\t5\t1\n3\t80\t2\t0\n4\t70\t1\t0\n5\t60\t0\t0\n"));
    r = runCli(QStringList{QStringLiteral("scores"), file} + on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = runCli(QStringList{QStringLiteral("rank")} + on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Cards 1 and 2 are equal in points, spots and super-spots, so they share position 1. The next
    // archer is third, not second: positions count the archers ahead.
    EXPECT_EQ(lines(r.out),
              (QStringList{QStringLiteral("class\tcategory\tposition\tcard\tname\tpoints"),
                           QStringLiteral("SEM\tAS\t1\t1\tARCIERE1 M\t90"),
                           QStringLiteral("SEM\tAS\t1\t2\tARCIERE2 M\t90"),
                           QStringLiteral("SEM\tAS\t3\t3\tARCIERE3 M\t80"),
                           QStringLiteral("SEM\tAS\t4\t4\tARCIERE4 M\t70"),
                           QStringLiteral("SEM\tAS\t5\t5\tARCIERE5 M\t60")}));

    // the printouts, through the templates staged beside the program
    const QString pdf = dir.filePath(QStringLiteral("classifica.pdf"));
    // The limit is on positions, not on the number of archers. With --limit 1 both archers at
    // position 1 are printed, so ARCIERE2 must appear, while ARCIERE3 at position 3 must not.
    r = runCli(QStringList{QStringLiteral("print"), QStringLiteral("premiazioni"),
                           QStringLiteral("--limit"), QStringLiteral("1"), QStringLiteral("--out"),
                           pdf} +
               on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out),
              (QStringList{QStringLiteral("file\tpages"), pdf + QStringLiteral("\t1")}));
    const QString awards = pdfPages(pdf).join(QString());
    EXPECT_TRUE(awards.contains(QStringLiteral("ARCIERE2 M")));
    EXPECT_FALSE(awards.contains(QStringLiteral("ARCIERE3 M")));
    r = runCli(QStringList{QStringLiteral("print"), QStringLiteral("volantini"),
                           QStringLiteral("--out"), pdf} +
               on);
    // There is no printout of this name, so it counts as wrong usage and not as a failed print.
    EXPECT_EQ(r.status, 2);
    // a butt of two or three archers has not its two markers: the check stops the envelopes
    // unless the roles are accepted as they are
    r = runCli(QStringList{QStringLiteral("print"), QStringLiteral("buste"),
                           QStringLiteral("--out"), pdf} +
               on);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("CONTINUARE?"))) << r.err.toStdString();
    r = runCli(QStringList{QStringLiteral("print"), QStringLiteral("buste"),
                           QStringLiteral("--ignore-roles"), QStringLiteral("--out"), pdf} +
               on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(pdfPages(pdf).join(QString()).contains(QStringLiteral("PIAZZOLA 1")));
}

// Updates the registers of companies and archers from sample sheets in three formats (xlsx, ods,
// xls). What to do with rows edited by hand has no default: the command has to say whether to keep
// or overwrite them.
TEST_F(CliTest, TheRegistersAreUpdatedFromTheFederationsSheets) {
    database.connection().close();
    const QString samples = QStringLiteral(TRIVOLA_SAMPLES);
    const QStringList on{QStringLiteral("--database"), database.path()};
    Outcome r = runCli(QStringList{QStringLiteral("update-companies"),
                                   samples + QStringLiteral("/compagnie_13col.xlsx")} +
                       on);
    EXPECT_EQ(r.status, 2);  // --keep-manual or --overwrite
    r = runCli(QStringList{QStringLiteral("update-companies"),
                           samples + QStringLiteral("/compagnie_13col.xlsx"),
                           QStringLiteral("--overwrite")} +
               on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out).value(0), QStringLiteral("read\tinserted\tupdated\tskipped\tfailed"));

    r = runCli(QStringList{QStringLiteral("update-archers"),
                           samples + QStringLiteral("/arcieri.ods"),
                           QStringLiteral("--keep-manual"), QStringLiteral("--keep-missing")} +
               on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out).value(0),
              QStringLiteral("read\tinserted\tupdated\tskipped\tfailed\tdeleted"));
    const QStringList counts = lines(r.out).value(1).split(u'\t');
    EXPECT_EQ(counts.value(0), QStringLiteral("201"));
    // The row whose card is ABC is reported by name on standard error, yet the command has ended
    // with 0: one bad row does not stop the others.
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("tessera N°ABC"))) << r.err.toStdString();

    // the same sheet again: everybody updated, nobody inserted
    r = runCli(QStringList{QStringLiteral("update-archers"),
                           samples + QStringLiteral("/arcieri.xls"), QStringLiteral("--overwrite"),
                           QStringLiteral("--delete-missing")} +
               on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList again = lines(r.out).value(1).split(u'\t');
    EXPECT_EQ(again.value(1), QStringLiteral("0"));
    // Column 1 is the number inserted and column 2 the number updated. Those inserted from the ods
    // sheet must be exactly those updated from the xls one, so both formats have to be read alike
    // and find the same archers by card.
    EXPECT_EQ(again.value(2), counts.value(1));

    // a file that is no sheet: refused, nothing changed
    r = runCli(QStringList{QStringLiteral("update-archers"), samples + QStringLiteral("/README.md"),
                           QStringLiteral("--overwrite"), QStringLiteral("--keep-missing")} +
               on);
    // Status 1 and not 2: the command line is correct, it is the content of the file that cannot
    // be used.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("nessuna modifica"))) << r.err.toStdString();
}

// Goes from the archers' register to the sign-up sheet and then to the exported ranking. The
// register comes first so that the cards of the sign-up sheet can be found in it.
TEST_F(CliTest, TheSignUpSheetIsImportedAndTheRankingExported) {
    addCompetition(1, QDate(2026, 5, 10), QStringLiteral("Gara"), 1, 10, 100, 0);
    const QString samples = QStringLiteral(TRIVOLA_SAMPLES);
    database.connection().close();
    const QStringList on{QStringLiteral("--database"), database.path(),
                         QStringLiteral("--competition"), QStringLiteral("1")};
    // the archers first, from the federation's register
    Outcome r = runCli({QStringLiteral("update-archers"), samples + QStringLiteral("/arcieri.xls"),
                        QStringLiteral("--overwrite"), QStringLiteral("--keep-missing"),
                        QStringLiteral("--database"), database.path()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = runCli(QStringList{QStringLiteral("import-entrants"),
                           samples + QStringLiteral("/iscritti_12col.xlsx")} +
               on);
    EXPECT_EQ(r.status, 1);  // twelve columns: the question needs its option
    // The same sheet with its question answered by --accept-extra-columns. The refusal just before
    // left nothing that hinders this second run.
    r = runCli(QStringList{QStringLiteral("import-entrants"),
                           samples + QStringLiteral("/iscritti_12col.xlsx"),
                           QStringLiteral("--accept-extra-columns"),
                           QStringLiteral("--others-waiting")} +
               on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out).value(0), QStringLiteral("report"));
    r = runCli(QStringList{QStringLiteral("entrants")} + on);
    // The header is one of these lines, so at least 30 entrants must have come in. The exact
    // number is left open.
    EXPECT_GT(lines(r.out).size(), 30);

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("classifica.xls"));
    r = runCli(QStringList{QStringLiteral("export-ranking"), out} + on);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // No scores were entered in this test, and the export still succeeds. Only the presence of the
    // file is checked, not its content.
    EXPECT_TRUE(QFile::exists(out));
}

}  // namespace
