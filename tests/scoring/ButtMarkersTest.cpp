/*
 * Runs the butt assignment once per table row on a small competition where everybody must land on
 * butt 1, then reads the stored placement to see who holds role 1. Each row gets a fresh
 * CompetitionDay, so no row sees roles left by another. Card 1 joins every row as its only
 * qualified archer and must end as captain, role 2, which leaves the marking to the other cards.
 */
#include "scoring/ButtAssignment.h"
#include "scoring/ScoringFixture.h"

// The markers a run chooses on a butt: two wherever two archers of two companies could mark
// (an archer without a company shares it with nobody), never a third when the butt keeps the
// markers it has.
namespace {

using scoring::ButtAssignment;
using Entry = CompetitionDay::Entry;

TEST(ButtMarkers, TwoPerButtWhereverTwoCanMarkAndNeverAThird) {
    struct Case {
        const char* name;
        std::vector<CompetitionDay::Archer> archers;  // card 1, the captain, is added
        std::vector<Entry> entries;                   // card 1 is added, on butt 1 when any is
        QList<qint64> markers;
    };
    // In the last row card 2 already marks for X, so card 3, also of X, is passed over and card 4
    // of Y completes the pair: 2 and 4.
    const Case cases[] = {
        {"two archers without a company", {{2, ""}, {3, ""}}, {{2}, {3}}, {2, 3}},
        {"the lowest card without a company, then one of a company",
         {{2, ""}, {3, "X"}},
         {{2}, {3}},
         {2, 3}},
        {"two of one company and one without",
         {{2, "X"}, {3, "X"}, {4, ""}},
         {{2}, {3}, {4}},
         {2, 4}},
        {"one company written with a trailing blank",
         {{2, "X"}, {3, "X "}, {4, "Y"}},
         {{2}, {3}, {4}},
         {2, 4}},
        {"a butt with one marker gets one more",
         {{2, "X"}, {3, "Y"}, {4, "Z"}},
         {{2, "SEM", "AS", 0, 0, 1, {}, 1, 1}, {3, "SEM", "AS", 0, 0, 1, {}, 1}, {4}},
         {2, 3}},
        {"a butt with two markers gets none",
         {{2, "X"}, {3, "Y"}, {4, "Z"}},
         {{2, "SEM", "AS", 0, 0, 1, {}, 1, 1}, {3, "SEM", "AS", 0, 0, 1, {}, 1, 1}, {4}},
         {2, 3}},
        {"the second marker is not of the kept marker's company",
         {{2, "X"}, {3, "X"}, {4, "Y"}},
         {{2, "SEM", "AS", 0, 0, 1, {}, 1, 1}, {3}, {4}},
         {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompetitionDay day;
        day.addCompetition(1, 1, 10, 1);
        std::vector<CompetitionDay::Archer> archers = c.archers;
        // No row uses company K, so the captain never shares a company with a possible marker.
        archers.push_back({1, "K", 1});
        day.addArchers(archers);
        std::vector<Entry> entries = c.entries;
        // Only the first entry is looked at, so a row with a butt already filled must list an
        // assigned entry first. Card 1 then starts as captain of butt 1, and the run is expected
        // to ask one question instead of none.
        const bool assigned = entries.front().butt > 0;
        entries.push_back({1, "SEM", "AS", 0, 0, 1, {}, assigned ? 1 : -1, assigned ? 2 : 0});
        day.addEntries(entries);

        MissingOnly answers;
        competition::EntrantsList list(day.data, day.trGara, day.user);
        list.ApplyEntrantsFilter(1, {});
        ButtAssignment assignment(day.data, day.trGara, answers, day.random);
        const ButtAssignment::Result r = assignment.run(1, list.tbIscritti, 5, 5);
        ASSERT_EQ(r.outcome, ButtAssignment::Outcome::Done);
        EXPECT_EQ(answers.asked.size(), assigned ? 1 : 0);
        QList<qint64> markers;
        const auto p = day.placement();
        for (auto it = p.cbegin(); it != p.cend(); ++it) {
            EXPECT_EQ(it.value().first, 1) << it.key();
            if (it.value().second == 1) markers << it.key();
        }
        // The lists are compared in order, so the expected cards stand in the order in which the
        // placement is walked.
        EXPECT_EQ(markers, c.markers);
        EXPECT_EQ(day.roleOf(1), 2);
    }
}

}  // namespace
