/*
 * Checks the assignment run that fills only the gaps of a day already assigned. Each test stores a
 * placement, adds or alters entrants, runs with the answer "only the missing", and reads butts and
 * roles back from the database. Archers placed earlier must keep their butt, followers must sit
 * with their head, and a present archer who finds no room must be named in the report. The last
 * test starts a run from the form's page to see the same report reach the user.
 */
#include <QTemporaryDir>
#include <QTest>

#include "shell/GaraForm.h"
#include "scoring/ButtAssignment.h"
#include "scoring/ScoringFixture.h"

// "Only the missing" on a competition day that has already been assigned: late entrants join
// the butts without breaking what the full run built, and nobody present is left without a butt
// while the run says that everything is done.
namespace {

using scoring::ButtAssignment;
using Entry = CompetitionDay::Entry;

const QString kSome = QStringLiteral("Alcune piazzole sono state assegnate");
const QString kAll = QString::fromUtf8("Le piazzole sono già state assegnate");
const QString kOverflow = QStringLiteral("Tutte le piazzole risultano piene");

// The entrants list has to be filtered first, because the run works on its table. List and run
// share the day's transaction, and the last argument allows two archers of one company per butt.
ButtAssignment::Result runMissing(CompetitionDay& day, MissingOnly& answers, int average) {
    competition::EntrantsList list(day.data, day.trGara, day.user);
    list.ApplyEntrantsFilter(1, {});
    ButtAssignment assignment(day.data, day.trGara, answers, day.random);
    return assignment.run(1, list.tbIscritti, average, 2);
}

// The butt rules every run must leave standing: one captain per butt 1..n, every follower
// with his head (wherever the head is).
void expectButtRules(CompetitionDay& day, int n) {
    // The placement maps each card to its butt and role, and role 2 is the captain. A butt without
    // one is missing from the counts and reads as 0, so it fails like a butt with two.
    const auto p = day.placement();
    QMap<qint64, int> captains;
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        if (it.value().second == 2) ++captains[it.value().first];
    for (int k = 1; k <= n; ++k) EXPECT_EQ(captains.value(k), 1) << "captains of butt " << k;
    // A transaction of its own at read committed sees only committed data, so this also shows that
    // the run stored its result.
    db::Transaction tr(day.data.dbTrivola, db::TxMode::ReadCommitted);
    // Joins each follower who is not absent to his head in the same competition. Waiting followers
    // are included, since they go with their group.
    db::Query pairs(tr, QStringLiteral("select F.IS_TESSERA, F.IS_PIAZZOLA, H.IS_PIAZZOLA from "
                                       "ISCRITTI F join ISCRITTI H on H.IS_TESSERA = "
                                       "F.IS_AGGREGATO and H.IS_IDGARA = F.IS_IDGARA where "
                                       "F.IS_IDGARA = 1 and F.IS_ASSENTE = 0"));
    for (pairs.open(); !pairs.eof(); pairs.next())
        EXPECT_EQ(pairs.value(1).toLongLong(), pairs.value(2).toLongLong())
            << "follower " << pairs.value(0).toLongLong() << " away from his head";
}

class ButtAssignmentMissingTest : public ScoringFixture {};

TEST_F(ButtAssignmentMissingTest, ALateCaptainKeepsEveryButtWithOneCaptainAndEveryGroupTogether) {
    // After a full run on two butts, card 4 (a qualified captain) arrives late. Card 9 is a
    // qualified head, card 3 his follower.
    struct Case {
        const char* name;
        std::vector<Entry> placed;  // as the full run (and the organiser) left them
        std::vector<Entry> late;
        qint64 expectedButt;
        bool leads;  // the late captain becomes his butt's captain
    };
    // The day has two butts with room for six. Cards 1, 2, 4 and 9 are qualified, and a follower
    // carries his head's card after the three state flags. The late 4 leads only in the third
    // case, where butt 2 has no captain. On his own he goes to butt 2 as well, because singles
    // start from the highest butt.
    const Case cases[] = {
        {"following a head who captains another butt",
         {{1, "SEM", "AS", 0, 0, 1, {}, 1, 2},
          {5, "SEM", "AS", 0, 0, 1, {}, 1},
          {9, "SEM", "AS", 0, 0, 1, {}, 2, 2},
          {3, "SEM", "AS", 0, 0, 1, 9, 2},
          {6, "SEM", "AS", 0, 0, 1, {}, 2}},
         {{4, "SEM", "AS", 0, 0, 1, 9}, {7, "SEM", "AS", 0, 0, 1, 9}},
         2,
         false},
        {"following a head placed under another captain",
         {{1, "SEM", "AS", 0, 0, 1, {}, 1, 2},
          {5, "SEM", "AS", 0, 0, 1, {}, 1},
          {2, "SEM", "AS", 0, 0, 1, {}, 2, 2},
          {9, "SEM", "AS", 0, 0, 1, {}, 2},
          {3, "SEM", "AS", 0, 0, 1, 9, 2}},
         {{4, "SEM", "AS", 0, 0, 1, 9}},
         2,
         false},
        {"following a head on a butt left without captain",
         {{1, "SEM", "AS", 0, 0, 1, {}, 1, 2},
          {5, "SEM", "AS", 0, 0, 1, {}, 1},
          {9, "SEM", "AS", 0, 0, 1, {}, 2},
          {3, "SEM", "AS", 0, 0, 1, 9, 2},
          {6, "SEM", "AS", 0, 0, 1, {}, 2}},
         {{4, "SEM", "AS", 0, 0, 1, 9}},
         2,
         true},
        {"on his own while every butt has its captain",
         {{1, "SEM", "AS", 0, 0, 1, {}, 1, 2},
          {5, "SEM", "AS", 0, 0, 1, {}, 1},
          {9, "SEM", "AS", 0, 0, 1, {}, 2, 2},
          {3, "SEM", "AS", 0, 0, 1, 9, 2},
          {6, "SEM", "AS", 0, 0, 1, {}, 2}},
         {{4}},
         2,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompetitionDay day;
        day.addCompetition(1, 2, 6, 1);
        day.addArchers({{1, "A", 1},
                        {2, "B", 1},
                        {3, "C"},
                        {4, "D", 1},
                        {5, "E"},
                        {6, "F"},
                        {7, "G"},
                        {9, "H", 1}});
        day.addEntries(c.placed);
        // Taken between the two sets of entries, so it holds just what the earlier run placed.
        const auto before = day.placement();
        day.addEntries(c.late);
        MissingOnly answers;
        const ButtAssignment::Result r = runMissing(day, answers, 3);
        ASSERT_EQ(r.outcome, ButtAssignment::Outcome::Done);
        // The prompter keeps the first line of each question. A single entry proves that the
        // shortage question was not asked, which a count of captains against butts could wrongly
        // raise.
        EXPECT_EQ(answers.asked, QStringList{kSome + QStringLiteral(": riassegnarle?")})
            << "every butt has or gets its captain: no shortage to ask about";
        EXPECT_EQ(day.buttOf(4), c.expectedButt);
        // Compares two booleans, so it fails both when 4 does not lead where he should and when he
        // takes over a butt that has its captain.
        EXPECT_EQ(day.roleOf(4) == 2, c.leads);
        for (const Entry& e : c.late) EXPECT_GT(day.buttOf(e.card), 0) << e.card;
        // what the full run placed stays where it was; its captains stay captains
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            EXPECT_EQ(day.buttOf(it.key()), it.value().first) << it.key();
            if (it.value().second == 2) {
                EXPECT_EQ(day.roleOf(it.key()), 2) << it.key();
            }
        }
        // The placed archers were checked one by one; this covers the late ones too, and counts
        // the captains of both butts.
        expectButtRules(day, 2);
        EXPECT_TRUE(r.unplaced.isEmpty());
    }
}

TEST_F(ButtAssignmentMissingTest, OnlyTheMissingIsOfferedWhileAPresentArcherHasNoButt) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* afterwards;  // a change made by hand after the entries were stored
    };
    // In the first case three archers are present (1, 3, 4) and three are placed (1, 2, 3), so
    // comparing the two counts would call the day complete although 4 has no butt. In the second
    // his butt is null instead of -1, so looking for -1 alone would miss him.
    const Case cases[] = {
        {"a waiting follower was placed with his group",
         {{1, "SEM", "AS", 0, 0, 1, {}, 1, 2},
          {2, "SEM", "AS", 1, 0, 1, 1, 1},
          {3, "SEM", "AS", 0, 0, 1, {}, 1},
          {4}},
         ""},
        {"a present archer's butt was never written",
         {{1, "SEM", "AS", 0, 0, 1, {}, 1, 2}, {3, "SEM", "AS", 0, 0, 1, {}, 1}, {4}},
         "update ISCRITTI set IS_PIAZZOLA = null where IS_TESSERA = 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompetitionDay day;
        day.addCompetition(1, 1, 6, 1);
        day.addArchers({{1, "A", 1}, {2, "B"}, {3, "C"}, {4, "D"}});
        day.addEntries(c.entries);
        if (*c.afterwards) execSql(day.data.dbTrivola, QString::fromLatin1(c.afterwards));
        MissingOnly answers;
        const ButtAssignment::Result r = runMissing(day, answers, 3);
        // This wording offers "only the missing". The one for a fully assigned day offers just a
        // new assignment or a stop, and 4 would stay without a butt.
        EXPECT_EQ(answers.asked, QStringList{kSome + QStringLiteral(": riassegnarle?")});
        ASSERT_EQ(r.outcome, ButtAssignment::Outcome::Done);
        // Archer 1 leads, which leaves 3 and 4, of different companies, as the two markers.
        EXPECT_EQ(day.placement().value(4), std::make_pair(qint64(1), 1))
            << "placed, and the butt's second marker";
        EXPECT_EQ(day.placement().value(1), std::make_pair(qint64(1), 2));
        EXPECT_TRUE(r.unplaced.isEmpty());
        EXPECT_TRUE(answers.report.isEmpty()) << answers.report.join(u'\n').toStdString();
    }
}

TEST_F(ButtAssignmentMissingTest, WhoIsLeftWithoutAButtIsNamedByCardInTheReport) {
    // one butt of two places, already full: the two late singles cannot go anywhere
    addCompetition(1, 1, 2, 1);
    addArchers({{1, "A", 1}, {3, "C"}, {4, "D"}, {5, "E"}, {6, "F"}});
    // 5 is stored before 4, yet the result and the report are expected in card order. The waiting
    // 6 is neither counted nor named.
    addEntries({{1, "SEM", "AS", 0, 0, 1, {}, 1, 2},
                {3, "SEM", "AS", 0, 0, 1, {}, 1},
                {5},
                {4},
                {6, "SEM", "AS", 1}});  // waiting: not expected on a butt
    MissingOnly answers;
    const ButtAssignment::Result r = runMissing(*this, answers, 2);
    ASSERT_EQ(r.outcome, ButtAssignment::Outcome::Done);
    EXPECT_EQ(r.unplaced, (QVector<qint64>{4, 5}));
    EXPECT_EQ(answers.report,
              (QStringList{QStringLiteral("Ci sono arcieri non inseriti in piazzola, procedere "
                                          "all'assegnazione manuale."),
                           ButtAssignment::Separator,
                           QStringLiteral("2 arcieri non risultano inseriti in piazzola"),
                           QStringLiteral("L'Arciere 4 non risulta inserito in piazzola"),
                           QStringLiteral("L'Arciere 5 non risulta inserito in piazzola")}));
}

TEST_F(ButtAssignmentMissingTest, ThePageNamesTheArchersLeftWithoutAButt) {
    // one butt of two places for four archers; the singles go by category order, highest first
    addCompetition(1, 1, 2, 1);
    addArchers({{1, "A", 1}, {3, "C"}, {4, "D"}, {5, "E"}});
    // Captain 1 takes one of the two places. Of the singles, 3 in SI comes before CO and AN and
    // takes the other, so 4 and 5 are left over.
    addEntries({{1}, {3, "SEM", "SI"}, {4, "SEM", "CO"}, {5, "SEM", "AN"}});
    QTemporaryDir programDir;
    TGaraForm form(data, 1, nullptr, &user, &random,
                   programDir.filePath(QStringLiteral("GaraForm.ini")));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.PageControl1->setCurrentIndex(TGaraForm::Piazzole);
    // The expectations follow the order of the run: the overflow question, the closing message,
    // then the reminder. Nobody had a butt before, so there is no question about reassigning.
    user.expectAsk(QStringLiteral("Tutte le piazzole risultano piene oppure hanno troppi arcieri "
                                  "della medesima compagnia, ma ci sono ancora iscritti non "
                                  "assegnati: Superare il limite massimo?\rRispondendo No alcuni "
                                  "iscritti resteranno non assegnati e andranno sistemati "
                                  "manualmente"),
                   QStringLiteral("Eccessivi iscritti"), ui::Button::No);
    user.expectShow(
        QStringLiteral("Si sono verificati alcuni problemi durante l'assegnazione delle piazzole"),
        QStringLiteral("Assegnazione Piazzole"));
    user.expectReminder({QStringLiteral("Ci sono arcieri non inseriti in piazzola, procedere "
                                        "all'assegnazione manuale."),
                         ButtAssignment::Separator,
                         QStringLiteral("2 arcieri non risultano inseriti in piazzola"),
                         QStringLiteral("L'Arciere 4 non risulta inserito in piazzola"),
                         QStringLiteral("L'Arciere 5 non risulta inserito in piazzola")});
    form.butts->BitBtn5->click();
    // Answering No to the overflow leaves the two unassigned, not put on the full butt.
    EXPECT_EQ(buttOf(4), -1);
    EXPECT_EQ(buttOf(5), -1);
    form.close();
}

}  // namespace
