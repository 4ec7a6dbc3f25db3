/*
 * Exercises the score-entry window on a small competition: whom and what it lists, when it saves,
 * how it writes lines from a file and how it swaps two butts. A test fills the database, then
 * builds a ScoreEntry on a transaction and opens it on a butt. Scores go in by typing into
 * tbPiazzola and calling Save or Cancel, or through TypeScores on the current row. Expected
 * dialogs are registered on the user object before the call that raises them.
 */
#include "scoring/ScoreEntry.h"
#include "scoring/ScoringFixture.h"
#include "support/RowsUpdated.h"

namespace {

using scoring::ScoreEntry;

const QString kIncomplete = QStringLiteral("Prima di salvare inserire tutti i punteggi!");
const QString kScoresCaption = QStringLiteral("Inserimento punteggi");

class ScoreEntryTest : public ScoringFixture {
  protected:
    // Puts four entrants on butt 2 and one on butt 4, with butts 1 and 3 left empty and no points
    // stored. Call it before opening a ScoreEntry.
    void field(qint64 arrows, qint64 special1 = 0) {
        addCompetition(1, 4, 6, 3, static_cast<int>(arrows), static_cast<int>(special1));
        // Surnames run against card order, so the grid shows cards 2, 1, 3 and a test can tell
        // sorting by name from sorting by card.
        addArchers({{1, "A", 1, "ROSSI"},
                    {2, "B", 0, "BIANCHI"},
                    {3, "C", 0, "VERDI"},
                    {4, "D", 0, "NERI"},
                    {5, "E", 0, "GIALLI"}});
        addEntries({{1, "SEM", "AS", 0, 0, 1, {}, 2, 2},
                    {2, "SEM", "AS", 0, 0, 1, {}, 2, 1},
                    {3, "SEM", "AS", 0, 1, 1, {}, 2, 0},  // absent, still listed
                    {4, "SEM", "AS", 0, 0, 0, {}, 2, 0},  // unconfirmed: not listed
                    {5, "CAF", "LB", 0, 0, 1, {}, 4, 1}});
    }
    // Types the scores of the current rows, in the grid's order (BIANCHI, ROSSI, VERDI).
    void type(ScoreEntry& entry, const std::vector<std::vector<QVariant>>& rows) {
        ds::Dataset& d = entry.tbPiazzola;
        // The position in a row picks the field, so a row holds at most five values. A shorter row
        // leaves the remaining fields untouched, while an empty QVariant is written as a missing
        // score.
        const char* const fields[] = {"IS_PUNTI", "IS_SPOT", "IS_SUPER", "IS_BERSAGLI",
                                      "IS_SPEC_1"};
        for (size_t r = 0; r < rows.size(); ++r) {
            d.moveTo(static_cast<int>(r));
            d.edit();
            for (size_t f = 0; f < rows[r].size(); ++f)
                d.field(QLatin1String(fields[f])).setValue(rows[r][f]);
            d.post();
        }
    }
    // Shared by every ScoreEntry a fixture test opens; as a member it outlives those local
    // windows.
    db::Transaction trPiazzola{data.dbTrivola, db::TxMode::ReadCommitted};
};

TEST_F(ScoreEntryTest, TheWindowListsTheConfirmedEntrantsOfTheButtWithTheColumnsInUse) {
    field(0, 1);
    ScoreEntry entry(trPiazzola, user);
    entry.open(1, 2);
    EXPECT_EQ(entry.Title(), QStringLiteral("Piazzola 2"));
    QStringList names;
    for (int r = 0; r < entry.tbPiazzola.recordCount(); ++r)
        names << entry.tbPiazzola.valueAt(r, entry.tbPiazzola.field(QStringLiteral("ARCIERE")))
                     .toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("BIANCHI Nome"), QStringLiteral("ROSSI Nome"),
                                  QStringLiteral("VERDI Nome")}));
    EXPECT_FALSE(entry.isVisible(ScoreEntry::Frecce));
    EXPECT_TRUE(entry.isVisible(ScoreEntry::Spc1));
    EXPECT_FALSE(entry.isVisible(ScoreEntry::Spc2));
    EXPECT_EQ(entry.lastVisibleColumn(), ScoreEntry::Spc1);
    EXPECT_EQ(entry.specialName(1), QStringLiteral("Roving"));
    EXPECT_EQ(entry.buttItems(),
              (QStringList{QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"), QStringLiteral("4")}));
    // An index into buttItems, not a butt number: -1 sits at index 0, so butt 2 is at index 2.
    EXPECT_EQ(entry.buttItem(), 2);
    entry.LoadButt(1, -1);
    EXPECT_EQ(entry.buttItem(), 0);
    EXPECT_TRUE(entry.tbPiazzola.isEmpty());
}

TEST_F(ScoreEntryTest, SavingNeedsEveryScoreInUseAndAZeroIsAScore) {
    struct Case {
        const char* name;
        int arrows;
        std::vector<std::vector<QVariant>> typed;
        bool saved;
        // Zero-based grid row where the refused save leaves the cursor; -1 marks the saved cases,
        // where it isn't checked.
        int stopsAtRow;
    } cases[] = {
        {"all three, no arrows", 0, {{90, 5, 1}, {0, 0, 0}, {70, 2, 0}}, true, -1},
        {"a missing super-spot", 0, {{90, 5, 1}, {80, 3, {}}, {70, 2, 0}}, false, 1},
        {"arrows in use and one missing",
         1,
         {{90, 5, 1, 30}, {80, 3, 0, 28}, {70, 2, 0, {}}},
         false,
         2},
        {"arrows in use and all there",
         1,
         {{90, 5, 1, 30}, {80, 3, 0, 28}, {70, 2, 0, 0}},
         true,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh day for each case, so scores saved by one case can't fill a gap in the next.
        CompetitionDay day;
        day.addCompetition(1, 4, 6, 3, c.arrows);
        day.addArchers({{1, "A", 0, "N1"}, {2, "B", 0, "N2"}, {3, "C", 0, "N3"}});
        day.addEntries({{1, "SEM", "AS", 0, 0, 1, {}, 1},
                        {2, "SEM", "AS", 0, 0, 1, {}, 1},
                        {3, "SEM", "AS", 0, 0, 1, {}, 1}});
        db::Transaction tr(day.data.dbTrivola, db::TxMode::ReadCommitted);
        ScoreEntry entry(tr, day.user);
        entry.open(1, 1);
        type(entry, c.typed);
        if (!c.saved) day.user.expectShow(kIncomplete, kScoresCaption);
        EXPECT_EQ(entry.Save(), c.saved);
        if (!c.saved) {
            EXPECT_EQ(entry.tbPiazzola.recNo(), c.stopsAtRow);
            entry.Cancel();
        }
        // Saving is all or nothing: with one score missing, the two complete rows must not reach
        // the table either.
        EXPECT_EQ(day.stored(QStringLiteral("select count(*) from ISCRITTI where IS_PUNTI is not "
                                            "null"))
                      .toLongLong(),
                  c.saved ? 3 : 0);
        // This case types just three values a row, so the zeros checked here were not typed.
        if (c.saved && c.arrows == 0) {  // without the arrows count everybody stores 0
            EXPECT_EQ(day.stored(QStringLiteral("select count(*) from ISCRITTI where IS_BERSAGLI "
                                                "= 0"))
                          .toLongLong(),
                      3);
        }
    }
}

// The lines of a score file on butt 2: a line equal to what is stored writes nothing (arrows
// that are not counted are whatever the row holds), a new line writes its row, and a line for a
// row another PC saved after it was read is refused rather than written over that save.
TEST_F(ScoreEntryTest, AFileLineWritesOnlyWhatDiffersAndNeverOverAnotherSave) {
    field(0);
    // Stored before the window opens. The line {90, 5, 1} has no arrows and still counts as equal
    // to this row, although it holds -1.
    setScores(2, {90, 5, 1, -1});  // as the ranking leaves the arrows
    setScores(1, {80, 3, 0, 0});
    ScoreEntry entry(trPiazzola, user);
    entry.open(1, 2);
    // TypeScores works on the current row, so the cursor must be on the right card first.
    auto on = [&](qint64 card) {
        EXPECT_TRUE(entry.tbPiazzola.locate(QStringLiteral("IS_TESSERA"), card));
    };
    const qint64 before = rowsUpdated(data.dbTrivola, QStringLiteral("ISCRITTI"));
    on(2);
    EXPECT_FALSE(entry.TypeScores({90, 5, 1}));
    on(1);
    // The 7 differs from the stored 0, but arrows are not in use in this competition, so it alone
    // causes no write.
    EXPECT_FALSE(entry.TypeScores({80, 3, 0, 7}));
    EXPECT_EQ(rowsUpdated(data.dbTrivola, QStringLiteral("ISCRITTI")), before);

    on(3);
    EXPECT_TRUE(entry.TypeScores({70, 2, 0}));
    EXPECT_EQ(rowsUpdated(data.dbTrivola, QStringLiteral("ISCRITTI")), before + 1);
    EXPECT_EQ(entry.tbPiazzola.field(QStringLiteral("IS_PUNTI")).asInteger(), 70);
    EXPECT_EQ(entry.tbPiazzola.field(QStringLiteral("IS_BERSAGLI")).asInteger(), 0);

    // Changes the row behind the open window, which still holds the 80 it read. The line with 85
    // differs from that, so a write is tried and meets the conflict.
    execSql(data.dbTrivola,
            QStringLiteral("update ISCRITTI set IS_PUNTI = 81 where IS_TESSERA = 1"));
    on(1);
    EXPECT_THROW(entry.TypeScores({85, 3, 0}), ds::ConflictError);
    EXPECT_TRUE(entry.Save());
    // Card 1 keeps the other save's 81, not 85. Card 4 is on this butt too, but its points are
    // null, which makes its text null, and list skips nulls.
    EXPECT_EQ(stored(QStringLiteral("select list(IS_TESSERA || ':' || IS_PUNTI, ' ') from (select "
                                    "* from ISCRITTI where IS_PIAZZOLA = 2 order by IS_TESSERA)")),
              QVariant(QStringLiteral("1:81 2:90 3:70")));
}

TEST_F(ScoreEntryTest, AnEmptyButtSavesNothingAndGivingUpLeavesTheDatabaseAsItWas) {
    field(0);
    ScoreEntry entry(trPiazzola, user);
    entry.open(1, 3);
    EXPECT_TRUE(entry.tbPiazzola.isEmpty());
    EXPECT_TRUE(entry.Save());
    ScoreEntry other(trPiazzola, user);
    other.open(1, 2);
    // Fills the first grid row only, which is BIANCHI, card 2; that is the card queried after
    // Cancel.
    type(other, {{50, 1, 1}});
    other.Cancel();
    EXPECT_FALSE(
        stored(QStringLiteral("select IS_PUNTI from ISCRITTI where IS_TESSERA = 2")).isValid());
}

TEST_F(ScoreEntryTest, SwappingExchangesWholeButtsWithTheirRoles) {
    field(0);
    ScoreEntry entry(trPiazzola, user);
    entry.open(1, 2);
    user.expectAsk(QString::fromUtf8("Scambiare la piazzola 2 con la 4?\rL'operazione non potrà "
                                     "essere annullata"),
                   QStringLiteral("Scambio piazzole"), ui::Button::Yes);
    user.expectShow(QStringLiteral("Operazione effettuata"), QStringLiteral("Scambio piazzole"));
    // The spaces around the number must be ignored. The window then follows its entrants, so it
    // shows butt 4 afterwards.
    EXPECT_TRUE(entry.SwapWith(QStringLiteral(" 4 ")));
    EXPECT_EQ(entry.butt(), 4);
    const auto p = placement();
    // Cards 3 and 4 move as well, though one is absent and the other isn't even listed in the
    // grid: a swap takes whoever is on the butt.
    for (qint64 card : {1, 2, 3, 4}) EXPECT_EQ(p[card].first, 4) << card;
    EXPECT_EQ(p[1].second, 2);
    EXPECT_EQ(p[5], std::make_pair(qint64(2), 1));
    // -100 is a temporary butt number: without a third value, the first group moved would mix with
    // the second. Nobody may be left there.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from ISCRITTI where IS_PIAZZOLA = -100"))
                  .toLongLong(),
              0);

    // with the unassigned: they take the butt, the butt's entrants lose it
    user.expectAsk(QString::fromUtf8("Scambiare la piazzola 4 con la -1?\rL'operazione non potrà "
                                     "essere annullata"),
                   QStringLiteral("Scambio piazzole"), ui::Button::Yes);
    user.expectShow(QStringLiteral("Operazione effettuata"), QStringLiteral("Scambio piazzole"));
    // No one is unassigned here, so cards 1 to 4 simply lose butt 4, and card 5 stays on butt 2.
    EXPECT_TRUE(entry.SwapWith(QStringLiteral("-1")));
    EXPECT_EQ(buttOf(1), -1);
    EXPECT_EQ(buttOf(5), 2);

    // The window now stands on -1, so the same target is refused with a message and no question is
    // asked.
    user.expectShow(QStringLiteral("La piazzola di origine e quella di destinazione coincidono"),
                    QStringLiteral("Errore"));
    EXPECT_FALSE(entry.SwapWith(QStringLiteral("-1")));
}

TEST_F(ScoreEntryTest, ASwapThatFailsHalfWayLeavesBothButtsAndTheTypedScores) {
    field(0);
    ScoreEntry entry(trPiazzola, user);
    entry.open(1, 2);
    type(entry, {{77, 7, 7}});  // BIANCHI, typed and not yet saved
    // another user holds an entrant of butt 2: the second statement of the swap fails
    db::Transaction other(data.dbTrivola, db::TxMode::ReadCommitted);
    // The uncommitted update keeps card 3 locked until other rolls back, after the swap has been
    // tried.
    db::Query hold(other, QStringLiteral("update ISCRITTI set IS_NOTE = 'x' where IS_TESSERA = 3"));
    hold.exec();
    user.expectAsk(QString::fromUtf8("Scambiare la piazzola 2 con la 4?\rL'operazione non potrà "
                                     "essere annullata"),
                   QStringLiteral("Scambio piazzole"), ui::Button::Yes);
    user.expectShowStartingWith(QString::fromUtf8("Si è verificato un errore: I dati sono in "
                                                  "modifica in un'altra finestra"),
                                QStringLiteral("Errore"));
    EXPECT_FALSE(entry.SwapWith(QStringLiteral("4")));
    other.rollback();
    EXPECT_EQ(entry.butt(), 2);
    // nothing moved, nothing parked on -100, and BIANCHI's points are still there to save
    const auto p = placement();
    EXPECT_EQ(p[2].first, 2);
    EXPECT_EQ(p[5].first, 4);
    // Read through the window's own transaction, since the typed 77 is uncommitted and others
    // can't see it. Undoing the swap must therefore spare earlier work in that transaction.
    db::Query mine(trPiazzola,
                   QStringLiteral("select IS_PUNTI from ISCRITTI where IS_TESSERA = 2"));
    EXPECT_EQ(mine.scalar().toLongLong(), 77);
    EXPECT_EQ(stored(QStringLiteral("select count(*) from ISCRITTI where IS_PIAZZOLA = -100"))
                  .toLongLong(),
              0);
}

}  // namespace
