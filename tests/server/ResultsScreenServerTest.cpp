/*
 * Keeps one standings object open on a first connection while trivola-cli, a separate process,
 * saves scores from a file through the server. Refreshing the object before and after that run
 * shows when it reports a change and how the rows are then ordered. The seed rows must be
 * committed first, because the command works on its own connection.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "scoring/Standings.h"
#include "support/CliProcess.h"
#include "support/ServerDatabase.h"

namespace {

// The results screen on one PC, the scores typed on another: trivola-cli saves them through the
// club's server, and the screen shows them at its next poll.
TEST(ServerResultsScreen, ScoresSavedByAnotherProgramShowAfterAPoll) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection screen;
    database.configure(screen);
    {
        db::Transaction tr(screen, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, "
                                     "GA_NUMPIAZZ, GA_POSTI, GA_TERMINATA, GA_USAFRECCE, "
                                     "GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, '2026-05-10', "
                                     "'Gara', 1, 10, 60, 0, 0, 0, 0)"))
            .exec();
        for (int card : {1001, 1002}) {
            db::Query(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                         "AR_CS, AR_INSERT) values (%1, 'A%1', 'M', 0, 1)")
                              .arg(card))
                .exec();
            // Both entrants get the same class and category, and the test expects them in one
            // group.
            db::Query(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                         "IS_INATTESA, IS_ASSENTE, IS_CLASSE, IS_CATEG, "
                                         "IS_CONFERMATO, IS_PAGATO, IS_CAPOSQ, IS_PIAZZOLA) "
                                         "values (%1, 1, %1, 0, 0, 'SEM', 'AS', 1, 0, 0, 1)")
                              .arg(card))
                .exec();
        }
        tr.commit();
    }
    scoring::Standings standings(screen, 1);
    // The first refresh has everything to read and returns true; the one below, with nothing saved
    // in between, returns false.
    ASSERT_TRUE(standings.refresh());
    ASSERT_EQ(standings.groups().size(), 1);
    EXPECT_EQ(standings.groups()[0].rows[0].position, 0);  // nothing typed yet
    EXPECT_FALSE(standings.refresh());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("punti.tsv"));
    {
        // The inner scope closes the file, so its content is on disk before the command reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first column is the card and the second the points, as the checks on the rows below
        // show.
        f.write("1001\t80\t4\t1\n1002\t95\t6\t2\n");
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("TRIVOLA_DATABASE"), database.connectionString());
    env.insert(QStringLiteral("ISC_USER"), database.user());
    env.insert(QStringLiteral("ISC_PASSWORD"), database.password());
    const cliprocess::Outcome r = cliprocess::run(
        {QStringLiteral("scores"), QStringLiteral("--competition"), QStringLiteral("1"), file},
        env);
    // Without saved scores the checks that follow would mean nothing, so a failed run ends the
    // test.
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    ASSERT_TRUE(standings.refresh());
    const QVector<scoring::StandingsRow>& rows = standings.groups()[0].rows;
    ASSERT_EQ(rows.size(), 2);
    // 1002 leads with 95 points against 80, although its card is higher and it was inserted last:
    // the order comes from the scores.
    EXPECT_EQ(rows[0].card, 1002);
    EXPECT_EQ(rows[0].position, 1);
    EXPECT_EQ(rows[0].points, 95);
    EXPECT_EQ(rows[1].card, 1001);
    EXPECT_EQ(rows[1].position, 2);
    EXPECT_EQ(standings.title(), QStringLiteral("Classifica provvisoria"));
    // Three refreshes were made, but the one that found no change is not counted as a reading.
    EXPECT_EQ(standings.readings(), 2);
}

}  // namespace
