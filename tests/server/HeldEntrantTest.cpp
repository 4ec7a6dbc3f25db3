/*
 * Seeds a competition with five entrants, then starts trivola-cli as a process of its own while an
 * open transaction on another connection holds one entrant's row. The exit status, the two lines
 * of error output and the flags left in the database are then compared with what a run that skips
 * one row should give. The hold has to begin before the process starts and last until it ends.
 */
#include <gtest/gtest.h>

#include <QMap>

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/CliProcess.h"
#include "support/ServerDatabase.h"

namespace {

// Leaves the commit to the caller, so that many inserts can share one transaction and a change can
// be kept pending on purpose.
void exec(db::Transaction& tr, const QString& sql) {
    db::Query(tr, sql).exec();
}

// card -> the flag as saved
QMap<int, int> saved(db::Connection& connection, const QString& flag) {
    QMap<int, int> m;
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    // A column name cannot be a bound parameter, so it goes into the text; the callers pass only
    // the fixed names of the table of cases below.
    db::Query q(tr, QStringLiteral("select IS_TESSERA, %1 from ISCRITTI order by 1").arg(flag));
    for (q.open(); !q.eof(); q.next()) m[q.value(0).toInt()] = q.value(1).toInt();
    tr.commit();
    return m;
}

// On competition day a second PC has an entrant's row open in a window (changed, not yet
// saved) while trivola-cli confirms or marks paid everybody: that row is skipped with its card
// and the reason, the others are done, and the exit status says the work is not all done.
TEST(ServerHeldEntrant, AllSkipsTheRowAnotherPcHoldsAndDoesTheRest) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection other;
    database.configure(other);
    {
        db::Transaction tr(other, db::TxMode::ReadCommitted);
        exec(tr, QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, "
                                "GA_NUMPIAZZ, GA_POSTI, GA_TERMINATA, GA_USAFRECCE, "
                                "GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, '2026-05-10', 'Gara', "
                                "1, 10, 60, 0, 0, 0, 0)"));
        for (int card = 1001; card <= 1005; ++card) {
            exec(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, "
                                    "AR_INSERT) values (%1, 'A%1', 'M', 0, 1)")
                         .arg(card));
            // Both flags start at 0, so a 1 read later can only come from the command.
            exec(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                    "IS_INATTESA, IS_ASSENTE, IS_CLASSE, IS_CATEG, IS_CONFERMATO, "
                                    "IS_PAGATO, IS_CAPOSQ, IS_PIAZZOLA) values (%1, 1, %1, 0, 0, "
                                    "'SEM', 'AS', 0, 0, 0, -1)")
                         .arg(card));
        }
        // The command reads through a connection of its own and sees only what is committed.
        tr.commit();
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("TRIVOLA_DATABASE"), database.connectionString());
    env.insert(QStringLiteral("ISC_USER"), database.user());
    env.insert(QStringLiteral("ISC_PASSWORD"), database.password());

    struct Case {
        const char* command;
        const char* flag;
    };
    // Both cases run on the same database; each checks a different column, so what the first one
    // set does not disturb the second.
    for (const Case c : {Case{"confirm", "IS_CONFERMATO"}, Case{"pay", "IS_PAGATO"}}) {
        SCOPED_TRACE(c.command);
        db::Transaction held(other, db::TxMode::ReadCommitted);
        // The uncommitted update is what holds the row. It touches the notes and not the flag
        // under test, so the flag expected for 1003 stays 0.
        exec(held, QStringLiteral("update ISCRITTI set IS_NOTE = 'in modifica' where "
                                  "IS_TESSERA = 1003"));
        // This returns only when the process has ended, so the row is held for the whole run.
        const cliprocess::Outcome r =
            cliprocess::run({QString::fromLatin1(c.command), QStringLiteral("--all"),
                             QStringLiteral("--competition"), QStringLiteral("1")},
                            env);
        held.rollback();
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        const QStringList said = cliprocess::lines(r.err);
        // Stops the test here on any other count, since the checks below index both lines.
        ASSERT_EQ(said.size(), 2) << r.err.toStdString();
        EXPECT_EQ(said[0], QString::fromUtf8("Saltata la tessera 1003: record in uso da un altro "
                                             "PC, riprovare più tardi"));
        // Five entrants with one held give 4 done and 1 skipped, and that one is also counted as
        // in use.
        EXPECT_TRUE(said[1].endsWith(
            QString::fromUtf8(": 4; saltati: 1, di cui 1 in uso da un altro PC (da ripetere)")))
            << said[1].toStdString();
        EXPECT_EQ(saved(other, QString::fromLatin1(c.flag)),
                  (QMap<int, int>{{1001, 1}, {1002, 1}, {1003, 0}, {1004, 1}, {1005, 1}}));
    }
}

}  // namespace
