/*
 * Checks that receipt numbers stay consecutive when two PCs issue receipts together. One test
 * races pairs of command-line processes until each company has its receipt, then looks at the
 * stored receipts as a whole. The other fixes the timing: a transaction holds a number uncommitted
 * while this process issues a receipt on another connection, and a thread ends that transaction a
 * moment later. Both begin with fillCompetition(), whose unpaid entrants are the ones the receipts
 * list and mark as paid.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <thread>

#include "core/Data.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "reports/Receipts.h"
#include "support/ScriptedPrompter.h"
#include "support/ServerDatabase.h"

namespace {

constexpr int kCompanies = 16;

void exec(db::Connection& connection, const QString& sql) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query(tr, sql).exec();
    tr.commit();
}

// A competition with a fee of 10,00 and kCompanies companies C01… of two unpaid entrants each.
void fillCompetition(db::Connection& c) {
    exec(c, QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, GA_NUMPIAZZ, "
                           "GA_POSTI, GA_NUMMAX, GA_NUMMIN, GA_TERMINATA, GA_USAFRECCE, "
                           "GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, '2026-05-10', 'Gara', 1, 10, "
                           "100, 6, 1, 0, 0, 0, 0)"));
    exec(c, QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA) values "
                           "(1, 1, 'SEM', 10)"));
    db::Transaction tr(c, db::TxMode::ReadCommitted);
    // Cards are company * 10 and the one after it: C01 has 10 and 11, C16 has 160 and 161.
    for (int company = 1; company <= kCompanies; ++company)
        for (int card = company * 10; card < company * 10 + 2; ++card) {
            db::Query(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                         "AR_COMPAGNIA, AR_CS, AR_INSERT) values (%1, 'A%1', 'M', "
                                         "'C%2', 0, 1)")
                              .arg(card)
                              .arg(company, 2, 10, QLatin1Char('0')))
                .exec();
            db::Query(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                         "IS_INATTESA, IS_ASSENTE, IS_CLASSE, IS_CATEG, "
                                         "IS_CONFERMATO, IS_PAGATO, IS_CAPOSQ, IS_PIAZZOLA) values "
                                         "(%1, 1, %1, 0, 0, 'SEM', 'AS', 1, 0, 0, -1)")
                              .arg(card))
                .exec();
        }
    tr.commit();
}

// Has to pad as fillCompetition() does, C07 for 7, or the codes asked for would match no entrant.
QString company(int n) {
    return QStringLiteral("C%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The receipts as saved: number -> company.
QMap<qint64, QString> receipts(db::Connection& c) {
    db::Transaction tr(c, db::TxMode::ReadCommitted);
    db::Query q(tr,
                QStringLiteral("select RI_NUMERO, RI_COMPAGNIA from RICEVUTE where RI_GARA = 1"));
    // A number given twice would collapse into one key, and the size check after the rounds would
    // come out short.
    QMap<qint64, QString> out;
    for (q.open(); !q.eof(); q.next()) out.insert(q.value(0).toLongLong(), q.value(1).toString());
    return out;
}

// Each receipt lists exactly its company's two entrants.
void expectEntriesOnTheirReceipts(db::Connection& c) {
    db::Transaction tr(c, db::TxMode::ReadCommitted);
    // An entrant without a receipt drops out of this join and is not counted; the count per
    // receipt below covers that side.
    db::Query q(tr, QStringLiteral("select count(*) from ISCRITTI I join RICEVUTE R on "
                                   "R.RI_GARA = 1 and R.RI_NUMERO = I.IS_RICEVUTA join ARCIERI A "
                                   "on A.AR_TESSERA = I.IS_TESSERA where A.AR_COMPAGNIA <> "
                                   "R.RI_COMPAGNIA or I.IS_PAGATO <> 1"));
    EXPECT_EQ(q.scalar().toLongLong(), 0);
    // Counts the receipts that are empty, half filled or hold somebody else's entrants too. With
    // 16 receipts of two, all 32 entrants are accounted for.
    db::Query per(tr, QStringLiteral("select count(*) from RICEVUTE R where (select count(*) from "
                                     "ISCRITTI I where I.IS_IDGARA = 1 and I.IS_RICEVUTA = "
                                     "R.RI_NUMERO) <> 2"));
    EXPECT_EQ(per.scalar().toLongLong(), 0);
}

// Two PCs print receipts at the same moment, round after round: sometimes for two companies,
// sometimes for the same one. Every company gets one receipt, numbered 1, 2, 3… with no number
// missing or given twice, and the PC that found its company's entrants already listed says so.
TEST(ServerReceipts, TwoPCsPrintingAtOnceNumberWithoutGapsOrRepeats) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection other;
    database.configure(other);
    fillCompetition(other);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRIVOLA_DATABASE"), database.connectionString());
    env.insert(QStringLiteral("ISC_USER"), database.user());
    env.insert(QStringLiteral("ISC_PASSWORD"), database.password());
    QTemporaryDir out;

    int next = 1;  // the next company without a receipt
    for (int round = 0; next <= kCompanies; ++round) {
        SCOPED_TRACE(round);
        // every third round both PCs ask for the same company
        const bool same = round % 3 == 2 || next == kCompanies;
        // The rounds go C01 with C02, C03 with C04, then C05 twice, and so on. Round 9 asks for
        // C16 twice although it is not a third round, since next + 1 would be C17, which has no
        // entrants.
        const QString wanted[2] = {company(next), company(same ? next : next + 1)};
        next += same ? 1 : 2;
        QProcess pcs[2];
        for (int i = 0; i < 2; ++i) {
            pcs[i].setProcessEnvironment(env);
            // Both are started before either is waited for, so that they overlap. --mark-paid yes
            // settles beforehand what to do with the unpaid entrants, and each process writes a
            // PDF of its own.
            pcs[i].start(QStringLiteral(TRIVOLA_CLI),
                         {QStringLiteral("print"), QStringLiteral("ricevute"),
                          QStringLiteral("--competition"), QStringLiteral("1"),
                          QStringLiteral("--company"), wanted[i], QStringLiteral("--mark-paid"),
                          QStringLiteral("yes"), QStringLiteral("--out"),
                          out.filePath(QStringLiteral("r%1-%2.pdf").arg(round).arg(i))});
        }
        int printed = 0;
        for (QProcess& pc : pcs) {
            ASSERT_TRUE(pc.waitForFinished(120000));
            const QString err = QString::fromUtf8(pc.readAllStandardError());
            if (pc.exitCode() == 0) {
                ++printed;
            } else {
                // only the second PC asking for the same company finds nothing left, or finds
                // the entrants held by the first one at that moment
                EXPECT_TRUE(same) << err.toStdString();
                EXPECT_EQ(pc.exitCode(), 1) << err.toStdString();
                EXPECT_FALSE(err.isEmpty());
            }
        }
        EXPECT_EQ(printed, same ? 1 : 2);
    }
    const QMap<qint64, QString> issued = receipts(other);
    // Sixteen different numbers from 1 to 16 leave no room for a gap; sixteen different companies
    // among them then mean one receipt each.
    EXPECT_EQ(issued.size(), kCompanies);
    EXPECT_EQ(issued.firstKey(), 1);
    EXPECT_EQ(issued.lastKey(), kCompanies);
    QStringList companies = issued.values();
    companies.sort();
    companies.removeDuplicates();
    EXPECT_EQ(companies.size(), kCompanies);
    expectEntriesOnTheirReceipts(other);
}

// The number another PC has taken and not yet committed: this PC waits for it, and takes the
// next one when the other commits, the same one when the other gives up.
TEST(ServerReceipts, ANumberHeldByAnotherPCIsWaitedFor) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection other;
    database.configure(other);
    fillCompetition(other);
    // Set before TData is made, since nothing here hands it the credentials directly.
    qputenv("ISC_USER", database.user().toUtf8());
    qputenv("ISC_PASSWORD", database.password().toUtf8());
    TData data(database.connectionString());
    data.DataModuleCreate();
    ScriptedPrompter user;
    for (const bool commits : {true, false}) {
        SCOPED_TRACE(commits ? "the other commits" : "the other rolls back");
        // The next free number: 1 in the first pass, and 3 in the second, after C99 took 1 and C01
        // took 2.
        const qint64 held = receipts(other).size() + 1;
        // Stays open while the receipt is issued: its row occupies the number, yet other
        // transactions cannot see it. C99 is not one of the competition's companies, so the final
        // map tells it apart.
        db::Transaction holding(other, db::TxMode::ReadCommitted);
        db::Query(holding, QStringLiteral("insert into RICEVUTE (RI_GARA, RI_NUMERO, "
                                          "RI_COMPAGNIA, RI_DATA, RI_TOTALE) values (1, %1, "
                                          "'C99', CURRENT_TIMESTAMP, 0)")
                               .arg(held))
            .exec();
        // The 400 ms give issue() below time to reach the held number and wait. Until the join,
        // the connection other is used by this thread alone; issue() works through data.
        std::thread finishing([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            commits ? holding.commit() : holding.rollback();
        });
        const QString code = company(commits ? 1 : 2);
        // Queued before issue(), which asks it along the way; without the Yes the two unpaid
        // entrants would be left off the receipt.
        user.expectAsk(QString::fromUtf8("2 iscritti della compagnia %1 non risultano pagati. "
                                         "Segnarli come pagati ora e metterli nella ricevuta?\r"
                                         "(No: la ricevuta elenca solo chi ha già pagato.)")
                           .arg(code),
                       QStringLiteral("Ricevute"), ui::Button::Yes);
        const reports::Receipts::Issued issued = reports::Receipts(data, user).issue(1, code);
        // Joined before the next pass, which counts the receipts again and needs the holding
        // transaction finished.
        finishing.join();
        // After the commit 1 is taken, so C01 gets 2; after the rollback 3 is free again, so C02
        // gets 3.
        EXPECT_EQ(issued.first, commits ? held + 1 : held);
        EXPECT_EQ(issued.last, issued.first);
    }
    EXPECT_EQ(receipts(other), (QMap<qint64, QString>{{1, QStringLiteral("C99")},
                                                      {2, QStringLiteral("C01")},
                                                      {3, QStringLiteral("C02")}}));
}

}  // namespace
