#include <gtest/gtest.h>

#include "competition/RandomSource.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "scoring/ButtBoard.h"
#include "support/ScriptedPrompter.h"
#include "support/ServerDatabase.h"

namespace {

void exec(db::Connection& connection, const QString& sql) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query(tr, sql).exec();
    tr.commit();
}

// Two PCs on one server: this one shows the board, the other moves archers in its own windows.
// The board shows the other's work when it is read again, and never writes a move made on what
// it showed before over it.
TEST(ServerButtBoard, ShowsTheOtherPCsMovesAndRefusesAMoveOnAnOldView) {
    if (!ServerDatabase::available()) GTEST_SKIP() << ServerDatabase::unavailableReason();
    ServerDatabase database;
    db::Connection other;
    database.configure(other);
    exec(other, QStringLiteral("insert into GARE (GA_ID, GA_DATA, GA_DESCRI, GA_TIPO, "
                               "GA_NUMPIAZZ, GA_POSTI, GA_NUMMAX, GA_NUMMIN, GA_TERMINATA, "
                               "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1, "
                               "'2026-05-10', 'Gara', 1, 3, 60, 4, 1, 0, 0, 0, 0)"));
    for (int card = 1001; card <= 1003; ++card) {
        exec(other, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, "
                                   "AR_INSERT) values (%1, 'A%1', 'M', 0, 1)")
                        .arg(card));
        exec(other, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                   "IS_INATTESA, IS_ASSENTE, IS_CLASSE, IS_CATEG, IS_CONFERMATO, "
                                   "IS_PAGATO, IS_CAPOSQ, IS_PIAZZOLA) values (%1, 1, %1, 0, 0, "
                                   "'SEM', 'AS', 1, 0, 0, 1)")
                        .arg(card));
    }

    qputenv("ISC_USER", database.user().toUtf8());
    qputenv("ISC_PASSWORD", database.password().toUtf8());
    TData data(database.connectionString());
    data.DataModuleCreate();
    ScriptedPrompter user;
    competition::SeededRandom random(3);
    scoring::ButtBoard board(data, user, random);
    board.open(1);
    EXPECT_EQ(board.buttOf(1002), 1);

    exec(other, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 3 where IS_TESSERA = 1002"));
    board.refresh();
    EXPECT_EQ(board.buttOf(1002), 3);

    exec(other, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 2 where IS_TESSERA = 1001"));
    user.expectShowStartingWith(QStringLiteral("La piazzola 1 è stata cambiata"),
                                QStringLiteral("Tabellone piazzole"));
    EXPECT_FALSE(board.moveEntrant(1001, 3));
    EXPECT_EQ(board.buttOf(1001), 2);  // read again: the other's move shows, and it stays

    ASSERT_TRUE(board.moveEntrant(1003, 2));  // on what is current, a move goes through
    db::Transaction tr(other, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select IS_TESSERA, IS_PIAZZOLA from ISCRITTI order by 1"));
    QList<qint64> butts;
    for (q.open(); !q.eof(); q.next()) butts << q.value(1).toLongLong();
    EXPECT_EQ(butts, (QList<qint64>{2, 3, 2}));
}

}  // namespace
