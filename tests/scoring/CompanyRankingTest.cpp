/*
 * Ranks shooting companies by the sum of their best N scores and checks the result from two sides.
 * Hand-made score lists go through CompanyRanking::rank(), and the outcome is compared both with a
 * literal order and with a second, deliberately simple calculation. A separate test checks what N
 * becomes when no setting is stored. The last test starts from database rows: it stores archers,
 * entries and scores, lets CompanyRanking::read() choose who counts, then changes N in the
 * competition's row and ranks again.
 */
#include <gtest/gtest.h>

#include <QMap>
#include <algorithm>

#include "scoring/CompanyRanking.h"
#include "scoring/ScoringFixture.h"

namespace {

using scoring::CompanyEntry;
using scoring::CompanyRanking;
using scoring::CompanyStanding;

// An archer's line of a case: company code, points, spots, super spots.
struct Shot {
    const char* company;
    qint64 points, spots, super;
};

struct Case {
    const char* name;
    // N, the number of scores summed for a company. It is also the number a company needs to count
    // as complete.
    int best;
    std::vector<Shot> shots;
    const char* expected;  // "code:position code:position ...", in ranking order
};

// Cards are numbered from 1 in list order, so two equal shots are still two archers. The code
// doubles as the company's name and is passed on untrimmed, which leaves blank codes for rank() to
// deal with.
QVector<CompanyEntry> entriesOf(const std::vector<Shot>& shots) {
    QVector<CompanyEntry> entries;
    qint64 card = 0;
    for (const Shot& s : shots) {
        ++card;
        entries << CompanyEntry{QString::fromLatin1(s.company),
                                QString::fromLatin1(s.company),
                                card,
                                QStringLiteral("ARCIERE %1").arg(card),
                                s.points,
                                s.spots,
                                s.super};
    }
    return entries;
}

// The same ranking worked out another way: every company's scores as one number each, the best
// ones summed by brute force, and a company's position as one more than the companies strictly
// better than it.
struct Expected {
    // Position starts at 1 and is shared by equals; the other three are sums over the best scores.
    qint64 position, points, spots, super;
    bool complete;
};
// Codes are trimmed before grouping and blank ones dropped, so an archer without a company adds to
// no sum. The result is keyed by code and says nothing about the order of equals; the literal
// string of the case covers that.
QMap<QString, Expected> independently(const std::vector<Shot>& shots, int best) {
    QMap<QString, QVector<Shot>> byCompany;
    for (const Shot& s : shots)
        if (!QString::fromLatin1(s.company).trimmed().isEmpty())
            byCompany[QString::fromLatin1(s.company).trimmed()] << s;
    QMap<QString, Expected> sums;
    for (auto it = byCompany.begin(); it != byCompany.end(); ++it) {
        QVector<Shot> all = it.value();
        std::sort(all.begin(), all.end(), [](const Shot& a, const Shot& b) {
            // Points weigh most, then spots, then super spots: 300, 5, 1 becomes 300,005,000,001.
            // The order holds while spots stay below 1000 and super spots below 1,000,000, so new
            // cases must keep to that.
            return a.points * 1'000'000'000 + a.spots * 1'000'000 + a.super >
                   b.points * 1'000'000'000 + b.spots * 1'000'000 + b.super;
        });
        // The position stays 0 until the sums of the other companies are known. Complete depends
        // on how many scores there are, not on their value.
        Expected e{0, 0, 0, 0, all.size() >= best};
        // The smaller of the two counts stops the sum at the last score of a company that has
        // fewer than N.
        for (int i = 0; i < std::min<qsizetype>(best, all.size()); ++i) {
            e.points += all[i].points;
            e.spots += all[i].spots;
            e.super += all[i].super;
        }
        sums.insert(it.key(), e);
    }
    // Completeness is compared first, so a full company beats a short one whatever the points:
    // with N at 3, BIG's 300 go before SMALL's 1000. Equal companies do not count as better than
    // one another, which leaves a gap after a tie: three at 1 are followed by 4.
    for (auto it = sums.begin(); it != sums.end(); ++it) {
        qint64 better = 0;
        for (const Expected& o : sums)
            if (std::make_tuple(o.complete, o.points, o.spots, o.super) >
                std::make_tuple(it->complete, it->points, it->spots, it->super))
                ++better;
        it->position = better + 1;
    }
    return sums;
}

// Writes the ranking as "A:1 B:2" in the order of the vector. The comparison by company in the
// test below looks values up by code and would not notice a wrong order.
QString positions(const QVector<CompanyStanding>& ranking) {
    QStringList out;
    for (const CompanyStanding& s : ranking)
        out << QStringLiteral("%1:%2").arg(s.company).arg(s.position);
    return out.join(u' ');
}

class CompanyRankingCases : public testing::TestWithParam<Case> {};

TEST_P(CompanyRankingCases, SumsTheBestScoresAndBreaksTiesBySpotsThenSuperSpots) {
    const Case& c = GetParam();
    const QVector<CompanyStanding> ranking = CompanyRanking::rank(entriesOf(c.shots), c.best);
    // This pins the order, including that of companies sharing a position; the loop below checks
    // the numbers behind it.
    EXPECT_EQ(positions(ranking).toStdString(), c.expected);
    const QMap<QString, Expected> expected = independently(c.shots, c.best);
    ASSERT_EQ(ranking.size(), expected.size());
    for (const CompanyStanding& s : ranking) {
        SCOPED_TRACE(s.company.toStdString());
        const Expected e = expected.value(s.company);
        EXPECT_EQ(s.position, e.position);
        EXPECT_EQ(s.points, e.points);
        EXPECT_EQ(s.spots, e.spots);
        EXPECT_EQ(s.super, e.super);
        EXPECT_EQ(s.complete, e.complete);
        // Holds exactly when no more than N scores are listed as counted; a company with fewer
        // passes too.
        EXPECT_EQ(s.counted.size(), std::min<qsizetype>(c.best, s.counted.size()));
    }
}

// Worked sums: in BestThreeOfFive A has 300+290+280 = 870 against B's 865. In
// EqualPointsBrokenBySpots both have 900, with 16 spots for B and 15 for A. In
// FullyEqualShareThePosition A, B and C all reach 200/2/2. In
// AmongEqualPointsTheBetterSpotsAreTheBest A's best two are those with 9 and 7 spots, equal to B's
// 8+8. The case name becomes part of the test's name, so googletest needs it unique and without
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyRankingCases,
    testing::Values(Case{"BestThreeOfFive",
                         3,
                         {{"A", 300, 5, 1},
                          {"A", 100, 0, 0},
                          {"A", 280, 4, 0},
                          {"A", 290, 3, 2},
                          {"A", 50, 0, 0},
                          {"B", 295, 5, 1},
                          {"B", 290, 5, 1},
                          {"B", 280, 5, 1}},
                         "A:1 B:2"},
                    Case{"EqualPointsBrokenBySpots",
                         3,
                         {{"A", 300, 5, 9},
                          {"A", 300, 5, 9},
                          {"A", 300, 5, 9},
                          {"B", 300, 6, 0},
                          {"B", 300, 5, 0},
                          {"B", 300, 5, 0}},
                         "B:1 A:2"},
                    Case{"EqualPointsAndSpotsBrokenBySuperSpots",
                         2,
                         {{"A", 300, 5, 1}, {"A", 300, 5, 1}, {"B", 290, 5, 1}, {"B", 310, 5, 2}},
                         "B:1 A:2"},
                    Case{"FullyEqualShareThePosition",
                         2,
                         {{"C", 100, 1, 1},
                          {"C", 100, 1, 1},
                          {"A", 150, 2, 1},
                          {"A", 50, 0, 1},
                          {"B", 100, 1, 1},
                          {"B", 100, 1, 1},
                          {"D", 10, 0, 0},
                          {"D", 10, 0, 0}},
                         "A:1 B:1 C:1 D:4"},
                    Case{"FewerThanNGoAfterTheCompaniesWithN",
                         3,
                         {{"SMALL", 500, 20, 10},
                          {"SMALL", 500, 20, 10},
                          {"BIG", 100, 0, 0},
                          {"BIG", 100, 0, 0},
                          {"BIG", 100, 0, 0},
                          {"ONE", 600, 30, 10}},
                         "BIG:1 SMALL:2 ONE:3"},
                    Case{"OneScoreCounted",
                         1,
                         {{"SMALL", 500, 20, 10},
                          {"SMALL", 500, 20, 10},
                          {"BIG", 100, 0, 0},
                          {"BIG", 100, 0, 0},
                          {"BIG", 100, 0, 0},
                          {"ONE", 600, 30, 10}},
                         "ONE:1 SMALL:2 BIG:3"},
                    Case{"AmongEqualPointsTheBetterSpotsAreTheBest",
                         2,
                         {{"A", 300, 1, 0},
                          {"A", 300, 9, 0},
                          {"A", 300, 7, 0},
                          {"B", 300, 8, 0},
                          {"B", 300, 8, 0}},
                         "A:1 B:1"},
                    Case{"ArchersWithoutACompanyCountForNone",
                         1,
                         {{"", 900, 9, 9}, {" ", 800, 9, 9}, {"A", 10, 0, 0}},
                         "A:1"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A null setting falls back to 3, while 1 and 5 pass through unchanged.
TEST(CompanyRankingBest, AnEmptySettingSumsThreeAndAStoredOneIsKept) {
    EXPECT_EQ(CompanyRanking::bestOf(QVariant()), 3);
    EXPECT_EQ(CompanyRanking::bestOf(qint64(5)), 5);
    EXPECT_EQ(CompanyRanking::bestOf(qint64(1)), 1);
}

// Who counts is whom the individual ranking ranks, the company is the archer's, its name the
// register's; N is the competition's.
class CompanyRankingRead : public ScoringFixture {};

// Five archers of AAA are entered and four of them must drop out, one reason apiece, while card 8
// has scores but no company.
TEST_F(CompanyRankingRead, CountsWhomTheRankingRanksUnderTheArchersCompany) {
    addCompetition(1, 4, 20, 3);
    execSql(data.dbTrivola,
            QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values ('AAA', "
                           "'Arcieri di Arezzo')"));
    addArchers({{1, QStringLiteral("AAA")},
                {2, QStringLiteral("AAA")},
                {3, QStringLiteral("AAA")},
                {4, QStringLiteral("AAA")},
                {5, QStringLiteral("AAA")},
                {6, QStringLiteral("BBB")},
                {7, QStringLiteral("BBB")},
                {8, {}}});
    addEntries({{1},
                {2, "SEM", "AS", /*waiting*/ 1},
                {3, "SEM", "AS", 0, /*absent*/ 1},
                {4, "SEM", "AS", 0, 0, /*confirmed*/ 0},
                {5, "XXX"},  // a class the registers no longer hold
                {6},
                {7, "SEF"},
                {8}});
    // Points are a hundred times the card, so a sum tells who was counted: BBB's 1300 can only be
    // cards 6 and 7.
    for (qint64 card = 1; card <= 8; ++card) setScores(card, {qint64(100 * card), 1, 1});
    // a blank left after the code is the same company to the engine
    execSql(data.dbTrivola,
            QStringLiteral("update ARCIERI set AR_COMPAGNIA = 'BBB ' where AR_TESSERA = 7"));

    QVector<CompanyStanding> ranking = CompanyRanking::read(trGara, 1);
    ASSERT_EQ(ranking.size(), 2);
    EXPECT_EQ(ranking[0].company, QStringLiteral("BBB"));
    EXPECT_EQ(ranking[0].name, QStringLiteral("BBB"));  // not in the register: its code
    EXPECT_EQ(ranking[0].points, 1300);
    // Two scores out of the three needed. AAA is short as well, so points decide between them,
    // 1300 against 100.
    EXPECT_FALSE(ranking[0].complete);
    EXPECT_EQ(ranking[1].name, QStringLiteral("Arcieri di Arezzo"));
    // Card 1 is the one left after the waiting, the absent, the unconfirmed and the one of unknown
    // class.
    ASSERT_EQ(ranking[1].counted.size(), 1);
    EXPECT_EQ(ranking[1].counted[0].card, 1);

    // with N at 2 BBB has its two scores and AAA still one
    execSql(data.dbTrivola, QStringLiteral("update GARE set GA_MIGLIORI_COMP = 2"));
    trGara.commitRetaining();
    EXPECT_EQ(CompanyRanking::best(trGara, 1), 2);
    ranking = CompanyRanking::read(trGara, 1);
    EXPECT_TRUE(ranking[0].complete);
    EXPECT_FALSE(ranking[1].complete);
    // An emptied column counts as no setting, so N is 3 again and not 0.
    execSql(data.dbTrivola, QStringLiteral("update GARE set GA_MIGLIORI_COMP = NULL"));
    trGara.commitRetaining();
    EXPECT_EQ(CompanyRanking::best(trGara, 1), 3);
}

}  // namespace
