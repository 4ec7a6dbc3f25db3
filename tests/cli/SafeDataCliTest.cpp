/*
 * Runs the command line on temporary databases and checks what it tells the user when data is
 * upgraded, copied or out of date. Table output is expected on standard output and notices or
 * refusals on standard error, so the two streams are checked apart. Each test prepares rows
 * through its own connection and closes it before starting the program. After a direct query or
 * update the connection is in use again and has to be closed once more before the next run.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/SchemaUpgrade.h"
#include "scoring/RankingState.h"
#include "support/CliProcess.h"
#include "support/FirstSchemaDatabase.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// The list is taken by value, so appending the database option changes only this copy and a caller
// can pass the same list again, as the stale ranking test does.
CliOutcome cli(const QString& database, QStringList args) {
    return runCliProcess(args << QStringLiteral("--database") << database);
}

}  // namespace

// A database of the first release opened by the command line: upgraded, said on standard error,
// and its version printed by check.
TEST(SafeDataCli, AnOldDatabaseIsUpgradedAndCheckPrintsTheVersion) {
    FirstSchemaDatabase old;
    old.connection.close();
    const CliOutcome r = cli(old.path, {QStringLiteral("check")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The starting version is plain text in the message and only %1 is replaced, so the expected
    // sentence follows core::SchemaVersion when the schema moves on.
    EXPECT_TRUE(r.err.contains(
        QString::fromUtf8("Il database è stato aggiornato dalla versione 1 alla versione %1.")
            .arg(core::SchemaVersion)))
        << r.err.toStdString();
    // The line breaks on both sides make this match a whole line: a version 1 would not be found
    // inside "version 12", nor the word at the end of another row.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nversione\t%1\n").arg(core::SchemaVersion))) << r.out.toStdString();
    // the copy taken before the upgrade is there, and named
    const QStringList copies = QDir(old.dir.filePath(QStringLiteral("Backup")))
                                   .entryList({QStringLiteral("*.fbk")}, QDir::Files);
    // An assertion that stops the test, since copies[0] is read below and an empty list has no
    // first element.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Copia di sicurezza presa prima dell'aggiornamento: ")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(copies[0])) << r.err.toStdString();
    // the second time there is nothing to say
    const CliOutcome again = cli(old.path, {QStringLiteral("check")});
    // An empty standard error on the second run shows that the upgrade was kept in the file and is
    // not repeated or announced again.
    EXPECT_EQ(again.err, QString());
}

TEST(SafeDataCli, CopyCompetitionPrintsTheNewOne) {
    TestDatabase database;
    // The id is drawn from the generator rather than written as 1, which moves the generator on.
    // The test counts on this row being 1 and on the copy being 2.
    execSql(
        database.connection(),
        QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_NUMPIAZZ, GA_POSTI, "
                       "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (gen_id(GEN_GARE_ID, "
                       "1), 'Trofeo', '2025-09-20', 20, 120, 0, 0, 0)"));
    // Paid 1, confirmed 1, role 2, butt 3 and 250 points: each column that the copy is expected to
    // reset starts with a value that differs from its reset one.
    execSql(database.connection(),
            QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, "
                           "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_PIAZZOLA, IS_PUNTI) values "
                           "(gen_id(GEN_ISCRITTI_ID, 1), 1, 7, 1, 1, 0, 2, 3, 250)"));
    database.connection().close();
    CliOutcome r = cli(database.path(),
                       {QStringLiteral("copy-competition"), QStringLiteral("--competition=1"),
                        QStringLiteral("--description"), QString::fromUtf8("Trofeo dell'anno dopo"),
                        QStringLiteral("--date=2026-09-19"), QStringLiteral("--entrants")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The row gives the new competition's id, 2, then no reservations, as none were stored, and
    // the one entrant.
    EXPECT_EQ(r.out, QStringLiteral("competition\treservations\tentrants\n2\t0\t1\n"));
    // The first three columns are added up: 1 + 1 + 2 = 4 on the original, 0 on the copy. Butt -1
    // means none. The coalesce is needed because in SQL a null joined to text makes the whole text
    // null; a cleared score shows as -9, which gives "0 -1 -9".
    EXPECT_EQ(storedValue(database.connection(),
                          QStringLiteral("select (IS_CONFERMATO + IS_PAGATO + IS_CAPOSQ) || ' ' || "
                                         "IS_PIAZZOLA || ' ' || coalesce(IS_PUNTI, -9) from "
                                         "ISCRITTI where IS_IDGARA = 2")),
              QStringLiteral("0 -1 -9"));
    // The query above used the connection again, so it is closed a second time before the next
    // run.
    database.connection().close();
    r = cli(database.path(),
            {QStringLiteral("copy-competition"), QStringLiteral("--competition=5"),
             QStringLiteral("--description=X"), QStringLiteral("--date=2026-09-19")});
    EXPECT_EQ(r.status, 1);
    // The message is compared whole, trimmed only of the line end, so nothing else may be written
    // to standard error.
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("La gara 5 non esiste."));
}

// The ranking printed or exported after scores changed says so on standard error, and is still
// written: the user may want it as it is.
TEST(SafeDataCli, AStaleRankingIsSaidOnStandardError) {
    TestDatabase database;
    QTemporaryDir dir;
    execSql(database.connection(),
            QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_NUMPIAZZ, GA_POSTI, "
                           "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, 'Trofeo', "
                           "'2025-09-20', 20, 120, 0, 0, 0)"));
    execSql(
        database.connection(),
        QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, IS_CATEG, "
                       "IS_PAGATO, IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_PUNTI, IS_SPOT, "
                       "IS_SUPER, IS_CLASSIF) values (1, 1, 7, 'SEM', 'AS', 1, 1, 0, 0, 250, 1, "
                       "1, 1)"));
    // The ranking is marked as prepared after the entry and its score are stored. The first run
    // expects this order to count as current; the score written later is what makes it stale.
    execSql(database.connection(),
            QStringLiteral("insert into CLASSIFICHE (CF_GARA, CF_PREPARATA) values (1, "
                           "gen_id(GEN_CLASSIFICA, 1))"));
    const QStringList print{QStringLiteral("print"), QStringLiteral("classifica"),
                            QStringLiteral("--competition=1"), QStringLiteral("--out"),
                            dir.filePath(QStringLiteral("c.pdf"))};
    database.connection().close();
    CliOutcome r = cli(database.path(), print);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The text comes from the same function as the program's own constant wording, so a change of
    // phrase does not break this check.
    EXPECT_FALSE(r.err.contains(scoring::staleRankingText())) << "the ranking is current";

    // The score goes from 250 to 251 and no ranking is prepared afterwards. With a single entry
    // stored, the update needs no condition.
    execSql(database.connection(), QStringLiteral("update ISCRITTI set IS_PUNTI = 251"));
    database.connection().close();
    r = cli(database.path(), print);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(scoring::staleRankingText())) << r.err.toStdString();
    // Here the output path is a plain argument, while print takes it after --out.
    r = cli(database.path(), {QStringLiteral("export-ranking"), QStringLiteral("--competition=1"),
                              dir.filePath(QStringLiteral("c.xls"))});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(scoring::staleRankingText())) << r.err.toStdString();
}
