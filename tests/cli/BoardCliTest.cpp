/*
 * Runs the move and swap commands on a small board and checks the exit status, the printed rows,
 * the error text and where the five cards stand afterwards. The fixture writes one competition of
 * three butts and closes its connection, because the program must be able to open the same
 * database file. Each test then alternates run(), which starts the command, with butts(), which
 * reads the board back and closes the connection again for the next command.
 */
#include <gtest/gtest.h>

#include "support/CliProcess.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// `trivola-cli move` and `swap`: the butt board's rules, its questions answered by options,
// nothing written when the archer is no longer where the command says.
namespace {

class BoardCli : public ::testing::Test {
  protected:
    BoardCli() {
        execSql(database.connection(),
                QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, "
                               "GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, GA_USA_SPEC_1, "
                               "GA_USA_SPEC_2) values (1, 'Gara', 100, 3, 4, 1, 0, 0, 0)"));
        // card, head, butt, role, waiting: 1 heads 2 (and 5, waiting), 3 captains butt 2
        for (const auto& [card, head, butt, role, waiting] : {std::tuple{1, 0, 1, 0, 0},
                                                              {2, 1, 1, 0, 0},
                                                              {3, 0, 2, 2, 0},
                                                              {4, 0, 2, 0, 0},
                                                              {5, 1, 1, 0, 1}}) {
            execSql(database.connection(),
                    QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, "
                                   "AR_INSERT) values (:T, 'ARCIERE', 'M', 0, 1)"),
                    {card});
            // The card serves as the row's id too. A head of 0 is stored as null, meaning no head.
            // A waiting entrant is stored unconfirmed with priority 1, the others confirmed with
            // no priority, so card 5 is the only one off the board while still having a butt
            // number.
            execSql(database.connection(),
                    QStringLiteral("insert into ISCRITTI (IS_ID, IS_ORD, IS_IDGARA, IS_TESSERA, "
                                   "IS_CLASSE, IS_CATEG, IS_AGGREGATO, IS_PIAZZOLA, IS_PAGATO, "
                                   "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_ASSENTE, "
                                   "IS_PRIORITA) values (:I, 0, 1, :T, 'SEM', 'AS', :H, :P, 0, "
                                   ":C, :W, :R, 0, :PR)"),
                    {card, card, head == 0 ? QVariant() : QVariant(head), butt, waiting ? 0 : 1,
                     waiting, role, waiting ? QVariant(1) : QVariant()});
        }
        database.connection().close();
    }
    CliOutcome run(const QString& command, const QStringList& options) {
        return cliprocess::run(QStringList{command, QStringLiteral("--database"), database.path(),
                                           QStringLiteral("--competition"), QStringLiteral("1")} +
                               options);
    }
    // Gives the butts as one string in card order: "1 1 2 2 1" at the start means cards 1, 2 and 5
    // on butt 1, cards 3 and 4 on butt 2. There is no filter by competition because the fixture
    // stores only one. The transaction ends before the connection is closed, and the closing lets
    // the next command open the file.
    QString butts() {  // cards 1 to 5
        db::Transaction tr(database.connection(), db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("select IS_PIAZZOLA from ISCRITTI order by IS_TESSERA"));
        QStringList b;
        for (q.open(); !q.eof(); q.next()) b << q.value(0).toString();
        tr.commit();
        database.connection().close();
        return b.join(u' ');
    }
    TestDatabase database;
};

TEST_F(BoardCli, MoveTakesTheGroupAlongAsAskedAndPrintsEveryRowMoved) {
    // the head's question unanswered: nothing is decided for the user
    CliOutcome r = run(QStringLiteral("move"),
                       {QStringLiteral("--card"), QStringLiteral("1"), QStringLiteral("--from"),
                        QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("3")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("spostare anche gli iscritti accoppiati?")))
        << r.err.toStdString();
    // The same string as at the start: the unanswered question left even card 1 where it was, not
    // only its followers.
    EXPECT_EQ(butts(), QStringLiteral("1 1 2 2 1"));

    r = run(QStringLiteral("move"),
            {QStringLiteral("--card"), QStringLiteral("1"), QStringLiteral("--from"),
             QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("3"),
             QStringLiteral("--group"), QStringLiteral("yes")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(butts(), QStringLiteral("3 3 2 2 3"));  // the waiting follower too
    QStringList out = cliprocess::lines(r.out);
    // Sorts the rows but keeps the header first, so the test does not depend on the order in which
    // the group's rows are printed.
    std::sort(out.begin() + 1, out.end());
    EXPECT_EQ(out, (QStringList{QStringLiteral("card\tfrom\tto"), QStringLiteral("1\t1\t3"),
                                QStringLiteral("2\t1\t3"), QStringLiteral("5\t1\t3")}));
}

// The cases share one database, which works because each refusal must leave the board at "1 1 2 2
// 1". The accepted move at the end starts from that same board.
TEST_F(BoardCli, MoveRefusesWhatIsNoLongerAsTheCommandSaysAndAsksForRolesAndFarButts) {
    struct Case {
        const char* name;
        QStringList options;
        const char* said;
    };
    // Card 4 stands on butt 2, not 1. Card 5 does have butt 1 but is waiting, so it cannot be
    // moved by itself, though it follows its head in the test above. Card 3 captains butt 2 and
    // the question about roles is answered no. Butt 211 is past the competition's 3, which raises
    // a question that no option answers here.
    const Case cases[] = {
        {"NotOnFromAnyMore",
         {QStringLiteral("--card"), QStringLiteral("4"), QStringLiteral("--from"),
          QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("3")},
         "La tessera 4 non è più sulla piazzola 1 (ora è sulla 2): nulla è stato spostato."},
        {"NotOnTheBoard",
         {QStringLiteral("--card"), QStringLiteral("5"), QStringLiteral("--from"),
          QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("3")},
         "La tessera 5 non è tra gli iscritti della gara con una piazzola"},
        {"CaptainLeavingHisButt",
         {QStringLiteral("--card"), QStringLiteral("3"), QStringLiteral("--from"),
          QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("3"),
          QStringLiteral("--roles"), QStringLiteral("no")},
         ""},
        {"ButtBeyondTheCompetitions",
         {QStringLiteral("--card"), QStringLiteral("4"), QStringLiteral("--from"),
          QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("211")},
         "La gara ha 3 piazzole: spostare comunque"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliOutcome r = run(QStringLiteral("move"), c.options);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        EXPECT_EQ(butts(), QStringLiteral("1 1 2 2 1"));
    }
    const CliOutcome r =
        run(QStringLiteral("move"),
            {QStringLiteral("--card"), QStringLiteral("3"), QStringLiteral("--from"),
             QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("3"),
             QStringLiteral("--roles"), QStringLiteral("yes")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Only the third number changes: the captain goes to butt 3 alone and card 4 stays on butt 2,
    // since it has no head to follow.
    EXPECT_EQ(butts(), QStringLiteral("1 1 3 2 1"));
}

TEST_F(BoardCli, SwapMovesEveryEntrantOfBothButtsWaitingOnesToo) {
    const CliOutcome r =
        run(QStringLiteral("swap"), {QStringLiteral("--butt"), QStringLiteral("1"),
                                     QStringLiteral("--with"), QStringLiteral("2")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Every 1 has become 2 and every 2 has become 1. Card 5 is waiting and still changes butt with
    // the rest.
    EXPECT_EQ(butts(), QStringLiteral("2 2 1 1 2"));
    EXPECT_EQ(cliprocess::lines(r.out).size(), 6);  // the header and five rows
}

}  // namespace
