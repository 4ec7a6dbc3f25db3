/*
 * Tests how a competition's positions are worked out and stored in ISCRITTI. Each test enters a
 * competition, archers, entries and scores through the fixture, declares the messages the user
 * must be shown, runs Ranking and reads the stored columns back with plain SQL. The messages have
 * to be declared before the call that shows them. Positions are held per entry, so an archer
 * entered in two competitions has two of them.
 */
#include "platform/dataset/Errors.h"
#include "scoring/Ranking.h"
#include "scoring/RankingState.h"
#include "scoring/ScoringFixture.h"
#include "support/RowsUpdated.h"

namespace {

using scoring::Ranking;

const QString kPlain = QStringLiteral("Trivola by QVN");
const QString kDone = QStringLiteral("Classifica generata con successo!");

class RankingTest : public ScoringFixture {
  protected:
    // The column name is pasted into the SQL because an identifier cannot be a bound parameter;
    // card and competition are bound. An entry without a position compares equal to QVariant(),
    // which is how the tests tell "not ranked" from a number.
    QVariant position(qint64 card, const char* column = "IS_CLASSIF", qint64 competition = 1) {
        return stored(QStringLiteral("select %1 from ISCRITTI where IS_TESSERA = :T and "
                                     "IS_IDGARA = :G")
                          .arg(QLatin1String(column)),
                      {card, competition});
    }
    // Results come in the order the cards are given, so they can be compared with a literal list.
    // The competition is not a parameter here: position() falls back to competition 1.
    QList<QVariant> positions(std::initializer_list<qint64> cards,
                              const char* column = "IS_CLASSIF") {
        QList<QVariant> out;
        for (qint64 card : cards) out << position(card, column);
        return out;
    }
    // The base fixture is constructed before this member, so its trGara and user already exist
    // when they are passed here.
    Ranking ranking{trGara, user};
};

// A position is the row number in the sorted group, except that an entrant equal to the one before
// takes the same position. With 100/10/5 twice and then 90/12/8 the rows are 1, 2, 3 and the
// positions 1, 1, 3: no 2 is given out.
TEST_F(RankingTest, EqualResultsShareAPositionAndTheNextTakesItsRowNumber) {
    struct Case {
        const char* name;
        int arrows;
        std::vector<Scores> scores;  // of cards 1, 2, 3
        QList<QVariant> expected;
    } cases[] = {
        {"ties on every score", 0, {{100, 10, 5}, {100, 10, 5}, {90, 12, 8}}, {1, 1, 3}},
        {"super-spots decide", 0, {{100, 10, 4}, {100, 10, 5}, {90, 12, 8}}, {2, 1, 3}},
        {"arrows decide when used",
         1,
         {{100, 10, 5, 20}, {100, 10, 5, 22}, {100, 10, 5, 22}},
         {3, 1, 1}},
        {"arrows ignored when not used",
         0,
         {{100, 10, 5, 20}, {100, 10, 5, 22}, {99, 0, 0, 0}},
         {1, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh day for each case, since every case enters competition 1 and cards 1 to 3 again.
        // Ranking is therefore built on this day's transaction and user, not taken from the
        // fixture.
        CompetitionDay day;
        // The fifth argument says whether arrows count. With 0, cards 1 and 2 at 100/10/5 tie
        // although their arrows are 20 and 22; with 1, the 22s share first place and the 20 is
        // third.
        day.addCompetition(1, 4, 6, 3, c.arrows);
        day.addArchers({{1, "A"}, {2, "B"}, {3, "C"}});
        day.addEntries({{1}, {2}, {3}});
        for (qint64 card = 1; card <= 3; ++card) day.setScores(card, c.scores[card - 1]);
        day.user.expectShow(kDone, kPlain);
        EXPECT_TRUE(Ranking(day.trGara, day.user).PrepareRanking(1));
        QList<QVariant> got;
        for (qint64 card = 1; card <= 3; ++card)
            got << day.stored(QStringLiteral("select IS_CLASSIF from ISCRITTI where IS_TESSERA "
                                             "= :T"),
                              {card});
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(RankingTest, GroupsAreRankedApartAndOnlyConfirmedPresentEntrantsGetAPosition) {
    addCompetition(1, 4, 6, 3);
    addCompetition(2, 4, 6, 3);
    addArchers({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}});
    // Class and category together make a group, so cards 1, 2 and 5 fall into three different
    // ones. Card 1 is also entered in competition 2, the last value of its second row.
    addEntries({{1, "SEM", "AS"},
                {2, "SEF", "AS"},        // alone in his group
                {3, "SEM", "AS", 1},     // waiting
                {4, "SEM", "AS", 0, 1},  // absent
                {5, "SEM", "LB"},        // another category
                {1, "SEM", "AS", 0, 0, 1, {}, -1, 0, 2}});
    for (qint64 card = 1; card <= 5; ++card) setScores(card, {100 - card, 1, 1});
    // Seven is a position this ranking could not produce with so few entrants, so finding it
    // afterwards proves that the row was left alone.
    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_CLASSIF = 7 where IS_IDGARA = 2"));
    user.expectShow(kDone, kPlain);
    ranking.ComputeRanking(1);
    // Cards 1, 2 and 5 are each first in their own group, although their points are 99, 98 and 95.
    // Cards 3 and 4 share card 1's group but get no position.
    EXPECT_EQ(positions({1, 2, 3, 4, 5}), (QList<QVariant>{1, 1, QVariant(), QVariant(), 1}));
    EXPECT_EQ(position(1, "IS_CLASSIF", 2), 7);  // the other competition keeps its positions
    // the category of the last ranking is remembered for the next entry, with the ranking
    EXPECT_EQ(stored(QStringLiteral("select AR_LASTCAT from ARCIERI where AR_TESSERA = 5")),
              QStringLiteral("LB"));
    // Card 3 is waiting and so not ranked, and its category is not remembered either.
    EXPECT_FALSE(
        stored(QStringLiteral("select AR_LASTCAT from ARCIERI where AR_TESSERA = 3")).isValid());
}

// A ranking prepared again writes only what differs from what is stored: on unchanged scores no
// entry and no archer at all, only the mark of the preparation; after one entrant is found
// absent, his cleared position and the positions that moved up.
TEST_F(RankingTest, PreparedAgainItWritesOnlyTheRowsWhoseValuesChange) {
    addCompetition(1, 4, 6, 3);  // arrows not counted: the ranking sets them all alike
    addArchers({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
    addEntries({{1}, {2}, {3}, {4}});
    for (qint64 card = 1; card <= 4; ++card) setScores(card, {110 - 10 * card, 1, 1, 5});
    user.expectShow(kDone, kPlain);
    ranking.ComputeRanking(1);
    EXPECT_EQ(positions({1, 2, 3, 4}), (QList<QVariant>{1, 2, 3, 4}));

    struct Written {
        qint64 entries, archers, marks;
    };
    // The counts are running totals, so only the difference between two readings says what one
    // ranking wrote.
    auto written = [&] {
        return Written{rowsUpdated(data.dbTrivola, QStringLiteral("ISCRITTI")),
                       rowsUpdated(data.dbTrivola, QStringLiteral("ARCIERI")),
                       rowsUpdated(data.dbTrivola, QStringLiteral("CLASSIFICHE"))};
    };
    // Read after the first ranking, whose own writes of positions, arrows and categories would
    // otherwise be counted.
    Written before = written();
    user.expectShow(kDone, kPlain);
    ranking.ComputeRanking(1);
    Written after = written();
    EXPECT_EQ(after.entries - before.entries, 0);
    EXPECT_EQ(after.archers - before.archers, 0);
    EXPECT_EQ(after.marks - before.marks, 1);
    EXPECT_EQ(scoring::rankingState(trGara, 1), scoring::RankingState::Current);

    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_ASSENTE = 1 where IS_TESSERA = 2"));
    // Read again after the update above, which itself changes a row of ISCRITTI and must not count
    // as the ranking's.
    before = written();
    user.expectShow(kDone, kPlain);
    ranking.ComputeRanking(1);
    after = written();
    EXPECT_EQ(positions({1, 2, 3, 4}), (QList<QVariant>{1, QVariant(), 2, 3}));
    EXPECT_EQ(after.entries - before.entries, 3);  // 2 cleared, 3 and 4 moved up
    EXPECT_EQ(after.archers - before.archers, 0);
}

TEST_F(RankingTest, UnconfirmedEntrantsWarnAndMissingScoresStop) {
    addCompetition(1, 4, 6, 3);
    addArchers({{1, "A", 0, "ROSSI"}, {2, "B", 0, "BIANCHI"}, {3, "C", 0, "VERDI"}});
    addEntries({{1}, {2, "SEM", "AS", 0, 0, 0}, {3}});
    setScores(1, {10, 1, 1});
    setScores(3, {12, 1, 1});
    // Shared by all three attempts below: the third box shows these same lines first and adds its
    // own after them.
    const QStringList unconfirmed{
        QStringLiteral("I seguenti arcieri non risultano confermati: se si continua verranno "
                       "ignorati nella classifica."),
        QString(),
        QStringLiteral("2 BIANCHI Nome"),
        QString(),
        Ranking::LongSeparator,
        QString()};
    // The second argument says whether going on is offered, the third what the user answers. Here
    // he goes on, so card 2 is left out and card 3 with 12 points comes before card 1 with 10.
    user.expectLines(unconfirmed, true, true);
    user.expectShow(kDone, kPlain);
    EXPECT_TRUE(ranking.PrepareRanking(1));
    EXPECT_EQ(positions({1, 2, 3}), (QList<QVariant>{2, QVariant(), 1}));

    // giving up leaves the reminder
    user.expectLines(unconfirmed, true, false);
    user.expectReminder({QStringLiteral("Prima di continuare verificare i seguenti arcieri"),
                         Ranking::ShortSeparator, QStringLiteral("Verificare la conferma di:"),
                         QStringLiteral("2 BIANCHI Nome"), Ranking::LongSeparator, QString()});
    EXPECT_FALSE(ranking.PrepareRanking(1));

    // a confirmed entrant without scores: only "Annulla l'elaborazione"
    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_SUPER = null where IS_TESSERA = 3"));
    // One empty score is enough: card 3 still has its points and spots and lacks only the
    // super-spots. Card 2 has no scores at all, but being unconfirmed it is named only in the
    // first list.
    user.expectLines(
        unconfirmed + QStringList{QString::fromUtf8("Prima di procedere è neccessario inserire il "
                                                    "punteggio ottenuto dai seguenti arcieri:"),
                                  QString(), QStringLiteral("3 VERDI Nome"), QString(),
                                  Ranking::LongSeparator, QString(),
                                  QStringLiteral("NON E' POSSIBILE PROCEDERE CON LA STESURA "
                                                 "DELLA CLASSIFICA"),
                                  QString(), Ranking::LongSeparator},
        false, false);
    // Both lists go into one reminder, the unconfirmed first and then the scores that must be
    // entered.
    user.expectReminder({QStringLiteral("Prima di continuare verificare i seguenti arcieri"),
                         Ranking::ShortSeparator, QStringLiteral("Verificare la conferma di:"),
                         QStringLiteral("2 BIANCHI Nome"), Ranking::LongSeparator, QString(),
                         QStringLiteral("OBBLIGATORIO: Inserire i punteggi di"),
                         QStringLiteral("3 VERDI Nome"), Ranking::LongSeparator});
    EXPECT_FALSE(ranking.PrepareRanking(1));
}

// A class or category deleted from the registers while entries still use it (a database from
// before the refusal may hold such entries): the ranking is not made, naming them, rather than
// made without them.
TEST_F(RankingTest, AnEntryOfAClassOrCategoryNoLongerInTheRegistersStopsTheRanking) {
    addCompetition(1, 4, 6, 3);
    addArchers({{1, "A", 0, "ROSSI"}, {2, "B", 0, "BIANCHI"}, {3, "C", 0, "VERDI"}});
    // The category of card 3 is padded with a space, yet the message quotes it as "QQ", without
    // the padding.
    addEntries({{1}, {2, "XX"}, {3, "SEM", "QQ "}});
    // Everyone has full scores and is confirmed, so the unknown codes are the only thing that can
    // stop the ranking.
    for (qint64 card = 1; card <= 3; ++card) setScores(card, {100, 10, 5});
    const QStringList unknown{QStringLiteral("2 BIANCHI Nome: classe \"XX\" non in archivio"),
                              QStringLiteral("3 VERDI Nome: categoria \"QQ\" non in archivio")};
    user.expectLines(QStringList{QString::fromUtf8("Le seguenti iscrizioni hanno una classe o una "
                                                   "categoria che non è più in archivio: "
                                                   "correggerle prima della classifica."),
                                 QString()} +
                         unknown + QStringList{QString(), Ranking::LongSeparator},
                     false, false);
    user.expectReminder(
        QStringList{QStringLiteral("Prima di continuare verificare i seguenti "
                                   "arcieri"),
                    Ranking::ShortSeparator,
                    QStringLiteral("OBBLIGATORIO: correggere classe o categoria di")} +
        unknown + QStringList{Ranking::LongSeparator});
    EXPECT_FALSE(ranking.PrepareRanking(1));
    // Card 1 has valid codes but gets no position either: one bad entry holds back the whole
    // ranking.
    EXPECT_EQ(positions({1, 2, 3}), (QList<QVariant>{QVariant(), QVariant(), QVariant()}));
}

TEST_F(RankingTest, SpecialRankingsTieAndAnEmptySpecialScoreStoresNothing) {
    addCompetition(1, 4, 6, 3, 0, 1, 1);
    addArchers({{1, "A"}, {2, "B"}, {3, "C"}});
    addEntries({{1}, {2}, {3, "SEM", "AS", 0, 1}});  // the absent one is ranked here too
    // The fifth score feeds IS_CLASSIF_1 and the sixth IS_CLASSIF_2. The fifth is 30, 30 and 25,
    // giving 1, 1, 3; the sixth is missing for card 3 alone.
    setScores(1, {10, 1, 1, {}, 30, 5});
    setScores(2, {10, 1, 1, {}, 30, 7});
    setScores(3, {{}, {}, {}, {}, 25, {}});
    user.expectShow(QStringLiteral("Classifica Roving generata con successo!"), kPlain);
    user.expectShowStartingWith(
        QString::fromUtf8("Si sono verificati errori durante l'elaborazione della classifica Tiro"),
        kPlain);
    // The first special ranking succeeds and is announced before the second fails, so both
    // messages are expected although the call ends in an exception.
    EXPECT_THROW(ranking.PrepareSpecialRankings(1), ds::UserError);
    // The failure of the second ranking does not undo the positions stored by the first.
    EXPECT_EQ(positions({1, 2, 3}, "IS_CLASSIF_1"), (QList<QVariant>{1, 1, 3}));
    // Cards 1 and 2 have a sixth score, 5 and 7, but stay without a position because card 3 has
    // none.
    EXPECT_EQ(positions({1, 2, 3}, "IS_CLASSIF_2"),
              (QList<QVariant>{QVariant(), QVariant(), QVariant()}));
}

}  // namespace
