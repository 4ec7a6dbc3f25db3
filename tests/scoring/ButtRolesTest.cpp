/*
 * Exercises the captain and marker roles of a butt, the pairing and role checks, and the colours
 * of the butt list, all on one small competition. The fixture stores six entrants on two butts;
 * each test changes roles through ButtRoles and reads them back from the database, or opens a
 * ButtList over the same rows. Roles are stored as 2 for captain, 1 for marker and 0 for neither,
 * and butt -1 means none assigned. Questions and messages go to the scripted user, so each
 * expected dialog is registered before the call that raises it.
 */
#include "platform/ui/Colors.h"
#include "scoring/ButtList.h"
#include "scoring/ButtRoles.h"
#include "scoring/ScoringFixture.h"

namespace {

using scoring::ButtRoles;

// The carriage return belongs to the expected text.
const QString kUnqualified = QStringLiteral(
    "L'arciere selezionato non possiede la qualifica FIARC di caposquadra:\rImpostarlo "
    "ugualmente?");

class ButtRolesTest : public ScoringFixture {
  protected:
    ButtRolesTest() {
        addCompetition(1, 5, 6, 3);
        // butt 1: captain 1, marker 2, 3 and a cub; 4 is qualified
        addArchers({{1, "A", 1}, {2, "B"}, {3, "C"}, {4, "D", 1}, {5, "E"}, {6, "F"}});
        // The last two values of an entry are butt and role. Card 6, a scout, is alone on butt 2
        // without a role, which gives the role check a butt with neither captain nor marker.
        addEntries({{1, "SEM", "AS", 0, 0, 1, {}, 1, 2},
                    {2, "SEM", "AS", 0, 0, 1, {}, 1, 1},
                    {3, "SEM", "AS", 0, 0, 1, {}, 1, 0},
                    {4, "SEM", "AS", 0, 0, 1, {}, 1, 0},
                    {5, "CUM", "AS", 0, 0, 1, {}, 1, 0},
                    {6, "SCF", "AS", 0, 0, 1, {}, 2, 0}});
    }
    // Built after the base fixture, whose data, transaction and user it works on.
    ButtRoles roles{data, trGara, user};
};

// The steps share one database, so each starts from the roles the step before left and their order
// matters. Step two passes role 2 for card 4 because step one made him captain; choosing him again
// leaves nobody with role 2. In step three card 2 gives up marking to become captain, so his 1
// turns into 2.
TEST_F(ButtRolesTest, TheCaptainMovesToWhoeverIsChosenAndAChosenCaptainLeavesTheButtWithout) {
    struct Step {
        const char* name;
        qint64 card;
        int role;
        bool qualified;
        ui::Button answer;
        QList<int> rolesAfter;  // of cards 1..5
    } steps[] = {
        {"a qualified archer takes over", 4, 0, true, ui::Button::None, {0, 1, 0, 2, 0}},
        {"the captain chosen again: none", 4, 2, true, ui::Button::None, {0, 1, 0, 0, 0}},
        {"a marker made captain, after the question",
         2,
         1,
         false,
         ui::Button::Yes,
         {0, 2, 0, 0, 0}},
        {"the question answered No changes nothing", 3, 0, false, ui::Button::No, {0, 2, 0, 0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Only an archer without the qualification raises the question, so it is registered for
        // those steps alone.
        if (!s.qualified) user.expectAsk(kUnqualified, QStringLiteral("Attenzione"), s.answer);
        roles.ToggleCaptain(1, 1, s.card, s.role);
        QList<int> after;
        for (qint64 card = 1; card <= 5; ++card) after << roleOf(card);
        EXPECT_EQ(after, s.rolesAfter);
    }
}

// The arguments are competition, butt, card, the role he has now and his class. The result tells
// whether the role was changed: a captain is refused with a message, while a cub or a scout
// depends on the answer.
TEST_F(ButtRolesTest, MarkersToggleWithoutQuestionsButCaptainsCubsAndScoutsAreHeldBack) {
    user.expectShow(QString::fromUtf8("L'arciere selezionato è già caposquadra non può essere "
                                      "segnato come marcatore!"),
                    QStringLiteral("Attenzione"));
    EXPECT_FALSE(roles.ToggleMarker(1, 1, 1, 2, QStringLiteral("SEM")));
    // Card 2 holds role 1, so the toggle takes it away.
    EXPECT_TRUE(roles.ToggleMarker(1, 1, 2, 1, QStringLiteral("SEM")));  // removed, no question
    EXPECT_EQ(roleOf(2), 0);
    user.expectAsk(QString::fromUtf8("L'arciere selezionato è un cucciolo: Segnarlo comunque come "
                                     "marcatore?"),
                   QStringLiteral("Attenzione"), ui::Button::No);
    EXPECT_FALSE(roles.ToggleMarker(1, 1, 5, 0, QStringLiteral("CUM")));
    EXPECT_EQ(roleOf(5), 0);
    user.expectAsk(QString::fromUtf8("L'arciere selezionato è uno Scout: Segnarlo comunque come "
                                     "marcatore?"),
                   QStringLiteral("Attenzione"), ui::Button::Yes);
    // The scout is the entrant of butt 2, and the answer Yes makes him a marker there.
    EXPECT_TRUE(roles.ToggleMarker(1, 2, 6, 0, QStringLiteral("SCF")));
    EXPECT_EQ(roleOf(6), 1);
}

TEST_F(ButtRolesTest, RemovingTheButtsClearsEveryButtAndRoleAfterTheQuestion) {
    const QString question = QStringLiteral("Rimuovere tutte le assiegnazioni alle piazzole?");
    user.expectAsk(question, QStringLiteral("Cancellazione piazzole"), ui::Button::No);
    // Answering No must leave the butts as they were; card 1 still stands on butt 1.
    EXPECT_FALSE(roles.RemoveAll(1));
    EXPECT_EQ(buttOf(1), 1);
    user.expectAsk(question, QStringLiteral("Cancellazione piazzole"), ui::Button::Yes);
    EXPECT_TRUE(roles.RemoveAll(1));
    // Six is the number of entries the fixture stores, so the count proves that none kept a butt
    // or a role.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from ISCRITTI where IS_PIAZZOLA = -1 and "
                                    "IS_CAPOSQ = 0"))
                  .toLongLong(),
              6);
}

TEST_F(ButtRolesTest, ThePairingCheckNamesEveryFollowerAwayFromHisHead) {
    // The seventh value of an entry is the card of the head he shoots with; an entry with {}
    // follows nobody.
    addArchers({{20, "G"}, {21, "G"}, {22, "G"}, {23, "G"}, {24, "G"}, {30, "H"}});
    addEntries({{20, "SEM", "AS", 0, 0, 1, {}, 5, 0},   // head on butt 5
                {21, "SEM", "AS", 0, 0, 1, 20, 3, 0},   // away from him
                {22, "SEM", "AS", 0, 0, 1, 20, 5, 0},   // with him
                {23, "SEM", "AS", 0, 0, 1, 99, -1, 0},  // head not entered
                {30, "SEM", "AS", 0, 1, 1, {}, 2, 0},   // absent head
                {24, "SEM", "AS", 0, 0, 1, 30, 2, 0}});
    // One line per follower, in order of card, worded by what is wrong: the head is on another
    // butt, is not entered, or is absent. Card 24 is reported although he stands on butt 2 like
    // his head, because card 30 is absent; card 22 is with his head and gets no line.
    EXPECT_EQ(roles.PairingProblems(1),
              (QStringList{QStringLiteral("Arciere 21 piazzola 3: Dovrebbe trovarsi con 20 "
                                          "Piazzola 5"),
                           QStringLiteral("Arciere 23 piazzola non assegnata: Dovrebbe trovarsi "
                                          "con 99 che non risulta iscritto "),
                           QStringLiteral("Arciere 24 piazzola 2: Dovrebbe trovarsi con 30 che "
                                          "risulta assente ")}));
    user.expectReminder(roles.PairingProblems(1));
    roles.VerifyPairings(1);
}

// No entry of the fixture names a head, so there is no pairing to break and the message takes the
// place of the reminder.
TEST_F(ButtRolesTest, AllPairingsRespectedIsSaidInAMessage) {
    user.expectShow(QStringLiteral("Tutti gli accoppiamenti sono stati rispettati"),
                    QStringLiteral("Trivola"));
    roles.VerifyPairings(1);
}

TEST_F(ButtRolesTest, TheRoleCheckListsButtsWithoutCaptainOrTwoMarkersAndTheUserDecides) {
    // butt 1: one captain, one marker; butt 2: no captain, no marker
    const QStringList report{
        QStringLiteral("Le seguenti piazzole non hanno caposquadra:"),
        QStringLiteral("2"),
        ButtRoles::Separator,
        QStringLiteral("Le seguenti piazzole hanno un numero eccessivo o insufficiente di "
                       "marcatori:"),
        QStringLiteral("1"),
        QStringLiteral("2"),
        ButtRoles::Separator};
    // The final argument is the user's answer, and the check returns it. The closing question line
    // belongs to the dialog only: after a No the reminder carries the report without it.
    user.expectLines(report + QStringList{QStringLiteral("CONTINUARE?")}, true, true);
    EXPECT_TRUE(roles.CheckButtRoles(1));
    user.expectLines(report + QStringList{QStringLiteral("CONTINUARE?")}, true, false);
    user.expectReminder(report);
    EXPECT_FALSE(roles.CheckButtRoles(1));

    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_CAPOSQ = 1 where IS_TESSERA in "
                                           "(3, 4)"));  // three markers on butt 1
    // Moving card 6 leaves butt 2 empty, and a butt without entrants is not reported. Butt 1 now
    // has its captain but three markers, cards 2, 3 and 4, so only the marker section remains.
    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 1 where IS_TESSERA = 6"));
    user.expectLines({QStringLiteral("Le seguenti piazzole hanno un numero eccessivo o "
                                     "insufficiente di marcatori:"),
                      QStringLiteral("1"), ButtRoles::Separator, QStringLiteral("CONTINUARE?")},
                     true, true);
    EXPECT_TRUE(roles.CheckButtRoles(1));
    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_CAPOSQ = 0 where IS_TESSERA = 4"));
    // Cards 2 and 3 are the two markers and card 1 the captain, so the check passes without a
    // dialog, and none is registered.
    EXPECT_TRUE(roles.CheckButtRoles(1));  // nothing to say
}

TEST_F(ButtRolesTest, TheButtListTellsFullnessScoresRolesAndStatesApart) {
    // Neither newcomer counts as present on butt 2, since one is waiting and the other absent;
    // card 6 remains the only one counted.
    addArchers({{40, "X"}, {41, "X"}});
    addEntries({{40, "SEM", "AS", 1, 0, 1, {}, 2, 0},    // waiting
                {41, "SEM", "AS", 0, 1, 0, {}, 2, 0}});  // absent, unconfirmed
    // One scored archer among the five of butt 1 is enough for the scores colour below.
    setScores(2, {10, 1, 0});
    scoring::ButtList list(data, trGara);
    list.open(1, 4, 2);
    ds::Dataset& butts = list.qPiazzole;
    // butt 1 has five present (more than 4), butt 2 one (fewer than 2)
    ASSERT_EQ(butts.recordCount(), 2);
    // The same row gives two colours: the flag chooses between how full the butt is and whether
    // scores are in.
    EXPECT_EQ(list.ButtColour(0, false), Colors::Overfull);
    EXPECT_EQ(list.ButtColour(0, true), Colors::ScoresIn);
    EXPECT_EQ(list.ButtColour(1, false), Colors::Underfull);
    EXPECT_EQ(scoring::ButtList::ButtText(-1), QStringLiteral("Non Ass."));
    EXPECT_EQ(scoring::ButtList::QualifiedText(1), QStringLiteral("X"));
    EXPECT_EQ(scoring::ButtList::QualifiedText(0), QString());

    using C = scoring::ButtList::EntrantColumn;
    const ds::Dataset& e = list.qIscrInPiazz;
    // Searches the rows of the current butt only and returns -1 for a card that is not among them.
    auto rowOf = [&e](qint64 card) {
        for (int r = 0; r < e.recordCount(); ++r)
            if (e.valueAt(r, e.field(QStringLiteral("IS_TESSERA"))).toLongLong() == card) return r;
        return -1;
    };
    // captain first, then the marker
    EXPECT_EQ(rowOf(1), 0);
    EXPECT_EQ(rowOf(2), 1);
    EXPECT_EQ(list.EntrantColour(rowOf(1), C::Other), Colors::Captain);
    EXPECT_EQ(list.EntrantColour(rowOf(2), C::Other), Colors::Marker);
    EXPECT_EQ(list.EntrantColour(rowOf(5), C::Klass), Colors::Cub);
    // The cub's colour marks his class cell alone; an invalid colour means the cell has none of
    // its own.
    EXPECT_FALSE(list.EntrantColour(rowOf(5), C::Other).isValid());

    // The entrant list follows the current butt, so the same reference now reads the rows of butt
    // 2. Colours asked for before this move would concern butt 1.
    butts.moveTo(1);  // butt 2
    EXPECT_EQ(list.EntrantColour(rowOf(40), C::Other), Colors::Waiting);
    EXPECT_EQ(list.EntrantColour(rowOf(41), C::Card), Colors::Absent);
    EXPECT_EQ(list.EntrantColour(rowOf(6), C::Klass), Colors::Scout);
}

}  // namespace
