/*
 * Checks when a saved ranking counts as current, stale or unknown, and how that verdict gates
 * printing and exporting. PreparedDay builds two competitions, ranks the first and commits, so a
 * test starts from a known current state. The tests then change ISCRITTI with plain SQL, without
 * going through the scoring code, and read the verdict back through state(), which opens a
 * transaction of its own and so sees committed work only. An expected dialog has to be announced
 * on the scripted user before the call that raises it.
 */
#include "scoring/Ranking.h"
#include "scoring/RankingState.h"
#include "scoring/ScoringFixture.h"

namespace {

using scoring::RankingState;

const QString kPlain = QStringLiteral("Trivola by QVN");
const QString kDone = QStringLiteral("Classifica generata con successo!");

// A competition of three scored entrants whose ranking has just been prepared and saved.
class PreparedDay : public CompetitionDay {
  public:
    // Cards 1 to 3 enter competition 1 with 101, 102 and 103 points; card 4 enters only
    // competition 2, whose ranking is not prepared. The SQL of the tests leans on this: a filter
    // on card 2 alone touches competition 1, and state(2) can be checked as Unknown.
    PreparedDay() {
        addCompetition(1, 4, 6, 3);
        addCompetition(2, 4, 6, 3);
        addArchers({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
        addEntries({{1}, {2}, {3}, {4, "SEM", "AS", 0, 0, 1, {}, -1, 0, 2}});
        for (qint64 card = 1; card <= 3; ++card) setScores(card, {100 + int(card), 10, 5});
        setScores(4, {90, 1, 1}, 2);
        user.expectShow(kDone, kPlain);
        EXPECT_TRUE(scoring::Ranking(trGara, user).PrepareRanking(1));
        trGara.commit();
    }
    RankingState state(qint64 competition = 1) {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        return scoring::rankingState(tr, competition);
    }
};

}  // namespace

// Every change the ranking depends on, saved by anyone, makes it stale; what it does not depend
// on leaves it current; preparing it again clears the mark.
TEST(RankingState, ChangesTheRankingDependsOnMakeItStale) {
    struct Case {
        const char* name;
        const char* sql;
        RankingState expected;
    } cases[] = {
        {"score changed", "update ISCRITTI set IS_PUNTI = 50 where IS_TESSERA = 2",
         RankingState::Stale},
        {"spots changed", "update ISCRITTI set IS_SPOT = 11 where IS_TESSERA = 2",
         RankingState::Stale},
        {"special score changed", "update ISCRITTI set IS_SPEC_1 = 3 where IS_TESSERA = 2",
         RankingState::Stale},
        {"marked absent", "update ISCRITTI set IS_ASSENTE = 1 where IS_TESSERA = 2",
         RankingState::Stale},
        {"confirmation taken back", "update ISCRITTI set IS_CONFERMATO = 0 where IS_TESSERA = 2",
         RankingState::Stale},
        {"class changed", "update ISCRITTI set IS_CLASSE = 'SEF' where IS_TESSERA = 2",
         RankingState::Stale},
        {"category changed", "update ISCRITTI set IS_CATEG = 'LB' where IS_TESSERA = 2",
         RankingState::Stale},
        {"entrant deleted", "delete from ISCRITTI where IS_TESSERA = 2", RankingState::Stale},
        {"entrant added",
         "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, IS_CONFERMATO, "
         "IS_INATTESA, IS_CAPOSQ) values (99, 1, 4, 0, 1, 0, 0)",
         RankingState::Stale},
        {"butt changed", "update ISCRITTI set IS_PIAZZOLA = 3 where IS_TESSERA = 2",
         RankingState::Current},
        {"paid and noted", "update ISCRITTI set IS_PAGATO = 1, IS_NOTE = 'ok' where IS_TESSERA = 2",
         RankingState::Current},
        {"same score saved again", "update ISCRITTI set IS_PUNTI = IS_PUNTI where IS_TESSERA = 2",
         RankingState::Current},
        {"another competition's score", "update ISCRITTI set IS_PUNTI = 1 where IS_IDGARA = 2",
         RankingState::Current},
    };
    // A fresh PreparedDay for each case keeps the changes from adding up: after a case that made
    // the ranking stale, a later one expecting Current would fail for the wrong reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedDay day;
        EXPECT_EQ(day.state(), RankingState::Current);
        EXPECT_EQ(day.state(2), RankingState::Unknown) << "never prepared";
        execSql(day.data.dbTrivola, QString::fromLatin1(c.sql));
        EXPECT_EQ(day.state(), c.expected);
    }
    // preparing the ranking again clears the mark
    PreparedDay day;
    execSql(day.data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_PUNTI = 50 where IS_TESSERA = 2"));
    // Two changes of different kinds are now pending, an update and a delete, and a single
    // preparation must clear both.
    execSql(day.data.dbTrivola, QStringLiteral("delete from ISCRITTI where IS_TESSERA = 3"));
    EXPECT_EQ(day.state(), RankingState::Stale);
    day.user.expectShow(kDone, kPlain);
    EXPECT_TRUE(scoring::Ranking(day.trGara, day.user).PrepareRanking(1));
    // The test commits nothing after this second preparation, yet state() reads in a separate
    // transaction, so the result must already be visible outside trGara.
    EXPECT_EQ(day.state(), RankingState::Current);
}

// Printing and exporting a stale ranking ask first; No stops, Yes goes on.
TEST(RankingState, AStaleRankingIsPrintedOrExportedOnlyWhenTheUserSaysSo) {
    PreparedDay day;
    const QString question = QStringLiteral("Stampare comunque la classifica?");
    // No expectAsk comes before this call: for a current ranking the function must return true
    // without a question.
    EXPECT_TRUE(scoring::goOnWithStaleRanking(day.trGara, 1, day.user, question)) << "not asked";
    execSql(day.data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_PUNTI = 1 where IS_TESSERA = 3"));
    const QString asked = scoring::staleRankingText() + QStringLiteral("\r\r") + question;
    day.user.expectAsk(asked, QStringLiteral("Classifica"), ui::Button::No);
    EXPECT_FALSE(scoring::goOnWithStaleRanking(day.trGara, 1, day.user, question));
    // The earlier No is not kept as an answer: the ranking is still stale, so the same question
    // comes again.
    day.user.expectAsk(asked, QStringLiteral("Classifica"), ui::Button::Yes);
    EXPECT_TRUE(scoring::goOnWithStaleRanking(day.trGara, 1, day.user, question));
}
