/*
 * Exercises the rules behind editing one competition, and the list that filters and deletes
 * competitions, against a database built anew for each test. A test puts rows in with direct SQL,
 * opens competition 1 or a new one (0) through the rules, types into the fields of tbGara and then
 * saves, leaves the data page or closes. Answers to questions are queued on the scripted prompter
 * before the call that asks them, in the order they will come up. Outcomes are mostly read back
 * with separate SQL, so that they show what was stored and not just what was typed.
 */
#include <gtest/gtest.h>

#include "competition/CompetitionList.h"
#include "competition/CompetitionRules.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

class CompetitionRulesTest : public ::testing::Test {
  protected:
    // The body runs after the members below are built, so trGara and rules already exist when
    // DataModuleCreate() is called. Nothing is read through them until a test calls open().
    CompetitionRulesTest() : data(database.path()) {
        data.DataModuleCreate();
        data.setPrompter(&user);
        // There is no window here: the name of the field the rules want focused is kept for the
        // test to compare.
        rules.focusField = [this](const QString& f) { focused = f; };
    }
    void exec(const QString& sql, const QVariantList& values = {}) {
        execSql(data.dbTrivola, sql, values);
    }
    QVariant stored(const QString& sql) { return storedValue(data.dbTrivola, sql); }
    // The row has 40 places, with arrows and both special rankings off. A test that needs other
    // values updates the row before it calls open().
    void addCompetition(int id, const QString& description, const QDate& date, int concluded = 0) {
        exec(QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_POSTI, GA_TERMINATA, "
                            "GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) "
                            "values (:I, :D, :DT, 40, :T, 0, 0, 0)"),
             {id, description, date, concluded});
    }
    // The entry belongs to competition 1, which the test must have added. Only payment, waiting
    // and absence vary, because the rule on concluding depends on them.
    void addEntry(int id, int card, int paid, int waiting, int absent) {
        exec(QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, "
                            "IS_CONFERMATO, IS_INATTESA, IS_ASSENTE, IS_CAPOSQ, IS_PIAZZOLA) "
                            "values (:I, 1, :T, :P, 0, :W, :A, 0, -1)"),
             {id, card, paid, waiting, absent});
    }
    // This gives the live field of the current row, so setValue() needs the dataset in insert or
    // edit state: open(0) gives the first, an explicit edit() after open(1) the second.
    ds::Field& field(const char* name) { return rules.tbGara.field(QString::fromLatin1(name)); }

    TestDatabase database;
    TData data;
    ScriptedPrompter user;
    // The declaration order matters: data needs the path of database, trGara the connection in
    // data, and rules takes data, trGara and user by reference.
    db::Transaction trGara{data.dbTrivola, db::TxMode::ReadCommitted};
    competition::CompetitionRules rules{data, trGara, user};
    QString focused;
};

TEST_F(CompetitionRulesTest, ANewCompetitionTakesTheSettingsAndNoFlags) {
    rules.open(0);
    EXPECT_EQ(rules.Caption(), QStringLiteral("Inserimento nuova gara"));
    EXPECT_EQ(rules.tbGara.state(), ds::State::Insert);
    // The fixture writes none of these numbers: they are what open(0) fills in on a new test
    // database.
    EXPECT_EQ(field("GA_NUMMIN").asInteger(), 4);
    EXPECT_EQ(field("GA_NUMMAX").asInteger(), 6);
    EXPECT_EQ(field("GA_MIGLIORI_COMP").asInteger(), 3);  // the company ranking's three scores
    // The flags must be real zeros. An empty value would not equal this QVariant, so a flag left
    // null fails here.
    for (const char* flag : {"GA_TERMINATA", "GA_USAFRECCE", "GA_USA_SPEC_1", "GA_USA_SPEC_2"})
        EXPECT_EQ(field(flag).value(), QVariant(qint64(0))) << flag;
    EXPECT_TRUE(field("GA_POSTI").isNull());
    EXPECT_TRUE(field("GA_NUMPIAZZ").isNull());

    field("GA_DESCRI").setValue(QStringLiteral("Trofeo del bosco"));
    field("GA_POSTI").setValue(30);
    rules.save();
    EXPECT_EQ(rules.ShownGara(), 0);  // never found again by the list
    // In SQL a null operand makes the whole concatenation null, so this one value proves that both
    // columns were stored: the name as typed and the maximum of 6 as proposed.
    EXPECT_EQ(stored(QStringLiteral("select GA_DESCRI || '/' || GA_NUMMAX from GARE")),
              QVariant(QStringLiteral("Trofeo del bosco/6")));
}

TEST_F(CompetitionRulesTest, TheTypeSetsButtsAndPlacesOnce) {
    exec(
        QStringLiteral("insert into TIPIGARA (TG_ID, TG_TIPO, TG_NUMPIAZZ, TG_CANDELETE) "
                       "values (50, 'Dieci piazzole', 10, 1)"));
    // The table was already open when the row went in; reading it again lets the new type be found
    // by its id.
    data.tbTipiGara.close();
    data.tbTipiGara.open();
    rules.open(0);
    field("GA_NUMMAX").setValue(4);
    field("GA_TIPO").setValue(50);
    EXPECT_EQ(field("GA_NUMPIAZZ").asInteger(), 10);
    // Places are butts times archers per butt: 10 * 4 = 40. The maximum therefore has to be set
    // before the type.
    EXPECT_EQ(field("GA_POSTI").asInteger(), 40);
    EXPECT_EQ(field("L_TIPOGARA").asString(), QStringLiteral("Dieci piazzole"));
    // Recomputing would give 10 * 5 = 50.
    field("GA_NUMMAX").setValue(5);  // later changes leave the places alone
    EXPECT_EQ(field("GA_POSTI").asInteger(), 40);

    // Without a maximum per butt the product comes to 0. Zero places then count as places not
    // given, which is what the page refuses below.
    field("GA_NUMMAX").clear();
    field("GA_TIPO").setValue(50);
    EXPECT_EQ(field("GA_POSTI").asInteger(), 0);
    // Both steps belong to one call: the save is asked for and done first, and only then is the
    // number of places checked. A refusal to leave therefore does not undo the save.
    user.expectAsk(QStringLiteral("Salvare le modifiche effettuate?"),
                   QStringLiteral("Salvataggio Dati"), ui::Button::Yes)
        .expectShow(QStringLiteral("Prima inserire il numero di posti disponibili"),
                    QStringLiteral("Attenzione"));
    EXPECT_FALSE(rules.MayLeaveDataPage());
    EXPECT_EQ(rules.tbGara.state(), ds::State::Edit);  // saved, then back in editing
    EXPECT_EQ(focused, QStringLiteral("GA_POSTI"));
    field("GA_POSTI").setValue(20);
    user.expectAsk(QStringLiteral("Salvare le modifiche effettuate?"),
                   QStringLiteral("Salvataggio Dati"), ui::Button::Yes);
    EXPECT_TRUE(rules.MayLeaveDataPage());
    EXPECT_EQ(stored(QStringLiteral("select GA_POSTI from GARE")), QVariant(qint64(20)));
}

TEST_F(CompetitionRulesTest, LeavingTheDataPageAsksAndCancelStays) {
    rules.open(0);
    field("GA_POSTI").setValue(12);
    user.expectAsk(QStringLiteral("Salvare le modifiche effettuate?"),
                   QStringLiteral("Salvataggio Dati"), ui::Button::Cancel);
    // Cancel neither saves nor discards: the row stays in insert state with the 12 places typed.
    EXPECT_FALSE(rules.MayLeaveDataPage());
    EXPECT_EQ(rules.tbGara.state(), ds::State::Insert);
    // "No" throws the new competition away: without places a fresh one starts
    user.expectAsk(QStringLiteral("Salvare le modifiche effettuate?"),
                   QStringLiteral("Salvataggio Dati"), ui::Button::No)
        .expectShow(QStringLiteral("Prima inserire il numero di posti disponibili"),
                    QStringLiteral("Attenzione"));
    EXPECT_FALSE(rules.MayLeaveDataPage());
    EXPECT_EQ(rules.tbGara.state(), ds::State::Insert);
    EXPECT_TRUE(field("GA_POSTI").isNull());
    // Neither answer may leave a row behind, not even the insert that was replaced by a fresh one.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from GARE")), QVariant(qint64(0)));
}

TEST_F(CompetitionRulesTest, ConcludingNeedsEveryFeeOutsideTheWaitingListPaid) {
    struct Case {
        const char* name;
        int paid, waiting, absent;
        bool refused;
    };
    // The second entry is the one that varies. An absent archer still owes the fee and blocks the
    // conclusion; one on the waiting list does not.
    const Case cases[] = {
        {"unpaid admitted", 0, 0, 0, true},
        {"unpaid absent", 0, 0, 1, true},
        {"unpaid only on the waiting list", 0, 1, 0, false},
        {"paid", 1, 0, 0, false},
    };
    addCompetition(1, QStringLiteral("Gara"), QDate(2026, 5, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("delete from ISCRITTI"));
        // This entry is paid in each case, so the refusals show that one unpaid fee is enough,
        // whatever the others have paid.
        addEntry(1, 1001, 1, 0, 0);
        addEntry(2, 1002, c.paid, c.waiting, c.absent);
        // Opening again in each round makes the rules read the row as the direct SQL below left
        // it.
        rules.open(1);
        rules.tbGara.edit();
        field("GA_TERMINATA").setValue(1);
        if (c.refused) {
            // The exception is caught by hand because its text matters too: the user sees it.
            try {
                rules.save();
                ADD_FAILURE() << "concluded with a fee unpaid";
            } catch (const ds::UserError& e) {
                EXPECT_EQ(e.message(),
                          QString::fromUtf8("Non sono state pagate tutte le quote: non "
                                            "è possibile segnare la gara come conclusa"));
            }
            // A refused save leaves the row in editing with its changes; cancel() drops them so
            // that the next case can open the competition afresh.
            EXPECT_EQ(rules.tbGara.state(), ds::State::Edit);
            rules.cancel();
        } else {
            rules.save();
            EXPECT_EQ(stored(QStringLiteral("select GA_TERMINATA from GARE")), QVariant(qint64(1)));
            // The flag goes back to 0, otherwise the next case would start from a competition
            // already concluded.
            exec(QStringLiteral("update GARE set GA_TERMINATA = 0"));
        }
    }
}

TEST_F(CompetitionRulesTest, SpecialRankingsInUseHaveANameAndOthersNone) {
    addCompetition(1, QStringLiteral("Gara"), QDate(2026, 5, 10));
    // Ranking 1 is in use without a name and ranking 2 has a name without being in use, so one
    // save has to put both right.
    exec(QStringLiteral("update GARE set GA_USA_SPEC_1 = 1, GA_NOME_SPEC_2 = 'Vecchio'"));
    rules.open(1);
    EXPECT_EQ(rules.Caption(), QStringLiteral("Gara del 10/05/2026"));
    EXPECT_EQ(rules.ShownGara(), 1);
    // Nothing is typed between edit() and save(): the names are settled by the save itself and not
    // by a change to a field.
    rules.tbGara.edit();
    rules.save();
    EXPECT_EQ(field("GA_NOME_SPEC_1").asString(), QStringLiteral("Speciale 1"));
    EXPECT_TRUE(field("GA_NOME_SPEC_2").isNull());
}

TEST_F(CompetitionRulesTest, ClosingWithAFailedSaveKeepsTheWindowAndTheTyping) {
    addCompetition(1, QStringLiteral("Gara"), QDate(2026, 5, 10));
    addEntry(1, 1001, 0, 0, 0);
    rules.open(1);
    rules.tbGara.edit();
    field("GA_TERMINATA").setValue(1);
    // The queue covers three attempts to close: Yes, where the save fails and its reason is shown;
    // Cancel; and No. The reason is the text of the save error, placed after a line saying that
    // the window stays open.
    user.expectAsk(QStringLiteral("Salvare le modifiche ai dati?"),
                   QStringLiteral("Salvataggio dati"), ui::Button::Yes)
        .expectShow(QString::fromUtf8("I dati non sono stati salvati e la finestra resta aperta:\r"
                                      "Non sono state pagate tutte le quote: non è possibile "
                                      "segnare la gara come conclusa"),
                    QStringLiteral("Salvataggio dati"))
        .expectAsk(QStringLiteral("Salvare le modifiche ai dati?"),
                   QStringLiteral("Salvataggio dati"), ui::Button::Cancel)
        .expectAsk(QStringLiteral("Salvare le modifiche ai dati?"),
                   QStringLiteral("Salvataggio dati"), ui::Button::No);
    EXPECT_FALSE(rules.MayClose());
    // The failed save must not throw the typing away, so that the user can correct it or try
    // again.
    EXPECT_EQ(field("GA_TERMINATA").asInteger(), 1);
    EXPECT_FALSE(rules.MayClose());
    // Answering No allows the close and drops the change, hence the 0 read from the table below.
    EXPECT_TRUE(rules.MayClose());
    EXPECT_EQ(stored(QStringLiteral("select GA_TERMINATA from GARE")), QVariant(qint64(0)));
}

TEST_F(CompetitionRulesTest, FeeRowsAreMadeOncePerClass) {
    addCompetition(1, QStringLiteral("Gara"), QDate(2026, 5, 10));
    rules.open(1);
    rules.CreateFeeRows();
    rules.CreateFeeRows();  // the database refuses the second row of a class
    // The rows are counted in the dataset and in the table, so a refused row can neither linger in
    // the grid nor be stored. Two calls still give 8, not 16.
    EXPECT_EQ(rules.tbQuoteGara.recordCount(), 8);
    EXPECT_EQ(stored(QStringLiteral("select count(*) from QUOTEGARA where QG_GARA = 1")),
              QVariant(qint64(8)));
}

// --- the competition list

TEST_F(CompetitionRulesTest, TheListFiltersShowsAndDeletesOnlyOnNo) {
    // One concluded competition and one open, so that the filter has something to hide.
    addCompetition(1, QStringLiteral("Vecchia"), QDate(2025, 4, 6), 1);
    addCompetition(2, QStringLiteral("Nuova"), QDate(2026, 5, 10));
    competition::CompetitionList list(data.dbTrivola, user);
    list.SetOpenOnlyFilter(false);
    ASSERT_EQ(list.qGare.recordCount(), 2);
    // The competition of 2026 comes before that of 2025, so row 1 below is the concluded one.
    EXPECT_EQ(list.qGare.field(QStringLiteral("GA_DESCRI")).asString(), QStringLiteral("Nuova"));
    EXPECT_EQ(list.qGare.displayTextAt(1, list.qGare.field(QStringLiteral("GA_TERMINATA"))),
              QString::fromUtf8("Sì"));
    EXPECT_EQ(competition::CompetitionList::ClosedText(0), QStringLiteral("No"));
    EXPECT_EQ(competition::CompetitionList::ClosedColour(1), QColor(0, 255, 0));
    EXPECT_EQ(competition::CompetitionList::ClosedColour(0), QColor(255, 0, 0));
    list.SetOpenOnlyFilter(true);
    EXPECT_EQ(list.qGare.recordCount(), 1);
    // The flag passed decides whether the current row counts: with false the result is 0 even
    // though a row is selected.
    EXPECT_EQ(list.SelectedGara(true), 2);
    EXPECT_EQ(list.SelectedGara(false), 0);

    const QString first = QStringLiteral("Eliminare la gara selezianata?");
    // The second question is turned round: it asks whether to give up, so Yes keeps the
    // competition and No deletes it.
    const QString second = QString::fromUtf8(
        "Cliccando NO La gara del 10/05/2026 verrà eliminata!\rAttenzione questa operazione non "
        "potrà essere annullata!\rVuoi rinunciare all'eliminazione?");
    const QString caption = QStringLiteral("Eliminazione Gara");
    // Three attempts: No at the first question, Yes then Yes, and Yes then No. Only the last one
    // deletes.
    user.expectAsk(first, caption, ui::Button::No)
        .expectAsk(first, caption, ui::Button::Yes)
        .expectAsk(second, caption, ui::Button::Yes)
        .expectAsk(first, caption, ui::Button::Yes)
        .expectAsk(second, caption, ui::Button::No);
    EXPECT_FALSE(list.DeleteCurrent());
    EXPECT_FALSE(list.DeleteCurrent());
    EXPECT_TRUE(list.DeleteCurrent());
    EXPECT_EQ(list.qGare.recordCount(), 0);
    // The filtered list is empty, yet the concluded competition it hides must still be in the
    // table.
    EXPECT_EQ(stored(QStringLiteral("select list(GA_ID) from GARE")),
              QVariant(QStringLiteral("1")));
    EXPECT_EQ(list.SelectedGara(true), 0);
}

}  // namespace

namespace {

// Arrows decide ties: switching them on or off makes a prepared ranking stale; a change the
// ranking does not depend on leaves it as it was.
TEST_F(CompetitionRulesTest, SwitchingArrowsMakesAPreparedRankingStale) {
    addCompetition(1, QStringLiteral("Trofeo"), QDate(2026, 9, 20));
    // The ranking is stale when the number in CF_CANCELLATO is above the one in CF_PREPARATA. A
    // null CF_CANCELLATO counts as 0, so a ranking that was never invalidated is not stale.
    const QString stale = QStringLiteral(
        "select iif(coalesce(CF_CANCELLATO, 0) > CF_PREPARATA, 1, 0) from CLASSIFICHE "
        "where CF_GARA = 1");
    exec(
        QStringLiteral("insert into CLASSIFICHE (CF_GARA, CF_PREPARATA) values (1, "
                       "gen_id(GEN_CLASSIFICA, 1))"));
    rules.open(1);
    rules.tbGara.edit();
    field("GA_DESCRI").setValue(QStringLiteral("Trofeo del bosco"));
    rules.save();
    EXPECT_EQ(stored(stale).toInt(), 0);
    // The row starts with arrows off, so 1 and then 0 are both real changes and both directions
    // are tried.
    for (const int arrows : {1, 0}) {
        SCOPED_TRACE(arrows);
        // The ranking is prepared anew with a higher number. Without this the second round would
        // find it stale from the first and prove nothing.
        exec(QStringLiteral("update CLASSIFICHE set CF_PREPARATA = gen_id(GEN_CLASSIFICA, 1)"));
        rules.tbGara.edit();
        field("GA_USAFRECCE").setValue(arrows);
        rules.save();
        EXPECT_EQ(stored(stale).toInt(), 1);
    }
}

}  // namespace
