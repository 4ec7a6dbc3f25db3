/*
 * Checks the full butt assignment: how many butts are used, who leads and marks, where groups and
 * singles go, and what the user is asked and told. Most tests build a small day whose outcome can
 * be worked out by hand, queue the expected questions and messages in the order of the run, then
 * read butts and roles back from the database. The last test generates days of up to 600 entrants
 * from fixed seeds and checks general rules instead of single placements, first after a full run
 * and then after late entrants are added.
 */
#include <QRandomGenerator>
#include <QSet>

#include "platform/dataset/Errors.h"
#include "scoring/ButtAssignment.h"
#include "scoring/ScoringFixture.h"

namespace {

using scoring::ButtAssignment;
// The two captions differ in their capitals: the questions about reassigning use this one, the
// closing message uses the next.
const QString kCaption = QStringLiteral("assegnazione piazzole");
const QString kEnd = QStringLiteral("Assegnazione Piazzole");
const QString kShort = QStringLiteral(
    "Non ci sono abbastanza caposquadra per coprire tutte le "
    "piazzole:\rdiminuire il numero di piazzole?");
const QString kOverflow = QStringLiteral(
    "Tutte le piazzole risultano piene oppure hanno troppi arcieri della medesima compagnia, ma "
    "ci sono ancora iscritti non assegnati: Superare il limite massimo?\rRispondendo No alcuni "
    "iscritti resteranno non assegnati e andranno sistemati manualmente");
// Yes clears everything and starts again, No fills only the gaps, Cancel stops. When nobody is
// missing a butt, another question without Cancel is asked, and there No means stop.
const QString kSome = QStringLiteral(
    "Alcune piazzole sono state assegnate: riassegnarle?\rPremere Si per riassegnare tutte le "
    "piazzole\rPremere No per assegnare solo le piazzole mancanti\rPremere Annulla per fermare "
    "l'assegnazione");
const QString kProblems =
    QStringLiteral("Si sono verificati alcuni problemi durante l'assegnazione delle piazzole");

// One assignment on a day, with the entrants list as the page filters it.
ButtAssignment::Result assignOn(CompetitionDay& day, int average, int companyMax = 2,
                                ui::Prompter* prompter = nullptr) {
    competition::EntrantsList list(day.data, day.trGara, day.user);
    list.ApplyEntrantsFilter(1, {});
    ButtAssignment assignment(day.data, day.trGara, prompter ? *prompter : day.user, day.random);
    return assignment.run(1, list.tbIscritti, average, companyMax);
}

// count present archers, the first `qualified` of them captains, each of a company of his own.
void plainField(CompetitionDay& day, int count, int qualified) {
    std::vector<CompetitionDay::Archer> archers;
    std::vector<CompetitionDay::Entry> entries;
    for (int i = 0; i < count; ++i) {
        const qint64 card = 1 + i;
        archers.push_back({card, QStringLiteral("C%1").arg(card), i < qualified ? 1 : 0});
        entries.push_back({card});
    }
    day.addArchers(archers);
    day.addEntries(entries);
}

class ButtAssignmentTest : public ScoringFixture {
  protected:
    ButtAssignment::Result run(int average, int companyMax = 2) {
        return assignOn(*this, average, companyMax);
    }
};

TEST_F(ButtAssignmentTest, TheNumberOfButtsComesFromThePresentTheAverageAndTheLimits) {
    struct Case {
        const char* name;
        // The butts used are the present divided by the average, rounded up, then held to the
        // butts available: 23 / 4 gives 6, but 5 when there are only 5, and 24 / 4 gives exactly
        // 6. Two archers are below the minimum of 3 and still get one butt.
        int present, average, butts, least, expected;
    } cases[] = {{"23 at 4 on 10 butts", 23, 4, 10, 3, 6},
                 {"23 at 4 on 5 butts", 23, 4, 5, 3, 5},
                 {"24 at 4 exactly", 24, 4, 10, 3, 6},
                 {"fewer than the minimum use one butt", 2, 4, 10, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompetitionDay day;
        day.addCompetition(1, c.butts, 10, c.least);
        // Everybody is qualified, so the question about too few captains cannot arise.
        plainField(day, c.present, c.present);
        day.user.expectShow(QStringLiteral("Operazione completata"), kEnd);
        const ButtAssignment::Result r = assignOn(day, c.average);
        EXPECT_EQ(r.butts, c.expected);
        EXPECT_EQ(r.outcome, ButtAssignment::Outcome::Done);
        EXPECT_EQ(day.stored(QStringLiteral("select count(*) from ISCRITTI where IS_PIAZZOLA = -1"))
                      .toLongLong(),
                  0);
    }
}

TEST_F(ButtAssignmentTest, TooFewCaptainsEitherNarrowTheButtsOrAreReportedTwice) {
    for (const bool narrow : {true, false}) {
        SCOPED_TRACE(narrow ? "Yes: fewer butts" : "No: butts without captain");
        CompetitionDay day;
        day.addCompetition(1, 10, 10, 3);
        // 24 archers at 4 per butt ask for 6 butts, but only 4 captains are there. Yes narrows the
        // run to 4 butts, which with room for 10 still hold everybody; No keeps 6 and leaves 2
        // without a captain.
        plainField(day, 24, 4);
        const QStringList block{QStringLiteral("Ci sono piazzole senza caposquadra:"),
                                QStringLiteral("2 su 6"), ButtAssignment::Separator};
        day.user.expectAsk(kShort, QStringLiteral("Caposquadra insufficienti"),
                           narrow ? ui::Button::Yes : ui::Button::No,
                           ui::Button::Yes | ui::Button::No, ui::Icon::Question);
        if (narrow) {
            day.user.expectShow(QStringLiteral("Operazione completata"), kEnd);
        } else {
            day.user.expectShow(kProblems, kEnd);
            // The same block is expected twice in one reminder, so a change that reports the
            // missing captains once fails here.
            day.user.expectReminder(block + block);
        }
        EXPECT_EQ(assignOn(day, 4).butts, narrow ? 4 : 6);
        // With either answer the four captains sit on butts 1 to 4, so the butts without one are
        // the last two.
        EXPECT_EQ(day.stored(QStringLiteral("select count(*) from ISCRITTI where IS_CAPOSQ = 2 "
                                            "and IS_PIAZZOLA <= 4"))
                      .toLongLong(),
                  4);
    }
}

TEST_F(ButtAssignmentTest, ACaptainWhoFollowsAHeadBringsTheGroupAndAPlacedHeadStaysPut) {
    addCompetition(1, 2, 6, 1);
    addArchers({{1, "A"}, {2, "B", 1}, {3, "C"}, {4, "D"}, {5, "E", 1}, {6, "F"}});
    // Captain 2 follows 1, so seating him on butt 1 must bring in his head 1 and the other
    // follower 3. Captain 5 then opens butt 2, where the single 6 joins him.
    addEntries({{1},
                {2, "SEM", "AS", 0, 0, 1, 1},
                {3, "SEM", "AS", 0, 0, 1, 1},
                {4, "SEM", "AS", 0, 1, 1, 1},  // absent: stays out, and must not pull the head
                {5},
                {6}});
    user.expectShow(QStringLiteral("Operazione completata"), kEnd);
    run(2);
    const auto p = placement();
    EXPECT_EQ(p[2], std::make_pair(qint64(1), 2));  // the captain keeps his role
    EXPECT_EQ(p[1].first, 1);                       // the head joins him
    // Being the head of a group gives no right to lead: 1 is not qualified, and the butt has its
    // captain in 2.
    EXPECT_NE(p[1].second, 2);
    EXPECT_EQ(p[3].first, 1);
    // An absent follower keeps -1 even though his whole group is placed.
    EXPECT_EQ(p[4].first, -1);
    EXPECT_EQ(p[5], std::make_pair(qint64(2), 2));
    EXPECT_EQ(p[6].first, 2);
}

TEST_F(ButtAssignmentTest, AWaitingFollowerWhoIsNotAbsentGoesWithHisGroup) {
    addCompetition(1, 1, 10, 1);
    addArchers({{1, "A"}, {2, "B"}, {3, "C", 1}});
    // 2 is waiting but not absent. He is not counted among those present, yet he gets a butt
    // because his head does.
    addEntries({{1}, {2, "SEM", "AS", 1, 0, 1, 1}, {3}});
    user.expectShow(QStringLiteral("Operazione completata"), kEnd);
    run(5);
    EXPECT_EQ(buttOf(1), 1);
    EXPECT_EQ(buttOf(2), 1);
}

TEST_F(ButtAssignmentTest, AGroupOfOneCompanyLargerThanTheLimitGoesOnlyWhereItsCompanyIsNot) {
    struct Case {
        const char* name;
        const char* secondCaptainCompany;
        qint64 expectedButt;
    } cases[] = {{"butt 2 has no X", "Y", 2}, {"X on every butt", "X", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompetitionDay day;
        day.addCompetition(1, 2, 10, 1);
        day.addArchers({{1, "X", 1},
                        {2, QString::fromLatin1(c.secondCaptainCompany), 1},
                        {10, "X"},
                        {11, "X"},
                        {12, "X"}});
        day.addEntries(
            {{1}, {2}, {10}, {11, "SEM", "AS", 0, 0, 1, 10}, {12, "SEM", "AS", 0, 0, 1, 10}});
        if (c.expectedButt > 0) {
            day.user.expectShow(QStringLiteral("Operazione completata"), kEnd);
        } else {
            day.user.expectShow(kProblems, kEnd);
            // The reason comes right under the group that was refused. The archers left over are
            // counted and listed after the separator.
            day.user.expectReminder(
                {QStringLiteral("L'Arciere 10 e i suoi collegati non sono stati inseriti in "
                                "piazzola, procedere all'assegnazione manuale."),
                 QStringLiteral("---ci sono troppi arcieri della stessa compagnia"),
                 ButtAssignment::Separator,
                 QStringLiteral("3 arcieri non risultano inseriti in piazzola"),
                 ButtAssignment::UnplacedLine(10), ButtAssignment::UnplacedLine(11),
                 ButtAssignment::UnplacedLine(12)});
        }
        // The three must share one result: a group is placed or refused as a whole.
        assignOn(day, 2);
        for (qint64 card : {10, 11, 12}) EXPECT_EQ(day.buttOf(card), c.expectedButt) << card;
    }
}

TEST_F(ButtAssignmentTest, AGroupTooLargeForEveryButtIsGivenUpAndTheNextStartsOneButtOn) {
    // Each butt holds four and already has its captain, so three places are free. The group of 10
    // needs five and fits nowhere, while 20 and 21 fit on any butt.
    addCompetition(1, 3, 4, 1);
    std::vector<Archer> archers;
    for (qint64 card : {1, 2, 3}) archers.push_back({card, QStringLiteral("K%1").arg(card), 1});
    for (qint64 card = 10; card <= 14; ++card)
        archers.push_back({card, QStringLiteral("K%1").arg(card)});
    for (qint64 card : {20, 21}) archers.push_back({card, QStringLiteral("K%1").arg(card)});
    addArchers(archers);
    // the big group's head in the lowest category order goes first
    std::vector<Entry> entries{
        {1}, {2}, {3}, {10, "SEM", "AS"}, {20, "SEM", "LB"}, {21, "SEM", "LB", 0, 0, 1, 20}};
    for (qint64 card = 11; card <= 14; ++card) entries.push_back({card, "SEM", "AS", 0, 0, 1, 10});
    addEntries(entries);
    user.expectShow(kProblems, kEnd);
    // Each archer has a company of his own, so the reason must be the lack of room and not the
    // company.
    user.expectReminder({QStringLiteral("L'Arciere 10 e i suoi collegati non sono stati inseriti "
                                        "in piazzola, procedere all'assegnazione manuale."),
                         QString::fromUtf8("---Non c'è posto sufficiente"),
                         ButtAssignment::Separator,
                         QStringLiteral("5 arcieri non risultano inseriti in piazzola"),
                         ButtAssignment::UnplacedLine(10), ButtAssignment::UnplacedLine(11),
                         ButtAssignment::UnplacedLine(12), ButtAssignment::UnplacedLine(13),
                         ButtAssignment::UnplacedLine(14)});
    run(3);
    // tried on 1, 2, 3 and 1 again: the next group starts on butt 2
    EXPECT_EQ(buttOf(20), 2);
    EXPECT_EQ(buttOf(21), 2);
    // No part of the group may be seated to fill the free places.
    for (qint64 card = 10; card <= 14; ++card) EXPECT_EQ(buttOf(card), -1) << card;
}

TEST_F(ButtAssignmentTest, SinglesWalkTheButtsDownwardsAndOverflowOnlyWhenAllowed) {
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "overflow allowed" : "overflow refused");
        CompetitionDay day;
        // Two butts of two places, each with a captain, leave one place per butt. 11 takes the one
        // on butt 2 and 12 the one on butt 1, so the overflow question arises at 13.
        day.addCompetition(1, 2, 2, 1);
        day.addArchers(
            {{1, "C1", 1}, {2, "C2", 1}, {11, "C11"}, {12, "C12"}, {13, "C13"}, {14, "C14"}});
        // singles by category order, highest first: 11 (SI), 12 (SL), 13 (CO), 14 (AN)
        day.addEntries(
            {{1}, {2}, {11, "SEM", "SI"}, {12, "SEM", "SL"}, {13, "SEM", "CO"}, {14, "SEM", "AN"}});
        // Asked once: the answer given for 13 also settles 14.
        day.user.expectAsk(kOverflow, QStringLiteral("Eccessivi iscritti"),
                           allow ? ui::Button::Yes : ui::Button::No);
        day.user.expectShow(kProblems, kEnd);
        if (allow)
            day.user.expectReminder(
                {QStringLiteral("Ci sono piazzole con un numero eccessivo di arcieri."),
                 ButtAssignment::Separator});
        else
            day.user.expectReminder({QStringLiteral("Ci sono arcieri non inseriti in piazzola, "
                                                    "procedere all'assegnazione manuale."),
                                     ButtAssignment::Separator,
                                     QStringLiteral("2 arcieri non risultano inseriti in "
                                                    "piazzola"),
                                     ButtAssignment::UnplacedLine(13),
                                     ButtAssignment::UnplacedLine(14)});
        assignOn(day, 3, 5);
        EXPECT_EQ(day.buttOf(11), 2);
        EXPECT_EQ(day.buttOf(12), 1);
        // With overflow allowed the walk turns round at butt 1: 13 stays there and 14 goes back up
        // to butt 2, so both butts end with three archers.
        EXPECT_EQ(day.buttOf(13), allow ? 1 : -1);
        EXPECT_EQ(day.buttOf(14), allow ? 2 : -1);
    }
}

TEST_F(ButtAssignmentTest, MarkersAreNeverCaptainsCubsScoutsOrTwoOfOneCompany) {
    addCompetition(1, 1, 20, 1);
    addArchers({{1, "A", 1}, {2, "B"}, {3, "C"}, {10, "D"}, {11, "D"}, {12, "E"}});
    // Captain 1 leads. 2 and 3 are ruled out by their classes, CUM and SCF. 10 and 11 share
    // company D, so only one of them can mark, and 12 of company E is the second marker.
    addEntries({{1}, {2, "CUM"}, {3, "SCF"}, {10}, {11}, {12}});
    user.expectShow(QStringLiteral("Operazione completata"), kEnd);
    run(10, 5);
    const auto p = placement();
    EXPECT_EQ(p[1].second, 2);
    EXPECT_EQ(p[2].second, 0);
    EXPECT_EQ(p[3].second, 0);
    // Role 2 is captain, 1 is marker and 0 is neither.
    EXPECT_EQ(p[10].second, 1);
    EXPECT_EQ(p[11].second, 0);
    EXPECT_EQ(p[12].second, 1);
}

TEST_F(ButtAssignmentTest, ArchersWithoutACompanyAreNotHeldBackByTheCompanyLimit) {
    addCompetition(1, 1, 10, 1);
    // If the missing company counted as a company, 2, 3 and 4 would be three of the same on one
    // butt and break the limit of two.
    addArchers({{1, "A", 1}, {2, ""}, {3, ""}, {4, ""}});
    addEntries({{1}, {2}, {3}, {4}});
    user.expectShow(QStringLiteral("Operazione completata"), kEnd);
    run(5, 2);
    for (qint64 card : {2, 3, 4}) EXPECT_EQ(buttOf(card), 1) << card;
}

TEST_F(ButtAssignmentTest, OnlyTheMissingKeepsWhatWasSetByHand) {
    addCompetition(1, 2, 5, 1);
    addArchers({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D", 1}});
    // 1 leads butt 2 by hand although he is not qualified. The run must take him as that butt's
    // captain: the only qualified archer is 4, and two open butts would raise the shortage
    // question.
    addEntries(
        {{1, "SEM", "AS", 0, 0, 1, {}, 2, 2}, {2, "SEM", "AS", 0, 0, 1, {}, 2, 1}, {3}, {4}});
    user.expectAsk(kSome, kCaption, ui::Button::No,
                   ui::Button::Yes | ui::Button::No | ui::Button::Cancel, ui::Icon::Warning);
    // butt 2 keeps the captain set by hand: one captain is enough for the butt that has none
    user.expectShow(QStringLiteral("Operazione completata"), kEnd);
    run(2);
    const auto p = placement();
    EXPECT_EQ(p[1], std::make_pair(qint64(2), 2));
    EXPECT_EQ(p[2], std::make_pair(qint64(2), 1));
    EXPECT_EQ(p[4], std::make_pair(qint64(1), 2));
    EXPECT_EQ(p[3], std::make_pair(qint64(2), 1));  // the butt's second marker, not a third
}

TEST_F(ButtAssignmentTest, StoppingAtTheFirstQuestionChangesNothing) {
    addCompetition(1, 2, 5, 1);
    addArchers({{1, "A", 1}, {2, "B"}});
    // Nobody is missing a butt, so only a new assignment is offered and No ends the run.
    addEntries({{1, "SEM", "AS", 0, 0, 1, {}, 1, 2}, {2, "SEM", "AS", 0, 0, 1, {}, 1, 0}});
    user.expectAsk(QString::fromUtf8("Le piazzole sono già state assegnate: riassegnarle?"),
                   kCaption, ui::Button::No, ui::Button::Yes | ui::Button::No, ui::Icon::Warning);
    const auto before = placement();
    EXPECT_EQ(run(2).outcome, ButtAssignment::Outcome::Stopped);
    EXPECT_EQ(placement(), before);
}

TEST_F(ButtAssignmentTest, ARunWithNoButtsOrNoCaptainChangesNothingAndSaysWhy) {
    struct Case {
        const char* name;
        int butts;
        int qualified;
        // Both cases answer Yes to reassigning, which clears the old placement first. Then there
        // is nothing to assign: in one case the competition has no butts, in the other accepting
        // fewer butts for want of captains brings the number down to none.
        const char* message;
    } cases[] = {{"no butts", 0, 1,
                  "Nessuna piazzola da assegnare: la gara non ha piazzole (N° Piazzole) oppure "
                  "non ha iscritti presenti.\rNon è stato modificato nulla."},
                 {"no captain accepted", 2, 0,
                  "Nessun caposquadra qualificato da mettere in piazzola: le piazzole non sono "
                  "state assegnate.\rNon è stato modificato nulla."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompetitionDay day;
        day.addCompetition(1, c.butts, 5, 1);
        day.addArchers({{1, "A", c.qualified}, {2, "A", c.qualified}, {3, "A", c.qualified}});
        day.addEntries({{1, "SEM", "AS", 0, 0, 1, {}, 3, 2}, {2}, {3}});
        day.user.expectAsk(kSome, kCaption, ui::Button::Yes);
        if (c.qualified == 0)
            day.user.expectAsk(kShort, QStringLiteral("Caposquadra insufficienti"),
                               ui::Button::Yes);
        day.user.expectShow(QString::fromUtf8(c.message), kEnd);
        EXPECT_EQ(assignOn(day, 2).outcome, ButtAssignment::Outcome::NoButts);
        // the reset was undone with the rest
        EXPECT_EQ(day.placement().value(1), std::make_pair(qint64(3), 2));
    }
}

TEST_F(ButtAssignmentTest, AFailureRollsTheWholeRunBackButKeepsTheNewShuffleKeys) {
    addCompetition(1, 2, 5, 1);
    addArchers({{1, "A", 1}, {2, "B"}});
    addEntries({{1, "SEM", "AS", 0, 0, 1, {}, 1, 2}, {2}});
    user.expectAsk(kSome, kCaption, ui::Button::Yes);
    // The user is told before the error goes on to the caller, so the message and the exception
    // are both expected.
    user.expectShow(
        QStringLiteral("Si sono verificati errori durante l'assegnazione: Operazione annullata"),
        kEnd);
    const auto before = placement();
    // The zero passes the question about reassigning and fails only inside the run, after the old
    // butts have been given up for a new assignment.
    EXPECT_THROW(run(0), ds::UserError);  // an average of 0 archers per butt
    EXPECT_EQ(placement(), before);
    // the keys drawn before the run began were committed at once
    EXPECT_GT(
        stored(QStringLiteral("select count(*) from ISCRITTI where IS_ORD <> 0")).toLongLong(), 0);
}

// Answers Yes to every question but the overflow (and, when asked to, the first question:
// only the missing), and keeps what the run says.
class LenientPrompter : public ui::Prompter {
  public:
    explicit LenientPrompter(bool onlyMissing = false) : m_onlyMissing(onlyMissing) {}
    ui::Button ask(const QString& text, const QString&, ui::Icon, ui::Buttons,
                   ui::Button) override {
        // The questions are told apart by how they begin. No to this one means "only the missing";
        // a later question about captains still gets Yes.
        if (m_onlyMissing && text.startsWith(QStringLiteral("Alcune piazzole")))
            return ui::Button::No;
        return text.startsWith(QStringLiteral("Tutte le piazzole")) ? ui::Button::No
                                                                    : ui::Button::Yes;
    }
    void show(const QString&, const QString&, ui::Icon) override {}
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString openImage(const QString&) override { return {}; }
    // Each reminder replaces the one before, so the report is that of the last run that sent one;
    // without any it stays empty.
    void remind(const QStringList& lines) override { report = lines; }
    QStringList report;

  private:
    bool m_onlyMissing;
};

// The rules a finished run leaves standing on a generated day, read back from the database.
// After the full run (firstRun) the butts keep at most `most` archers (the overflow is refused);
// after "only the missing" a late follower joins his head whatever the room, so only the singles
// this run placed (from card firstPlaced on) are held to the company limit.
void expectRulesOfTheDistribution(CompetitionDay& day, const ButtAssignment::Result& r,
                                  const QStringList& report, int most, int companyMax,
                                  bool firstRun, qint64 firstPlaced) {
    // The number of butts the run settled on, which can be lower than the competition's when
    // captains are short.
    const int n = r.butts;
    struct Row {
        qint64 butt, role, waiting, absent, qualified;
        QString company, klass;
        QVariant head;
    };
    QMap<qint64, Row> rows;
    // A separate transaction at read committed, so the rules are checked on what the run
    // committed.
    db::Transaction read(day.data.dbTrivola, db::TxMode::ReadCommitted);
    db::Query q(read, QStringLiteral("select IS_TESSERA, IS_PIAZZOLA, IS_CAPOSQ, IS_INATTESA, "
                                     "IS_ASSENTE, AR_CS, AR_COMPAGNIA, IS_CLASSE, "
                                     "IS_AGGREGATO from ISCRITTI join ARCIERI on "
                                     "AR_TESSERA = IS_TESSERA where IS_IDGARA = 1"));
    for (q.open(); !q.eof(); q.next())
        rows.insert(q.value(0).toLongLong(),
                    {q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong(),
                     q.value(4).toLongLong(), q.value(5).toLongLong(), q.value(6).toString(),
                     q.value(7).toString(), q.value(8)});
    // The cards that somebody follows, needed below to tell a single from the head of a group.
    QSet<qint64> heads;
    for (const Row& row : rows)
        if (row.head.isValid()) heads.insert(row.head.toLongLong());
    // Waiting and absent entrants need no butt. A waiting follower may still have one, so the
    // counts per butt below leave him out.
    auto present = [](const Row& row) { return row.waiting == 0 && row.absent == 0; };
    const QStringList young{"CUM", "CUF", "SCM", "SCF"};

    // every present entrant placed, or counted and named by card in the report
    QVector<qint64> unplaced;
    int qualifiedPresent = 0;
    // The map runs in card order, so the unplaced cards come out ascending and the result has to
    // list them the same way.
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (present(it.value()) && it.value().butt == -1) unplaced << it.key();
        if (present(it.value()) && it.value().qualified == 1) ++qualifiedPresent;
    }
    EXPECT_EQ(r.unplaced, unplaced);
    QStringList named;
    for (const qint64 card : unplaced) named << ButtAssignment::UnplacedLine(card);
    // The names are the last lines of the report and the count stands right before them. With
    // nobody unplaced the tail is empty, and no line may speak of archers not placed.
    const QStringList tail = report.mid(report.size() - named.size());
    EXPECT_EQ(tail, named);
    const QString count = report.value(report.size() - named.size() - 1);
    if (unplaced.isEmpty())
        EXPECT_FALSE(report.join(u'\n').contains(QStringLiteral("inserit")));
    else if (unplaced.size() == 1)
        EXPECT_EQ(count, QStringLiteral("Un arciere non risulta inserito in piazzola"));
    else
        EXPECT_EQ(
            count,
            QStringLiteral("%1 arcieri non risultano inseriti in piazzola").arg(unplaced.size()));

    QMap<qint64, int> onButt, captains, markers;
    QMap<std::pair<qint64, QString>, int> companyOnButt, markerCompany;
    // who could mark on each butt: the present archers who neither lead it nor are cubs or
    // scouts, by company (each archer without a company a company of his own)
    QMap<qint64, QSet<QString>> markerCompanies;
    // A first pass for the totals per butt. The company check in the next pass compares final
    // totals, so it cannot be done while they are still being counted.
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const Row& row = it.value();
        if (!present(row) || row.butt < 1) continue;
        ++onButt[row.butt];
        ++companyOnButt[{row.butt, row.company}];
        // A set of companies, not of archers: three archers of K1 give one possible marker between
        // them. An archer without a company is entered under his card, such as #17, so that he
        // counts by himself.
        if (row.role != 2 && !young.contains(row.klass))
            markerCompanies[row.butt].insert(
                row.company.isEmpty() ? QStringLiteral("#%1").arg(it.key()) : row.company);
    }
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const Row& row = it.value();
        // Nobody may remain on a butt beyond those in use; the unassigned pass with -1.
        EXPECT_LE(row.butt, n);
        if (row.role == 2) ++captains[row.butt];
        if (row.role == 1) {
            ++markers[row.butt];
            if (!row.company.isEmpty()) {
                const std::pair<qint64, QString> key{row.butt, row.company};
                // The count is raised inside the check, so the second marker of the same company
                // on a butt fails at once.
                EXPECT_EQ(++markerCompany[key], 1) << "two markers of one company";
            }
            EXPECT_FALSE(young.contains(row.klass));
        }
        // a single who is not a captain went only where his company had room
        if (present(row) && row.butt > 0 && row.role != 2 && !row.head.isValid() &&
            !heads.contains(it.key()) && !row.company.isEmpty() && it.key() >= firstPlaced) {
            // Captains, heads and followers are exempt because they are seated by role or with
            // their group. In a later run so are those placed earlier, since followers joining
            // them can push a company over the limit.
            const std::pair<qint64, QString> key{row.butt, row.company};
            EXPECT_LE(companyOnButt[key], companyMax) << it.key();
        }
        // every placed follower sits with his present head
        if (row.head.isValid() && row.butt > 0 && row.absent == 0) {
            const Row& h = rows[row.head.toLongLong()];
            // A follower whose head is waiting or absent is not tied to the head's butt.
            if (present(h)) {
                EXPECT_EQ(row.butt, h.butt) << it.key();
            }
        }
    }
    // A butt without a captain is accepted only if the report says there are such butts. Two
    // captains on a butt are wrong in either case.
    const bool captainsMissing =
        report.contains(QStringLiteral("Ci sono piazzole senza caposquadra:"));
    for (int k = 1; k <= n; ++k) {
        if (firstRun) {
            EXPECT_LE(onButt[k], most) << "butt " << k;  // the overflow was refused
        }
        EXPECT_LE(captains[k], 1) << "butt " << k;
        if (!captainsMissing) {
            EXPECT_EQ(captains[k], 1) << "butt " << k;
        }
        // two markers wherever two archers of two companies could mark; otherwise all there are
        const int couldMark = static_cast<int>(markerCompanies.value(k).size());
        // With candidates from three companies two markers are expected, with candidates from one
        // company one, and none where only the captain, cubs or scouts are present.
        EXPECT_EQ(markers[k], std::min(2, couldMark)) << "markers of butt " << k;
    }
    // Guards the generated data: without a qualified archer present the captain rules would have
    // nothing to work on.
    EXPECT_GT(qualifiedPresent, 0);
}

TEST_F(ButtAssignmentTest, GeneratedCompetitionsKeepEveryRuleOfTheDistribution) {
    for (const int size : {30, 120, 600}) {
        SCOPED_TRACE(size);
        CompetitionDay day;
        const int most = 12;
        const int least = 3;
        const int companyMax = 2;
        // One butt for every ten entrants keeps the number of butts at its limit: 120 at 8 per
        // butt would ask for 15, but there are 12.
        day.addCompetition(1, size / 10, most, least);
        // Seeded with the size, so each size gives the same day on every run and a failure can be
        // repeated. Adding, removing or reordering a draw changes all the data that follows it.
        QRandomGenerator gen(static_cast<quint32>(size));
        const char* const categories[] = {"AS", "LB", "RI", "AN", "CO", "SL", "SI"};
        const char* const classes[] = {"SEM", "SEF", "CAM", "CUM", "SCF"};
        // count entrants from card first, some of them paired to the heads in pairable (or to
        // one of their own), some qualified captains, some without a company
        auto generate = [&](qint64 first, int count, const QVector<qint64>& pairable,
                            QVector<qint64>& headsMade) {
            std::vector<CompetitionDay::Archer> archers;
            std::vector<CompetitionDay::Entry> entries;
            qint64 head = 0;
            int followersLeft = 0;
            for (qint64 card = first; card < first + count; ++card) {
                // One branch at most applies to a card, so a follower is never a head himself and
                // groups stay one level deep. A new head takes the next one to three cards as
                // followers, fewer if the count runs out.
                QVariant pairedTo;
                if (followersLeft > 0) {
                    pairedTo = head;
                    --followersLeft;
                } else if (!pairable.isEmpty() && gen.bounded(4) == 0) {
                    pairedTo = pairable[gen.bounded(static_cast<int>(pairable.size()))];
                } else if (gen.bounded(6) == 0) {
                    head = card;
                    headsMade << card;
                    followersLeft = 1 + gen.bounded(3);
                }
                const bool companyless = gen.bounded(10) == 0;
                // About one archer in ten has no company. The others share three companies at 30
                // entrants, 6 at 120 and 30 at 600, enough to make the company limit bite.
                archers.push_back(
                    {card,
                     companyless ? QString()
                                 : QStringLiteral("K%1").arg(gen.bounded(std::max(3, size / 20))),
                     gen.bounded(6) == 0 ? 1 : 0});
                // About one in twenty is waiting and one in twenty absent, drawn separately, so an
                // entrant can be both. All are confirmed.
                entries.push_back({card, QString::fromLatin1(classes[gen.bounded(5)]),
                                   QString::fromLatin1(categories[gen.bounded(7)]),
                                   gen.bounded(20) == 0 ? 1 : 0, gen.bounded(20) == 0 ? 1 : 0, 1,
                                   pairedTo});
            }
            day.addArchers(archers);
            day.addEntries(entries);
        };
        QVector<qint64> heads;
        // There are no earlier heads to pair with yet, so followers come only from groups made in
        // this call. The heads are kept for the late entrants.
        generate(1, size, {}, heads);
        LenientPrompter answers;
        const ButtAssignment::Result r = assignOn(day, 8, companyMax, &answers);
        ASSERT_EQ(r.outcome, ButtAssignment::Outcome::Done);
        // A full run placed everybody, so the company limit is checked from card 1 on, and the
        // room on each butt as well.
        expectRulesOfTheDistribution(day, r, answers.report, most, companyMax, true, 1);

        // late entrants, some of them captains, some following heads already placed: "only
        // the missing" keeps every rule
        LenientPrompter late(true);
        QVector<qint64> lateHeads;
        // The late cards start after the first ones, so 30 entrants are followed by cards 31 to
        // 36. About a quarter of those not in a new late group follow an earlier head, who may
        // himself be waiting or absent.
        generate(size + 1, size / 5, heads, lateHeads);
        const ButtAssignment::Result again = assignOn(day, 8, companyMax, &late);
        ASSERT_EQ(again.outcome, ButtAssignment::Outcome::Done);
        // Checks the whole day again, not just the late cards. The room per butt is no longer held
        // to, and the company limit only for singles from card size + 1 on.
        expectRulesOfTheDistribution(day, again, late.report, most, companyMax, false, size + 1);
    }
}

}  // namespace
