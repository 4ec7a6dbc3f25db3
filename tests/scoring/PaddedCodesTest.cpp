/*
 * Checks that codes differing only in trailing blanks count as one wherever the program decides by
 * them. The comparison function is first measured against the database engine itself; then padded
 * classes and categories are put through the ranking and its printout, and through the marker
 * questions and the colours of the butt list. Padded classes need a wider column, so the tests
 * that use them alter the table before storing any entry.
 */
#include <QSet>

#include "core/Codes.h"
#include "platform/ui/Colors.h"
#include "reports/Reports.h"
#include "scoring/ButtList.h"
#include "scoring/ButtRoles.h"
#include "scoring/Ranking.h"
#include "scoring/ScoringFixture.h"

// Codes with trailing blanks, as an older database holds them (written there by an import that
// did not trim, or read from a column wider than the code): the database takes "RI" and "RI " for
// one code, and so must everything the program decides from codes.

namespace {

const QString kPlain = QStringLiteral("Trivola by QVN");
const QString kDone = QStringLiteral("Classifica generata con successo!");

// An older database's class column, wide enough to hold "CUM " and "SEM  ".
void widenClassColumn(CompetitionDay& day) {
    // Six characters are enough for the longest class used here, "SEM  " with five.
    execSql(day.data.dbTrivola,
            QStringLiteral("alter table ISCRITTI alter IS_CLASSE type varchar(6)"));
}

TEST(Codes, CompareAsTheEngineDoes) {
    struct Case {
        const char* name;
        QString a, b;
    } cases[] = {
        {"trailing blank", QStringLiteral("RI"), QStringLiteral("RI ")},
        {"trailing blanks on both", QStringLiteral("RI  "), QStringLiteral("RI ")},
        {"leading blank counts", QStringLiteral(" RI"), QStringLiteral("RI")},
        {"case counts", QStringLiteral("ri"), QStringLiteral("RI")},
        {"blank and empty", QString(), QStringLiteral("   ")},
        {"a tab is no blank", QStringLiteral("RI\t"), QStringLiteral("RI")},
        {"different codes", QStringLiteral("SEM"), QStringLiteral("SEF")},
    };
    TestDatabase database;
    db::Connection connection;
    connection.setDatabase(database.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine supplies the expected result, so the table above holds no answers of its own.
        // The casts give both parameters a type and the same width, and the query returns 1 for
        // equal and 0 otherwise.
        const bool engine =
            storedValue(connection,
                        QStringLiteral("select iif(cast(:A as varchar(10)) = cast(:B as "
                                       "varchar(10)), 1, 0) from RDB$DATABASE"),
                        {c.a, c.b})
                .toLongLong() == 1;
        EXPECT_EQ(codes::sameCode(c.a, c.b), engine);
        // Swapping the two codes must not change the answer.
        EXPECT_EQ(codes::sameCode(c.b, c.a), engine);
    }
    // Trimming also removes the leading blank, which the comparison above counts as a difference.
    // The two functions are therefore not interchangeable for a code that starts with a blank.
    EXPECT_EQ(codes::trimCode(QStringLiteral(" RI ")), QStringLiteral("RI"));
}

// In the last case cards 1 and 3 are RI with 100 and 80 points, cards 2 and 4 are AS with 90 and
// 70. Each category counts from one, so in order of card the positions are 1, 1, 2, 2. In the
// other cases a difference in padding must not restart the count, and the four run from 1 to 4.
TEST(PaddedCodes, TheRankingNumbersOneClassAndCategoryAsOneGroup) {
    struct Case {
        const char* name;
        bool wideClassColumn;
        QStringList classes, categories;  // of cards 1..4, with points 100, 90, 80, 70
        QList<QVariant> expected;
        int groups;  // printed
    } cases[] = {
        {"category padded every other row",
         false,
         {"SEM", "SEM", "SEM", "SEM"},
         {"RI", "RI ", "RI", "RI "},
         {1, 2, 3, 4},
         1},
        {"category padded on the best only",
         false,
         {"SEM", "SEM", "SEM", "SEM"},
         {"RI ", "RI", "RI", "RI"},
         {1, 2, 3, 4},
         1},
        {"class padded in a wider column",
         true,
         {"SEM", "SEM ", "SEM  ", "SEM"},
         {"AS", "AS", "AS", "AS"},
         {1, 2, 3, 4},
         1},
        {"two categories stay two, padded or not",
         false,
         {"SEM", "SEM", "SEM", "SEM"},
         {"RI", "AS", "RI ", "AS "},
         {1, 1, 2, 2},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompetitionDay day;
        // Has to happen before the entries are stored, or the padded classes would not fit.
        if (c.wideClassColumn) widenClassColumn(day);
        day.addCompetition(1, 4, 6, 3);
        day.addArchers({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
        std::vector<CompetitionDay::Entry> entries;
        for (int i = 0; i < 4; ++i) {
            CompetitionDay::Entry e{i + 1};
            e.klass = c.classes[i];
            e.category = c.categories[i];
            entries.push_back(e);
        }
        day.addEntries(entries);
        // Points fall by ten with each card, 110 - 10 * 3 = 80 for card 3, so no tie can affect
        // the order.
        for (qint64 card = 1; card <= 4; ++card) day.setScores(card, {110 - 10 * card, 0, 0}, 1);
        day.user.expectShow(kDone, kPlain);
        ASSERT_TRUE(scoring::Ranking(day.trGara, day.user).PrepareRanking(1));
        // Closes the ranking's transaction before the positions are read back and the report is
        // built.
        day.trGara.commit();
        QList<QVariant> got;
        for (qint64 card = 1; card <= 4; ++card)
            got << day.stored(QStringLiteral("select IS_CLASSIF from ISCRITTI where IS_TESSERA "
                                             "= :T"),
                              {card});
        EXPECT_EQ(got, c.expected);
        // Confirms that the success message expected above was really shown.
        EXPECT_TRUE(day.user.done());
        // the printed ranking opens a group at each change of code: it sees one spelling
        reports::ReportJob job =
            reports::Reports(day.data, QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports"))
                .rankingJob(1, -1);
        job.data->open();
        const report::Dataset* rows = job.data->dataset(QStringLiteral("Classifica"));
        // A set of class and category joined as text, where "SEM/RI" and "SEM/RI " would be two
        // members. One member for the padded cases therefore means that the report received a
        // single spelling, while RI and AS still give two.
        QSet<QString> groups;
        for (int r = 0; r < rows->rowCount(); ++r)
            groups
                << rows->row(r)[size_t(rows->fieldIndex(QStringLiteral("IS_CLASSE")))].toString() +
                       u'/' +
                       rows->row(r)[size_t(rows->fieldIndex(QStringLiteral("IS_CATEG")))]
                           .toString();
        EXPECT_EQ(groups.size(), c.groups);
    }
}

class PaddedCubsTest : public ScoringFixture {
  protected:
    PaddedCubsTest() {
        widenClassColumn(*this);
        addCompetition(1, 5, 6, 3);
        addArchers({{1, "A"}, {2, "B"}, {3, "C"}});
        // The cub and the scout carry one and two trailing blanks; card 3 is padded as well but
        // belongs to neither class, as the counterexample.
        addEntries({{1, "CUM ", "AS", 0, 0, 1, {}, 1, 2},
                    {2, "SCF  ", "AS", 0, 0, 1, {}, 1, 0},
                    {3, "SEM ", "AS", 0, 0, 1, {}, 1, 0}});
    }
};

TEST_F(PaddedCubsTest, CubsAndScoutsAreKnownWithPaddedClasses) {
    // the roles check: the class as the butt list reads it
    scoring::ButtRoles roles(data, trGara, user);
    user.expectAsk(QString::fromUtf8("L'arciere selezionato è un cucciolo: Segnarlo comunque come "
                                     "marcatore?"),
                   QStringLiteral("Attenzione"), ui::Button::No);
    // The role passed is 0 although card 1 is stored as captain: with 2 the call would stop at the
    // refusal for captains and never look at the class. The answer No leaves his stored role at 2.
    EXPECT_FALSE(roles.ToggleMarker(1, 1, 1, 0, QStringLiteral("CUM ")));
    user.expectAsk(QString::fromUtf8("L'arciere selezionato è uno Scout: Segnarlo comunque come "
                                     "marcatore?"),
                   QStringLiteral("Attenzione"), ui::Button::No);
    EXPECT_FALSE(roles.ToggleMarker(1, 1, 2, 0, QStringLiteral("SCF  ")));
    // Both questions must have been asked, which shows that each padded class was recognised.
    EXPECT_TRUE(user.done());
    EXPECT_EQ(roleOf(1), 2);
    EXPECT_EQ(roleOf(2), 0);

    // the colours of the butt list, read from the database as it holds them
    scoring::ButtList list(data, trGara);
    // Butt 1 is the only one with entrants, so the entrant list can be read without moving to
    // another butt.
    list.open(1, 6, 3);
    const ds::Dataset& e = list.qIscrInPiazz;
    using C = scoring::ButtList::EntrantColumn;
    QMap<qint64, QColor> colours;
    for (int r = 0; r < e.recordCount(); ++r)
        colours.insert(e.valueAt(r, e.field(QStringLiteral("IS_TESSERA"))).toLongLong(),
                       list.EntrantColour(r, C::Klass));
    // Three different cards are needed here, otherwise the lookups below could return a default
    // colour for a card that was not listed.
    ASSERT_EQ(colours.size(), 3);
    EXPECT_EQ(colours.value(1), Colors::Cub);
    EXPECT_EQ(colours.value(2), Colors::Scout);
    // Padding alone brings no colour: "SEM " is neither cub nor scout.
    EXPECT_FALSE(colours.value(3).isValid());
}

}  // namespace
