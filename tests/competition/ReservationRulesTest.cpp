/*
 * Tests the rules for reserving places in a competition and the figures of the places page.
 * ReservationRules opens one reservation for editing, works out how many places it may take, and
 * at saving either refuses with a message and the field to correct or writes it and renumbers the
 * priorities. The fixture prepares data in transactions of its own, while the rules work on
 * trGara, so results read back through stored show what was really committed. Most refusals are
 * played through a ScriptedPrompter, and a Recorder takes over where icons or engine texts are
 * examined. PlacesSummary is tested on the same fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "competition/PlacesSummary.h"
#include "competition/ReservationRules.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

using competition::PlacesFigures;
using competition::PlacesSummary;
using competition::ReservationRules;

const QString kAttenzione = QStringLiteral("Attenzione");
const QString kErrore = QStringLiteral("Errore");
// Start of both messages below. It has to stay above them, as constants of one file are
// initialised in the order they are written.
const QString kTooMany =
    QStringLiteral("Non è possibile prenotare più posti di quelli disponibili:\r");
// Used when some places are free but fewer than asked: the excess can go on the waiting list.
const QString kPutTheRestOnTheList =
    kTooMany + QStringLiteral("Prenotare l'eccedenza mettendola in lista di attesa");
// Used when no place is free, or fewer than none, so the whole reservation would have to wait.
const QString kPutThemOnTheList = kTooMany + QStringLiteral("Inserirli in lista di attesa");

// Says what was shown, with its icon, for the cases whose text the engine words.
struct Recorder : ui::Prompter {
    QStringList shown;
    QList<ui::Icon> icons;
    // Any question fails the test but still gets an answer, so the code under test can run to its
    // end.
    ui::Button ask(const QString&, const QString&, ui::Icon, ui::Buttons, ui::Button) override {
        ADD_FAILURE() << "no question expected";
        return ui::Button::None;
    }
    void show(const QString& text, const QString& caption, ui::Icon icon) override {
        shown << caption + QStringLiteral(": ") + text;
        icons << icon;
    }
    // Goes through show as well, so a message with details also adds its text and icon to the two
    // lists.
    void showWithDetails(const QString& text, const QString& caption, ui::Icon icon,
                         const QString& more) override {
        details << more;
        show(text, caption, icon);
    }
    QStringList details;
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString openImage(const QString&) override { return {}; }
};

// Competition 1 of the tests: 100 places, 60 entrants admitted, 30 places reserved by 07AR.
constexpr int kGara = 1;

class ReservationTest : public ::testing::Test {
  protected:
    // Registers four companies, because the rules refuse a code that is not in COMPAGNIE.
    ReservationTest() : data(database.path()) {
        data.DataModuleCreate();
        for (const char* code : {"07AR", "08BO", "09CE", "10DA"})
            exec(QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values (:S, :D)"),
                 {QLatin1String(code), QStringLiteral("Compagnia ") + QLatin1String(code)});
    }

    // Committed at once, on a transaction of its own, as another window's work would be.
    void exec(const QString& sql, const QVariantList& values = {}) {
        execSql(data.dbTrivola, sql, values);
    }
    QVariant stored(const QString& sql, const QVariantList& values = {}) {
        return storedValue(data.dbTrivola, sql, values);
    }
    void addCompetition(int id, const QVariant& places) {
        exec(QStringLiteral("insert into GARE (GA_ID, GA_POSTI, GA_USAFRECCE, GA_USA_SPEC_1, "
                            "GA_USA_SPEC_2) values (:ID, :P, 0, 0, 0)"),
             {id, places});
    }
    // count entries of one class and category, all in one state.
    void addEntries(int competition, int count, int waiting = 0, int absent = 0,
                    const QString& classCode = QStringLiteral("AN"),
                    const QString& category = QStringLiteral("SM")) {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                       "IS_CLASSE, IS_CATEG, IS_INATTESA, IS_ASSENTE, IS_PAGATO, "
                                       "IS_CONFERMATO, IS_CAPOSQ, IS_PIAZZOLA) values (:I, :G, "
                                       ":T, :C, :K, :W, :A, 0, 0, 0, -1)"));
        for (int i = 0; i < count; ++i) {
            // The counter runs on across calls and competitions, so ids and cards never repeat
            // within a test, even when several groups are added.
            ++m_lastEntry;
            q.setParam(QStringLiteral("I"), m_lastEntry);
            q.setParam(QStringLiteral("G"), competition);
            q.setParam(QStringLiteral("T"), 1000 + m_lastEntry);
            q.setParam(QStringLiteral("C"), classCode);
            q.setParam(QStringLiteral("K"), category);
            q.setParam(QStringLiteral("W"), waiting);
            q.setParam(QStringLiteral("A"), absent);
            q.exec();
        }
    }
    // Without a priority the column is left null. A nonzero waiting puts the reservation on the
    // waiting list, where it takes no places.
    void addReservation(int id, int competition, const QString& company, int qty, int waiting,
                        const QVariant& priority = {}) {
        exec(QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, "
                            "PR_INATTESA, PR_PRIORITA) values (:I, :G, :S, :Q, :W, :P)"),
             {id, competition, company, qty, waiting, priority});
    }
    // The competition of the worked example: 100 places, 60 entrants, 30 reserved.
    void addWorkedExample() {
        addCompetition(kGara, 100);
        addEntries(kGara, 60);
        addReservation(101, kGara, QStringLiteral("07AR"), 30, 0, 1);
    }
    // "SIGLA=PRIORITA ..." of the competition's reservations as committed, in company order.
    QString priorities(int competition = kGara) {
        // The inner query sorts before list joins the texts, which gives a steady order to compare
        // with. A null priority becomes a dash; joined as it is, it would make that company's text
        // null and the company would drop out.
        return stored(QStringLiteral("select list(S, ' ') from (select PR_SIGLA || '=' || "
                                     "coalesce(PR_PRIORITA, '-') as S from PRENOTAZIONI "
                                     "where PR_GARA=:G order by PR_SIGLA)"),
                      {competition})
            .toString();
    }
    // Goes through the field like typing in the window, so the checks tied to a field run here: an
    // unknown company throws at this point, not at saving.
    void set(const char* field, const QVariant& value) {
        rules.tbPrenot.field(QLatin1String(field)).setValue(value);
    }
    QVariant value(const char* field) const {
        return rules.tbPrenot.field(QLatin1String(field)).value();
    }
    // A rule's refusal at "OK": its message, the control it names, the window still open.
    void expectRefused(const QString& message, const QString& field) {
        // Emptied first so that the final comparison shows this attempt alone, and would fail if
        // two fields were named. The record must still be editable afterwards, which lets a test
        // correct it and save again.
        focused.clear();
        prompter.expectShow(message, kAttenzione);
        EXPECT_FALSE(rules.SaveAndClose()) << message.toStdString();
        EXPECT_TRUE(rules.tbPrenot.isEditing()) << message.toStdString();
        EXPECT_EQ(focused, QStringList{field}) << message.toStdString();
    }

    TestDatabase database;
    TData data;
    ScriptedPrompter prompter;
    // Members are built from top to bottom and destroyed in reverse. The rules are given data,
    // trGara and prompter, so these have to stay above them.
    db::Transaction trGara{data.dbTrivola, db::TxMode::ReadCommitted};
    ReservationRules rules{data, trGara, prompter};
    // Names of the fields the rules asked to focus, oldest first. It grows until a test clears it.
    QStringList focused;
    int m_lastEntry = 0;

    void SetUp() override {
        // Stands in for the window, which would move the cursor to the named control. Rules
        // objects created inside a test need their own callback.
        rules.focusField = [this](const QString& field) { focused << field; };
    }
};

TEST_F(ReservationTest, ANewReservationComesAfterTheOthersAndShowsTheFreePlaces) {
    addWorkedExample();
    rules.open(kGara, 0);
    EXPECT_EQ(rules.tbPrenot.state(), ds::State::Insert);
    EXPECT_EQ(value("PR_GARA"), QVariant(kGara));
    EXPECT_EQ(value("PR_INATTESA"), QVariant(0));
    // One more than the priority 1 already stored, so a new reservation goes last unless the user
    // says otherwise.
    EXPECT_EQ(value("PR_PRIORITA"), QVariant(2));
    EXPECT_FALSE(rules.tbPrenot.field("PR_ID").isNull());
    EXPECT_EQ(rules.HeldPlaces(), 0);
    EXPECT_EQ(rules.MaxReservable(), 10);  // 100 - 60 - 30
}

// Each case has a competition of its own with 90 places taken, so the free ones are places - 90:
// 10, 10, 0 and -10. Asking for exactly what is free is accepted. The advice depends on whether
// anything is left: 15 of 10 may be split, 1 of 0 or of -10 can just wait.
TEST_F(ReservationTest, PlacesBeyondTheFreeOnesAreRefusedWithAdvice) {
    struct Case {
        const char* name;
        int places;  // besides 60 entrants and 30 reserved
        int quantity;
        QString refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"fifteen of ten free", 100, 15, kPutTheRestOnTheList},
        {"ten of ten free", 100, 10, {}},
        {"one of none free", 90, 1, kPutThemOnTheList},
        {"one when overbooked", 80, 1, kPutThemOnTheList},
    };
    // Competitions are numbered from 11 and their reservations from 111, so the cases do not
    // collide in the shared database.
    int gara = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++gara;
        addCompetition(gara, c.places);
        addEntries(gara, 60);
        addReservation(100 + gara, gara, QStringLiteral("07AR"), 30, 0, 1);
        // A fresh object for each case, on the same transaction as the others.
        ReservationRules one(data, trGara, prompter);
        one.focusField = [this](const QString& field) { focused << field; };
        one.open(gara, 0);
        EXPECT_EQ(one.MaxReservable(), c.places - 90);
        one.tbPrenot.field("PR_SIGLA").setValue(QStringLiteral("08BO"));
        one.tbPrenot.field("PR_QTA").setValue(c.quantity);
        focused.clear();
        if (!c.refusal.isEmpty()) prompter.expectShow(c.refusal, kAttenzione);
        EXPECT_EQ(one.SaveAndClose(), c.refusal.isEmpty());
        if (c.refusal.isEmpty()) {
            // The priority was not set by the test: 2 is the one proposed on opening.
            EXPECT_EQ(priorities(gara), QStringLiteral("07AR=1 08BO=2"));
            EXPECT_TRUE(focused.isEmpty());
        } else {
            // After a refusal the record keeps its state and the quantity typed, and nothing
            // reaches the table.
            EXPECT_EQ(one.tbPrenot.state(), ds::State::Insert);
            EXPECT_EQ(one.tbPrenot.field("PR_QTA").value(), QVariant(c.quantity));
            EXPECT_EQ(focused, QStringList{QStringLiteral("PR_QTA")});
            EXPECT_EQ(priorities(gara), QStringLiteral("07AR=1"));
            // Gives up the open record, so that no edit is left pending on trGara when the next
            // case starts.
            one.Discard();
        }
    }
}

TEST_F(ReservationTest, AHeldReservationBeingEditedCountsItsOwnPlacesAsFree) {
    addCompetition(kGara, 100);
    addEntries(kGara, 90);
    addReservation(101, kGara, QStringLiteral("07AR"), 10, 0, 1);  // the competition is full
    rules.open(kGara, 101);
    EXPECT_EQ(rules.tbPrenot.state(), ds::State::Edit);
    EXPECT_EQ(rules.HeldPlaces(), 10);
    // 100 - 90 - 10 leaves nothing free, but the 10 held by this reservation are given back to it,
    // so it may keep them though not grow.
    EXPECT_EQ(rules.MaxReservable(), 10);

    set("PR_QTA", 11);
    // The limit is 10 and not 0, so the message is the one that offers to put just the excess on
    // the list.
    expectRefused(kPutTheRestOnTheList, QStringLiteral("PR_QTA"));
    set("PR_QTA", 10);
    EXPECT_TRUE(rules.SaveAndClose());
    EXPECT_EQ(stored(QStringLiteral("select PR_QTA from PRENOTAZIONI where PR_ID=101")),
              QVariant(10));

    // a waiting one holds nothing: taking it off the list needs free places
    addReservation(102, kGara, QStringLiteral("08BO"), 5, 1, 2);
    ReservationRules waiting(data, trGara, prompter);
    waiting.focusField = rules.focusField;
    waiting.open(kGara, 102);
    // Its 5 places are not held while it waits, so nothing is added to the 0 free ones.
    EXPECT_EQ(waiting.HeldPlaces(), 0);
    EXPECT_EQ(waiting.MaxReservable(), 0);
    // Leaving the waiting list makes the reservation subject to the limit, although its quantity
    // has not changed: 5 against 0.
    waiting.tbPrenot.field("PR_INATTESA").setValue(0);
    focused.clear();
    prompter.expectShow(kPutThemOnTheList, kAttenzione);
    EXPECT_FALSE(waiting.SaveAndClose());
    EXPECT_EQ(focused, QStringList{QStringLiteral("PR_QTA")});
}

// The competition is full, 90 - 60 - 30 = 0, yet 500 places are accepted, because a waiting
// reservation skips both the check on room and the one on priority. The missing priority is stored
// as null, shown here as a dash.
TEST_F(ReservationTest, AWaitingReservationNeedsNeitherRoomNorPriority) {
    addCompetition(kGara, 90);
    addEntries(kGara, 60);
    addReservation(101, kGara, QStringLiteral("07AR"), 30, 0, 1);
    addReservation(102, kGara, QStringLiteral("08BO"), 4, 1, 2);
    rules.open(kGara, 0);
    set("PR_SIGLA", QStringLiteral("09CE"));
    set("PR_QTA", 500);
    set("PR_INATTESA", 1);
    set("PR_PRIORITA", QVariant());
    EXPECT_TRUE(rules.SaveAndClose());
    EXPECT_EQ(priorities(), QStringLiteral("07AR=1 08BO=2 09CE=-"));
    EXPECT_EQ(stored(QStringLiteral("select PR_QTA from PRENOTAZIONI where PR_SIGLA='09CE'")),
              QVariant(500));
}

// Two cases break several rules at once, to fix which one speaks first. With company, quantity and
// priority all missing, the company is named; with 11 places against 10 free and no priority, the
// quantity is. A change in the order of the checks shows up in these two.
TEST_F(ReservationTest, RulesBeforeSavingRefuseInTheirOrder) {
    struct Case {
        const char* name;
        QVariant company, quantity, priority;
        // Null stands for the long message about too many places, which is a QString built above
        // and not a literal.
        const char* message;
        const char* field;
    };
    const Case cases[] = {
        {"no company", {}, 5, 2, "Specificare la compagnia", "PR_SIGLA"},
        {"blank company first",
         QStringLiteral("  "),
         {},
         {},
         "Specificare la compagnia",
         "PR_SIGLA"},
        {"no quantity",
         QStringLiteral("08BO"),
         {},
         2,
         "Specificare una quantità maggiore di 0",
         "PR_QTA"},
        {"zero", QStringLiteral("08BO"), 0, 2, "Specificare una quantità maggiore di 0", "PR_QTA"},
        {"negative", QStringLiteral("08BO"), -3, 2, "Specificare una quantità maggiore di 0",
         "PR_QTA"},
        {"no priority",
         QStringLiteral("08BO"),
         5,
         {},
         "Bisogna specificare una priorità",
         "PR_PRIORITA"},
        {"too many before no priority", QStringLiteral("08BO"), 11, {}, nullptr, "PR_QTA"},
    };
    addWorkedExample();
    // One record serves all the cases: each refusal leaves it open, and the next case overwrites
    // the three fields.
    rules.open(kGara, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("PR_SIGLA", c.company);
        set("PR_QTA", c.quantity);
        set("PR_PRIORITA", c.priority);
        // A company made of blanks passes the field itself and is refused here, unlike an unknown
        // code, which throws as soon as it is set.
        expectRefused(c.message ? QString::fromUtf8(c.message) : kPutTheRestOnTheList,
                      QLatin1String(c.field));
    }
    EXPECT_EQ(priorities(), QStringLiteral("07AR=1"));
}

// Taking priority 1 moves the others down by one, from 1, 2, 3 to 2, 3, 4. The waiting reservation
// of 09CE is renumbered along with the rest.
TEST_F(ReservationTest, PriorityOneGoesAheadOfEveryOther) {
    addCompetition(kGara, 100);
    addReservation(101, kGara, QStringLiteral("07AR"), 5, 0, 1);
    addReservation(102, kGara, QStringLiteral("08BO"), 5, 0, 2);
    addReservation(103, kGara, QStringLiteral("09CE"), 5, 1, 3);
    rules.open(kGara, 0);
    EXPECT_EQ(value("PR_PRIORITA"), QVariant(4));
    set("PR_SIGLA", QStringLiteral("10DA"));
    set("PR_QTA", 5);
    set("PR_PRIORITA", 1);
    EXPECT_TRUE(rules.SaveAndClose());
    // committed: another transaction sees it
    EXPECT_EQ(priorities(), QStringLiteral("07AR=2 08BO=3 09CE=4 10DA=1"));
}

TEST_F(ReservationTest, TheSameCompanyTwiceIsRefusedAndTheRecordStaysInEditing) {
    addWorkedExample();
    rules.open(kGara, 0);
    set("PR_SIGLA", QStringLiteral("07AR"));
    set("PR_QTA", 3);
    prompter.expectShow(QStringLiteral("Impossibile prenotare più volte per la stessa compagina"),
                        kErrore);
    // Quantity, room and priority are all in order, 3 of 10 free places, so the repeated company
    // is the one reason to refuse.
    EXPECT_FALSE(rules.SaveAndClose());
    // Still an insertion with the typed values, so correcting the company is enough to save it
    // below.
    EXPECT_EQ(rules.tbPrenot.state(), ds::State::Insert);
    EXPECT_EQ(focused, QStringList{QStringLiteral("PR_SIGLA")});
    EXPECT_EQ(value("PR_QTA"), QVariant(3));
    EXPECT_EQ(priorities(), QStringLiteral("07AR=1"));

    set("PR_SIGLA", QStringLiteral("08BO"));
    // The failed attempt has used up nothing: the reservation still gets priority 2.
    EXPECT_TRUE(rules.SaveAndClose());
    EXPECT_EQ(priorities(), QStringLiteral("07AR=1 08BO=2"));
}

TEST_F(ReservationTest, TheCompanyMustBeInTheRegister) {
    addWorkedExample();
    rules.open(kGara, 0);
    EXPECT_TRUE(rules.qCompagnia.isEmpty());
    // The code has to match as a whole and in the same case: 07ar is not 07AR, and quotes inside a
    // code are part of the value looked for.
    for (const QString& code :
         {QStringLiteral("99ZZ"), QStringLiteral("07AR' OR '1'='1"), QStringLiteral("07ar")}) {
        try {
            set("PR_SIGLA", code);
            // Reached when the setting did not throw. Another type of exception would leave the
            // test and fail it as well.
            ADD_FAILURE() << "accepted " << code.toStdString();
        } catch (const ds::UserError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("La compagnia specificata non esiste"));
        }
        // The refused code is not kept, so the field is still null for the next attempt.
        EXPECT_TRUE(rules.tbPrenot.field("PR_SIGLA").isNull());
    }
    set("PR_SIGLA", QStringLiteral("08BO"));
    // The company's record follows the code as soon as this is set, without saving, so its name
    // can be shown.
    EXPECT_EQ(rules.qCompagnia.field("CO_DESCRI").asString(), QStringLiteral("Compagnia 08BO"));

    // "Cerca...": given up, then a company chosen
    rules.SearchCompany([] { return QString(); });
    // A search given up leaves the company chosen before.
    EXPECT_EQ(value("PR_SIGLA"), QVariant(QStringLiteral("08BO")));
    rules.SearchCompany([] { return QStringLiteral("09CE"); });
    EXPECT_EQ(value("PR_SIGLA"), QVariant(QStringLiteral("09CE")));
    EXPECT_EQ(rules.qCompagnia.field("CO_DESCRI").asString(), QStringLiteral("Compagnia 09CE"));
}

TEST_F(ReservationTest, CancelLeavesNothingAndAGoneReservationIsSaidPlainly) {
    addWorkedExample();
    rules.open(kGara, 101);
    set("PR_QTA", 1);
    rules.Discard();
    EXPECT_FALSE(rules.tbPrenot.isEditing());
    // Committed on purpose: had Discard left the new quantity pending in the transaction, it would
    // now reach the table and be read as 1 instead of 30.
    trGara.commit();
    EXPECT_EQ(stored(QStringLiteral("select PR_QTA from PRENOTAZIONI where PR_ID=101")),
              QVariant(30));

    ReservationRules gone(data, trGara, prompter);
    try {
        // A number other than 0 asks for an existing reservation; when the row is not there,
        // opening throws instead of starting a new one.
        gone.open(kGara, 999);
        ADD_FAILURE() << "a missing reservation was opened";
    } catch (const ds::UserError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("La prenotazione non esiste più: è stata eliminata"));
    }
}

// Another computer holds a reservation the renumbering must move: the save fails as a whole,
// the record stays in editing, and once the other one lets go it goes through.
TEST_F(ReservationTest, AFailureAfterWritingTakesTheRecordBackIntoEditing) {
    // A Recorder and not the scripted prompter, because the details hold the engine's own text, of
    // which just a part can be relied on.
    Recorder recorder;
    addCompetition(kGara, 100);
    addReservation(101, kGara, QStringLiteral("07AR"), 5, 0, 1);
    ReservationRules held(data, trGara, recorder);
    held.open(kGara, 0);
    held.tbPrenot.field("PR_SIGLA").setValue(QStringLiteral("08BO"));
    held.tbPrenot.field("PR_QTA").setValue(5);
    // Priority 1 makes the save move 07AR from 1 to 2, and that is the very row the other
    // transaction is about to hold.
    held.tbPrenot.field("PR_PRIORITA").setValue(1);
    // Kept to check that the failed save does not give the record a new id.
    const QVariant id = held.tbPrenot.field("PR_ID").value();

    auto other = std::make_unique<db::Transaction>(data.dbTrivola, db::TxMode::ReadCommitted);
    db::Query hold(*other, QStringLiteral("update PRENOTAZIONI set PR_QTA=6 where PR_ID=101"));
    // Not committed, so the row stays held until the rollback further down. The Transaction is on
    // the heap, but it is that explicit rollback that lets go.
    hold.exec();
    EXPECT_FALSE(held.SaveAndClose());
    // the volunteer reads Italian; the engine's words are behind "Dettagli"
    ASSERT_EQ(recorder.shown.size(), 1);
    EXPECT_EQ(recorder.shown[0],
              QStringLiteral("Errore: Si è verificato un errore inaspettato:\rI dati sono in "
                             "modifica in un'altra finestra o su un altro computer: salvare o "
                             "annullare le modifiche là e riprovare."));
    ASSERT_EQ(recorder.details.size(), 1);
    EXPECT_TRUE(recorder.details[0].contains(QStringLiteral("update conflicts")))
        << recorder.details[0].toStdString();
    EXPECT_EQ(held.tbPrenot.state(), ds::State::Insert);
    EXPECT_EQ(held.tbPrenot.field("PR_ID").value(), id);
    EXPECT_EQ(held.tbPrenot.field("PR_SIGLA").value(), QVariant(QStringLiteral("08BO")));
    EXPECT_EQ(held.tbPrenot.field("PR_PRIORITA").value(), QVariant(1));
    {
        // Asked on trGara itself, which would see its own uncommitted row. Finding 1 proves that
        // the inserted reservation was taken back, not merely hidden from the others.
        db::Query mine(trGara, QStringLiteral("select count(*) from PRENOTAZIONI"));
        EXPECT_EQ(mine.scalar(), QVariant(1));
    }

    other->rollback();
    // The same object is saved again with nothing retyped, which works because the failure left
    // both the record and its transaction usable.
    EXPECT_TRUE(held.SaveAndClose());
    EXPECT_EQ(priorities(), QStringLiteral("07AR=2 08BO=1"));
}

// A missing value is a warning; too many places and a repeated company are errors. The quantities
// are chosen to reach the check meant: 5 fits in the 10 free places, so the last case gets past
// the room and is stopped by the company.
TEST_F(ReservationTest, RefusalsCarryTheirIcons) {
    struct Case {
        const char* name;
        QVariant company, quantity, priority;
        ui::Icon icon;
    };
    const Case cases[] = {
        {"no company", {}, 5, 2, ui::Icon::Warning},
        {"no quantity", QStringLiteral("08BO"), {}, 2, ui::Icon::Warning},
        {"too many", QStringLiteral("08BO"), 11, 2, ui::Icon::Error},
        {"no priority", QStringLiteral("08BO"), 5, {}, ui::Icon::Warning},
        {"same company twice", QStringLiteral("07AR"), 5, 2, ui::Icon::Error},
    };
    addWorkedExample();
    Recorder recorder;
    ReservationRules one(data, trGara, recorder);
    one.open(kGara, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        one.tbPrenot.field("PR_SIGLA").setValue(c.company);
        one.tbPrenot.field("PR_QTA").setValue(c.quantity);
        one.tbPrenot.field("PR_PRIORITA").setValue(c.priority);
        // Cleared for each case so that the comparison also proves that a single message was
        // shown.
        recorder.icons.clear();
        EXPECT_FALSE(one.SaveAndClose());
        EXPECT_EQ(recorder.icons, QList<ui::Icon>{c.icon});
    }
}

// Adds nothing of its own: it gives these tests another suite name on the same fixture.
class PlacesSummaryTest : public ReservationTest {};

// Entrants are the 12 + 8 admitted and present, and the remainder is 50 - 20 - 10 = 20. The 3
// waiting, the 2 absent and the waiting reservation of 4 take no places and appear in the waiting
// table instead.
TEST_F(PlacesSummaryTest, FiguresOfThePage) {
    addCompetition(kGara, 50);
    addEntries(kGara, 12, 0, 0, QStringLiteral("AN"), QStringLiteral("SM"));
    addEntries(kGara, 8, 0, 0, QStringLiteral("CO"), QStringLiteral("SF"));
    addEntries(kGara, 3, 1, 0, QStringLiteral("AN"), QStringLiteral("SM"));  // waiting
    addEntries(kGara, 2, 0, 1, QStringLiteral("CO"), QStringLiteral("SF"));  // absent
    addReservation(101, kGara, QStringLiteral("07AR"), 10, 0, 1);
    addReservation(102, kGara, QStringLiteral("08BO"), 4, 1, 2);
    addCompetition(2, 10);  // another competition counts for nothing here
    addEntries(2, 5);

    PlacesSummary summary(trGara);
    PlacesFigures f = summary.Refresh(kGara, false);
    EXPECT_EQ(f.available, 50);
    EXPECT_EQ(f.reserved, 10);
    EXPECT_EQ(f.entrants, 20);
    EXPECT_EQ(f.remaining, 20);
    ASSERT_EQ(f.waiting.size(), 3);
    const std::pair<QString, int> waiting[] = {{QStringLiteral("Iscritti"), 3},
                                               {QStringLiteral("Assenti"), 2},
                                               {QStringLiteral("Prenotazioni"), 4}};
    // The three rows come in a fixed order, so they are compared by position.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.waiting[i].type, waiting[i].first);
        EXPECT_EQ(f.waiting[i].number, waiting[i].second);
    }
    // Puts the counts by class and category on one line, so a single comparison checks their
    // values, their order and that there are no extra rows.
    auto perClass = [](const PlacesFigures& figures) {
        QStringList out;
        for (const auto& c : figures.perClass)
            out << QStringLiteral("%1/%2=%3").arg(c.classCode, c.category).arg(c.count);
        return out.join(u' ');
    };
    // absent entrants count either way, waiting ones only when asked for
    EXPECT_EQ(perClass(f), QStringLiteral("AN/SM=12 CO/SF=10"));
    // The flag adds the 3 waiting entrants, 12 + 3 = 15. CO/SF stays at 8 + 2 = 10, as its absent
    // ones were counted already.
    EXPECT_EQ(perClass(summary.Refresh(kGara, true)), QStringLiteral("AN/SM=15 CO/SF=10"));

    // places cut below those taken: the remainder goes negative
    exec(QStringLiteral("update GARE set GA_POSTI=25 where GA_ID=1"));
    // 25 - 20 - 10 = -5. The figure is not cut off at zero, so it tells how many places are
    // missing.
    EXPECT_EQ(summary.Refresh(kGara, false).remaining, -5);
}

// With no entries or reservations the figures must be 0 and not missing, and the remainder is the
// full 40. The waiting table keeps its three rows, while the list by class has no rows at all.
TEST_F(PlacesSummaryTest, NothingYetCountsAsZero) {
    addCompetition(kGara, 40);
    PlacesSummary summary(trGara);
    const PlacesFigures f = summary.Refresh(kGara, false);
    EXPECT_EQ(f.reserved, 0);
    EXPECT_EQ(f.entrants, 0);
    EXPECT_EQ(f.remaining, 40);
    ASSERT_EQ(f.waiting.size(), 3);
    for (const auto& w : f.waiting) EXPECT_EQ(w.number, 0) << w.type.toStdString();
    EXPECT_TRUE(f.perClass.isEmpty());
}

}  // namespace
