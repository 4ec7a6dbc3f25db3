/*
 * Checks that two separate processes moving one archer together cannot both succeed. The test
 * fills a database through one connection, then in each round starts the command-line program
 * twice with the same starting butt and different destinations. Exit codes tell which move was
 * made, and a read through the test's connection confirms it. Each round starts from where the
 * previous one left the archer.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/ServerDatabase.h"

namespace {

// Commits at once, because the rows have to be visible to the processes, which read through
// connections of their own.
void exec(db::Connection& connection, const QString& sql) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query(tr, sql).exec();
    tr.commit();
}

// A new transaction for each call, so the read sees what the processes have committed up to now.
qint64 buttOf(db::Connection& connection, int card) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select IS_PIAZZOLA from ISCRITTI where IS_TESSERA = :T"));
    q.setParam(QStringLiteral("T"), card);
    return q.scalar().toLongLong();
}

// Two PCs drag the same archer to different butts in the same moment, over and over: exactly one
// of the two moves is made each time, the other is refused and writes nothing, and the database
// holds the move that was made.
TEST(ServerBoardCli, TwoMovesOfOneArcherAtOnceMakeExactlyOne) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection other;
    database.configure(other);
    exec(other, QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, "
                               "GA_NUMPIAZZ, GA_POSTI, GA_NUMMAX, GA_NUMMIN, GA_TERMINATA, "
                               "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, "
                               "'2026-05-10', 'Gara', 1, 3, 60, 6, 1, 0, 0, 0, 0)"));
    for (int card = 1001; card <= 1004; ++card) {
        exec(other, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, "
                                   "AR_INSERT) values (%1, 'A%1', 'M', 0, 1)")
                        .arg(card));
        // Cards 1001 to 1003 go to butts 1 to 3, and 1004 joins 1001 on butt 1.
        exec(other, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                   "IS_INATTESA, IS_ASSENTE, IS_CLASSE, IS_CATEG, IS_CONFERMATO, "
                                   "IS_PAGATO, IS_CAPOSQ, IS_PIAZZOLA) values (%1, 1, %1, 0, 0, "
                                   "'SEM', 'AS', 1, 0, 0, %2)")
                        .arg(card)
                        .arg(card - 1000 <= 3 ? card - 1000 : 1));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRIVOLA_DATABASE"), database.connectionString());
    env.insert(QStringLiteral("ISC_USER"), database.user());
    env.insert(QStringLiteral("ISC_PASSWORD"), database.password());

    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const qint64 from = buttOf(other, 1001);
        // The two butts other than the current one: from 1 they are 2 and 3, from 3 they are 1 and
        // 2. Both processes therefore ask for a real move, and madeTo tells which one won.
        const qint64 targets[2] = {from % 3 + 1, (from + 1) % 3 + 1};
        QProcess pcs[2];
        for (int i = 0; i < 2; ++i) {
            pcs[i].setProcessEnvironment(env);
            // start() does not wait for the program to end, so both run side by side; waiting in
            // this loop would make it two moves in a row.
            pcs[i].start(
                QStringLiteral(TRIVOLA_CLI),
                {QStringLiteral("move"), QStringLiteral("--competition"), QStringLiteral("1"),
                 QStringLiteral("--card"), QStringLiteral("1001"), QStringLiteral("--from"),
                 QString::number(from), QStringLiteral("--to"), QString::number(targets[i])});
        }
        int made = 0;
        qint64 madeTo = 0;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(pcs[i].waitForFinished(120000));
            const QString err = QString::fromUtf8(pcs[i].readAllStandardError());
            if (pcs[i].exitCode() == 0) {
                ++made;
                madeTo = targets[i];
            } else {
                EXPECT_EQ(pcs[i].exitCode(), 1) << err.toStdString();
                EXPECT_FALSE(err.isEmpty());  // the refusal says why
            }
        }
        // Stops on 0 or 2, since madeTo would then name no move or just the last one looked at.
        ASSERT_EQ(made, 1);
        EXPECT_EQ(buttOf(other, 1001), madeTo);
        for (int card = 1002; card <= 1004; ++card)  // nobody else moved
            EXPECT_EQ(buttOf(other, card), card - 1000 <= 3 ? card - 1000 : 1);
    }
}

}  // namespace
