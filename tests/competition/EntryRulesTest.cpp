/*
 * Exercises the rules that apply while one entry of a competition is typed and saved: free places
 * and the waiting list, priorities, pairing of archers, butts, confirmation and scores. A test
 * opens an entry with OpenNew() or OpenExisting(), sets fields of tbIscritti and posts. Some rules
 * act as soon as a field is set, others when the row is posted, and a refusal is either a message
 * followed by ds::Abort or a thrown error with its text. Posting works inside the caller's
 * transaction, so other connections and the checks here see the result only after a commit.
 */
#include <gtest/gtest.h>

#include "competition/EntryRules.h"
#include "competition/RandomSource.h"
#include "core/Data.h"
#include "support/MeanwhilePrompter.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

using competition::EntryRules;
using ui::Button;

// These texts come up in several tests. The prompter is given text and caption together, so both
// belong to what is checked.
const QString kNoPlaces = QStringLiteral("Posti esauriti");
const QString kNeeded = QStringLiteral("Dati necessari");
const QString kAttention = QStringLiteral("Attenzione");
const QString kStillWaiting = QStringLiteral(
    "Non ci sono più posti disponibili:\rL'iscritto rimane nello stato \"in attesa\"");
const QString kPriorityNeeded =
    QStringLiteral("Se l'iscritto è in attesa è necessario specificare una priorità");

class EntryRulesTest : public ::testing::Test {
  protected:
    EntryRulesTest() : data(database.path()) {
        data.DataModuleCreate();
        // Cards 1001 to 1007 exist from the start. Card 1008 is left out for the test that adds it
        // with a last class and category.
        for (int card : {1001, 1002, 1003, 1004, 1005, 1006, 1007})
            addArcher(card, QStringLiteral("ARCIERE%1").arg(card));
    }

    // Test rows go in on their own transaction and are committed: the shared queries read
    // committed data only.
    void exec(const QString& sql, const QVariantList& values = {}) {
        execSql(data.dbTrivola, sql, values);
    }
    QVariant stored(const QString& sql, const QVariantList& values = {}) {
        return storedValue(data.dbTrivola, sql, values);
    }
    // The value comes from the table and not from tbIscritti, so it shows what is committed. Card
    // and competition together pick the entry, because one archer may be entered in several
    // competitions.
    QVariant column(const char* name, int card, int competition = 1) {
        return stored(QStringLiteral("select %1 from ISCRITTI where IS_TESSERA = :T and "
                                     "IS_IDGARA = :G")
                          .arg(QString::fromLatin1(name)),
                      {card, competition});
    }
    // Each competition has 6 butts, which gives the choices -1 and 1 to 6 in ButtItems().
    void addCompetition(int id, const QVariant& places, int arrows = 0) {
        exec(QStringLiteral("insert into GARE (GA_ID, GA_POSTI, GA_NUMPIAZZ, GA_USAFRECCE, "
                            "GA_USA_SPEC_1, GA_USA_SPEC_2) values (:ID, :P, 6, :F, 0, 0)"),
             {id, places, arrows});
    }
    // The first name is always M, so the archer's full name reads as the surname followed by M.
    void addArcher(int card, const QString& surname, const QVariant& lastClass = {},
                   const QVariant& lastCategory = {}) {
        exec(QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, "
                            "AR_INSERT, AR_LASTCLA, AR_LASTCAT) values (:T, :C, 'M', 0, 1, :L, "
                            ":K)"),
             {card, surname, lastClass, lastCategory});
    }
    // Ids from 100 on: the generator gives the entries the rules create 1, 2, ...
    void addEntry(int id, int competition, int card, int waiting = 0, int absent = 0,
                  const QVariant& pairedTo = {}, const QVariant& priority = {}, int butt = -1) {
        exec(QStringLiteral(
                 "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_AGGREGATO, "
                 "IS_INATTESA, IS_ASSENTE, IS_PRIORITA, IS_PAGATO, IS_CONFERMATO, "
                 "IS_CAPOSQ, IS_PIAZZOLA) values (:I, :G, :T, :A, :W, :AB, :P, 0, 0, 0, :B)"),
             {id, competition, card, pairedTo, waiting, absent, priority, butt});
    }
    // The company is created along with the reservation, with a code made from the id, so two
    // reservations need different ids. The reservation is not on the waiting list and so takes up
    // places.
    void addReservation(int id, int competition, int qty) {
        exec(QStringLiteral("insert into COMPAGNIE (CO_SIGLA) values (:S)"),
             {QStringLiteral("C%1").arg(id)});
        exec(QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA, PR_QTA, "
                            "PR_INATTESA) values (:I, :G, :S, :Q, 0)"),
             {id, competition, QStringLiteral("C%1").arg(id), qty});
    }
    // Admitted entrants of competition 1 with cards 5000, 5001, ... that nothing else uses.
    void fill(int count) {
        // For i = 0 and 1 this gives ids 500 and 501 with cards 5000 and 5001. Those cards have no
        // archer row, which the counting of places does not need.
        for (int i = 0; i < count; ++i) addEntry(500 + i, 1, 5000 + i);
    }

    // The field belongs to the row that is open, so a test has to call OpenNew(), or
    // OpenExisting() and edit(), before it sets a value.
    ds::Field& field(const char* name) { return rules.tbIscritti.field(QString::fromLatin1(name)); }
    // "Salva modifiche": post, then commit retaining.
    void save() {
        rules.tbIscritti.post();
        // The retaining commit makes the row visible to column() while tbIscritti stays open for
        // the next edit.
        trIscritti.commitRetaining();
    }
    // A save that a rule refuses silently: the entry stays in editing, the window open.
    void saveRefused() {
        // Abort carries no text for the user: the message has already gone through the prompter,
        // so it must be queued before this helper is called.
        EXPECT_THROW(rules.tbIscritti.post(), ds::Abort);
        EXPECT_TRUE(rules.tbIscritti.isEditing());
        // MayClose keeps the window from closing on the click whose save was refused.
        // FrameButtonClicked() then ends that click, so that the next one is judged afresh.
        EXPECT_FALSE(rules.MayClose);
        rules.FrameButtonClicked();
    }

    TestDatabase database;
    TData data;
    db::Transaction trIscritti{data.dbTrivola, db::TxMode::ReadCommitted};
    ScriptedPrompter prompter;
    // A fixed seed makes the draws repeatable from run to run.
    competition::SeededRandom random{7};
    // The rules work in trIscritti, so nothing they post can be seen by column() until that
    // transaction commits.
    EntryRules rules{data, trIscritti, prompter, random};
};

TEST_F(EntryRulesTest, AFullCompetitionAsksBeforeANewEntryThatThenNeedsAPriority) {
    addCompetition(1, 10);
    fill(8);
    addReservation(1, 1, 2);  // 10 - 8 - 2: no place left
    const QString question = QStringLiteral(
        "Non ci sono più posti disponibili:\rSe si continua l'iscritto verrà inserito in lista "
        "d'attesa: Continuare?");
    // Besides the answer to give, this call also checks the buttons offered and the icon.
    prompter.expectAsk(question, kNoPlaces, Button::No, Button::Yes | Button::No,
                       ui::Icon::Warning);
    // Declining gives no value at all, which differs from 0, the value for an entry that is
    // admitted.
    EXPECT_FALSE(EntryRules::CheckPlacesForNewEntry(data, prompter, 1));

    prompter.expectAsk(question, kNoPlaces, Button::Yes);
    const std::optional<int> waiting = EntryRules::CheckPlacesForNewEntry(data, prompter, 1);
    ASSERT_EQ(waiting, 1);
    // The 1 obtained from the question becomes the waiting flag of the new entry.
    rules.OpenNew(1, *waiting);
    EXPECT_EQ(rules.Caption(), QStringLiteral("Inserimento nuovo iscritto"));
    EXPECT_EQ(rules.ButtItems(), (QStringList{"-1", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(field("IS_INATTESA").value(), 1);
    EXPECT_TRUE(rules.PriorityShown());
    // As for the other flags, these must be stored zeros and not nulls.
    for (const char* zero : {"IS_CONFERMATO", "IS_PAGATO", "IS_CAPOSQ", "IS_ASSENTE"})
        EXPECT_EQ(field(zero).value(), 0) << zero;
    EXPECT_EQ(field("IS_PIAZZOLA").value(), -1);
    // The number is drawn at random, so only its range can be checked; it is kept to prove later
    // that saving does not draw it again.
    const qint64 ord = field("IS_ORD").asInteger();
    EXPECT_TRUE(ord >= 0 && ord <= 9999) << ord;

    field("IS_TESSERA").setValue(1001);
    // One save shows two messages: the first says that the entry stays waiting, the second refuses
    // it for want of a priority.
    prompter.expectShow(kStillWaiting, kNoPlaces).expectShow(kPriorityNeeded, kNeeded);
    QStringList focused;
    rules.focusField = [&](const QString& name) { focused << name; };
    saveRefused();
    EXPECT_EQ(focused, QStringList{QStringLiteral("IS_PRIORITA")});

    EXPECT_TRUE(rules.SyncWaitingPriority());  // the box ticked again: the next priority
    // The message about places comes up again although this save succeeds, because the competition
    // is still full.
    prompter.expectShow(kStillWaiting, kNoPlaces);
    save();
    EXPECT_EQ(column("IS_INATTESA", 1001), 1);
    // Nobody else is waiting, so the next priority is 1.
    EXPECT_EQ(column("IS_PRIORITA", 1001), 1);
    EXPECT_EQ(column("IS_ORD", 1001), static_cast<double>(ord));
}

TEST_F(EntryRulesTest, ANewEntryStartsOffTheWaitingListOnceAPlaceIsFree) {
    addCompetition(1, 3);
    // The three places are taken, so the entry saved next can only wait.
    fill(3);
    rules.OpenNew(1, 1);  // the user accepted the waiting list
    field("IS_TESSERA").setValue(1001);
    rules.SyncWaitingPriority();
    prompter.expectShow(kStillWaiting, kNoPlaces);
    save();
    // This leaves two admitted entries for 3 places. The waiting one does not hold a place, so one
    // is free.
    exec(QStringLiteral("delete from ISCRITTI where IS_TESSERA = 5000"));

    EXPECT_TRUE(rules.SaveAndNew());  // a place is free: no question
    // The waiting state of the entry just saved does not carry over to the new one.
    EXPECT_EQ(field("IS_INATTESA").value(), 0);
    EXPECT_TRUE(field("IS_PRIORITA").isNull());
    EXPECT_EQ(rules.KeptPriority, 0);
    field("IS_TESSERA").setValue(1002);
    save();
    EXPECT_EQ(column("IS_INATTESA", 1001), 1);
    // A freed place does not admit anyone by itself: 1001 goes on waiting with priority 1, while
    // 1002 takes the place.
    EXPECT_EQ(column("IS_INATTESA", 1002), 0);
    EXPECT_FALSE(column("IS_PRIORITA", 1002).isValid());
    EXPECT_EQ(column("IS_PRIORITA", 1001), 1);
}

TEST_F(EntryRulesTest, PlacesAreCountedAgainstTheStateTheEditBeganWith) {
    struct Case {
        const char* name;
        int waiting, absent;  // the entry when the edit begins
        int places;           // three others are admitted
        QString message;      // "" for none
        int storedWaiting, storedAbsent;
    };
    // With three others admitted, 4 places are exactly full once this entry holds one, and it must
    // not be turned away from its own place. A waiting or absent entry holds none, so clearing its
    // box needs a free one: 3 places send it back to its old state, 4 let it in.
    const Case cases[] = {
        {"admitted entry keeps its own place when exactly full", 0, 0, 4, {}, 0, 0},
        {"waiting entry stays waiting when full", 1, 0, 3, kStillWaiting, 1, 0},
        {"waiting entry is admitted to a free place", 1, 0, 4, {}, 0, 0},
        {"absent entry stays absent when full", 0, 1, 3,
         QStringLiteral(
             "Non ci sono più posti disponibili:\rL'iscritto rimane nello stato \"assente\""),
         0, 1},
        {"absent entry comes back to a free place", 0, 1, 4, {}, 0, 0},
    };
    int competition = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++competition;
        addCompetition(competition, c.places);
        // Ids are built from the competition, 10 to 12 and 19 for the first, 20 to 22 and 29 for
        // the second, because the same cards are used again in each.
        for (int i = 0; i < 3; ++i) addEntry(competition * 10 + i, competition, 5000 + i);
        addEntry(competition * 10 + 9, competition, 1001, c.waiting, c.absent, {},
                 c.waiting ? QVariant(1) : QVariant());
        rules.OpenExisting(competition, 1001);
        rules.tbIscritti.edit();
        field("IS_CLASSE").setValue(QStringLiteral("SEM"));
        // The field is set without SyncWaitingPriority(), so a waiting entry still has its
        // priority 1. When the rules put it back on the waiting list, the demand for a priority is
        // already met.
        field("IS_INATTESA").setValue(0);  // the boxes cleared
        field("IS_ASSENTE").setValue(0);
        if (!c.message.isEmpty()) prompter.expectShow(c.message, kNoPlaces);
        save();
        EXPECT_EQ(column("IS_INATTESA", 1001, competition), c.storedWaiting);
        EXPECT_EQ(column("IS_ASSENTE", 1001, competition), c.storedAbsent);
        // Only the state is put back. The rest of the edit, here the class, is stored with it.
        EXPECT_EQ(column("IS_CLASSE", 1001, competition), QStringLiteral("SEM"));
    }
}

TEST_F(EntryRulesTest, AWaitingEntryClearedByTheBoxGetsItsKeptPriorityBack) {
    addCompetition(1, 3);
    fill(3);
    addEntry(100, 1, 1001, 1, 0, {}, 1);
    addEntry(101, 1, 1002, 1, 0, {}, 2);
    rules.OpenExisting(1, 1002);
    // The stored priority is remembered when the entry is opened, before the box can clear the
    // field.
    EXPECT_EQ(rules.KeptPriority, 2);
    rules.tbIscritti.edit();
    field("IS_INATTESA").setValue(0);
    // The result tells whether the priority is to be shown. With the box cleared it is false and
    // the field is emptied.
    EXPECT_FALSE(rules.SyncWaitingPriority());
    EXPECT_TRUE(field("IS_PRIORITA").isNull());
    // The full competition sends the entry back to waiting, but its priority is gone by now, so
    // the save is refused.
    prompter.expectShow(kStillWaiting, kNoPlaces).expectShow(kPriorityNeeded, kNeeded);
    saveRefused();
    field("IS_INATTESA").setValue(1);
    EXPECT_TRUE(rules.SyncWaitingPriority());
    EXPECT_EQ(field("IS_PRIORITA").value(), 2);  // its own, not the next one
    prompter.expectShow(kStillWaiting, kNoPlaces);
    save();
    EXPECT_EQ(column("IS_PRIORITA", 1001), 1);
    EXPECT_EQ(column("IS_PRIORITA", 1002), 2);
}

// The entry window cannot take off a payment a receipt stands for.
TEST_F(EntryRulesTest, APaymentOnAReceiptIsNotTakenOff) {
    addCompetition(1, 10);
    addEntry(100, 1, 1001);
    // addEntry() makes an unpaid entry, so payment and receipt are added here, before the entry is
    // opened.
    exec(QStringLiteral("update ISCRITTI set IS_PAGATO = 1, IS_RICEVUTA = 2 where IS_ID = 100"));
    rules.OpenExisting(1, 1001);
    rules.tbIscritti.edit();
    field("IS_PAGATO").setValue(0);
    prompter.expectShow(QString::fromUtf8("L'iscritto con tessera 1001 è nella ricevuta n. 2: il "
                                          "pagamento non si può togliere."),
                        QStringLiteral("Errore"));
    // Taking the mark off is possible in the field; the refusal comes only when the row is posted.
    saveRefused();
    EXPECT_EQ(column("IS_PAGATO", 1001), 1);
}

TEST_F(EntryRulesTest, AbsentAndWaitingTogetherAreRefused) {
    addCompetition(1, 10);
    addEntry(100, 1, 1001);
    rules.OpenExisting(1, 1001);
    rules.tbIscritti.edit();
    field("IS_ASSENTE").setValue(1);
    field("IS_INATTESA").setValue(1);
    // Ticking the waiting box is followed by this call, which supplies a priority. The refusal
    // below is therefore due to the two states and not to a missing priority.
    rules.SyncWaitingPriority();
    prompter
        .expectShow(QStringLiteral("Un arciere assente non può essere nè confermato nè in lista "
                                   "di attesa!"),
                    QStringLiteral("CStati incompatibili"))
        .expectShow(QStringLiteral("Non è possibile mettere un arciere assente in lista d'attesa"),
                    QStringLiteral("Errore"));
    saveRefused();
    rules.tbIscritti.cancel();
    EXPECT_EQ(column("IS_ASSENTE", 1001), 0);
    EXPECT_EQ(column("IS_INATTESA", 1001), 0);
}

TEST_F(EntryRulesTest, ConfirmationNeedsClassAndCategoryAndNoWaiting) {
    const QString needClass =
        QStringLiteral("Prima di confermare l'arciere è necessario specificare Classe e Categoria");
    const QString unconfirmed = QStringLiteral(
        "Non è possibile confermare la presenza di un arciere in lista d'attesa o assente!");
    struct Case {
        const char* name;
        QVariant klass, category;
        int waiting;
        QStringList shown;  // the messages, in order
        bool saved;
        int storedConfirmed;
    };
    // A category made of a blank counts as missing. The waiting entry is treated differently from
    // the first two: instead of refusing the save, the rule takes the confirmation off and stores
    // the rest.
    const Case cases[] = {
        {"without class", QVariant(), QStringLiteral("LB"), 0, {needClass}, false, 0},
        {"without category", QStringLiteral("SEM"), QStringLiteral(" "), 0, {needClass}, false, 0},
        {"with both", QStringLiteral("SEM"), QStringLiteral("LB"), 0, {}, true, 1},
        {"waiting: unconfirmed and saved",
         QStringLiteral("SEM"),
         QStringLiteral("LB"),
         1,
         {unconfirmed},
         true,
         0},
    };
    addCompetition(1, 10);
    int card = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++card;
        // Each case has its own card, used as the id too. The waiting entry needs a priority, or
        // its save would be refused for that reason.
        addEntry(card, 1, card, c.waiting, 0, {}, c.waiting ? QVariant(1) : QVariant());
        rules.OpenExisting(1, card);
        rules.tbIscritti.edit();
        field("IS_CLASSE").setValue(c.klass);
        field("IS_CATEG").setValue(c.category);
        field("IS_CONFERMATO").setValue(1);
        // The message decides which caption goes with it: missing class or category has one, a
        // state that rules out confirmation the other.
        for (const QString& m : c.shown)
            prompter.expectShow(m, m == unconfirmed ? kAttention : kNeeded);
        if (c.saved) {
            save();
        } else {
            saveRefused();
            rules.tbIscritti.cancel();
        }
        EXPECT_EQ(column("IS_CONFERMATO", card), c.storedConfirmed);
    }
}

TEST_F(EntryRulesTest, CodesAndCardsAreCheckedAsTheyAreTyped) {
    addCompetition(1, 10);
    addEntry(100, 1, 1002);
    addArcher(1008, QStringLiteral("VERDI"), QStringLiteral("CAF"), QStringLiteral("AN"));
    rules.OpenNew(1, 0);

    struct Case {
        const char* field;
        QVariant value;
        QString error;  // "" when accepted
    };
    // Card 1002 is already entered: it is refused as the card of a new entry, but accepted as the
    // archer to pair with. Card 4242 has no archer row at all, so not even pairing accepts it.
    const Case cases[] = {
        {"IS_CLASSE", QStringLiteral("XYZ"), QStringLiteral("Classe inesistente!")},
        {"IS_CLASSE", QStringLiteral("SEM"), {}},
        {"IS_CATEG", QStringLiteral("ZZ"), QStringLiteral("Categoria inesistente!")},
        {"IS_CATEG", QStringLiteral("LB"), {}},
        {"IS_TESSERA", 1002,
         QStringLiteral("L'arciere specificato risulta già iscritto:\rPremere 'Esc' per annullare "
                        "o indicare un n° di tessera diverso")},
        {"IS_AGGREGATO", 4242, QStringLiteral("Numero di tessera inesistente!")},
        {"IS_AGGREGATO", 1002, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.toString().toStdString());
        // The value from before the assignment is kept, to prove that a refused code leaves the
        // field as it was.
        const QVariant before = field(c.field).value();
        try {
            field(c.field).setValue(c.value);
            EXPECT_TRUE(c.error.isEmpty());
        } catch (const ds::UserError& e) {
            EXPECT_EQ(e.message(), c.error);
            EXPECT_EQ(field(c.field).value(), before);
        }
    }
    // a pairing with an archer not yet entered is only a warning
    prompter.expectShow(
        QStringLiteral("L'arciere specificato non risulta ancora iscritto alla gara!"), kAttention);
    field("IS_AGGREGATO").setValue(1003);
    EXPECT_EQ(field("IS_AGGREGATO").value(), 1003);

    // the archer's last class and category come with his card
    field("IS_TESSERA").setValue(1008);
    // The class and category accepted above, SEM and LB, are replaced by those of the archer.
    EXPECT_EQ(field("IS_CLASSE").value(), QStringLiteral("CAF"));
    EXPECT_EQ(field("IS_CATEG").value(), QStringLiteral("AN"));
    EXPECT_EQ(rules.qArciere.field(QStringLiteral("NOME")).asString(), QStringLiteral("VERDI M"));
}

TEST_F(EntryRulesTest, AnUnknownCardAsksForANewArcher) {
    const QString question = QStringLiteral(
        "In numero di tessera indicato non esiste: Inserire un nuovo arciere nel database?");
    const QString caption = QStringLiteral("Aggiornamento database");
    addCompetition(1, 10);
    QList<qint64> asked;
    bool archerSaved = false;
    // This takes the part of the window for a new archer. The row has to exist before true is
    // returned, since the rules go on with that card; false means that the window was cancelled.
    rules.createArcher = [&](qint64 card) {
        asked << card;
        if (archerSaved) addArcher(static_cast<int>(card), QStringLiteral("NUOVO"));
        return archerSaved;
    };
    rules.OpenNew(1, 0);

    struct Case {
        const char* name;
        Button answer;
        bool saved;  // the archer window closes with OK
    };
    const Case cases[] = {{"declined", Button::No, false},
                          {"archer window cancelled", Button::Yes, false},
                          {"archer saved", Button::Yes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two failed attempts leave the card empty and create no archer, so the same number -1
        // is offered each time.
        const std::optional<qint64> provisional = rules.ProvisionalCard();  // no card yet
        ASSERT_EQ(provisional, -1);
        archerSaved = c.saved;
        prompter.expectAsk(question, caption, c.answer, Button::Yes | Button::No,
                           ui::Icon::Question);
        if (c.saved) {
            field("IS_TESSERA").setValue(*provisional);
            EXPECT_EQ(field("IS_TESSERA").value(), -1);
            EXPECT_TRUE(rules.MayClose);
        } else {
            // The refusal comes while the field is being set, before any save, and leaves the
            // field empty.
            EXPECT_THROW(field("IS_TESSERA").setValue(*provisional), ds::Abort);
            EXPECT_TRUE(field("IS_TESSERA").isNull());
            EXPECT_FALSE(rules.MayClose);
            rules.FrameButtonClicked();
        }
    }
    // The callback runs only after a Yes: twice for the three cases.
    EXPECT_EQ(asked, (QList<qint64>{-1, -1}));
    // With a card already in the field, a provisional number would replace it, so the user is
    // asked first. No gives back no value.
    prompter.expectAsk(QStringLiteral("E' già presente un numero di tessera: si vuole inserire "
                                      "con un numero provvisorio?"),
                       kAttention, Button::No);
    EXPECT_FALSE(rules.ProvisionalCard());
    save();
    // The provisional card is stored like any other: -1 stays the card of the entry.
    EXPECT_EQ(column("IS_IDGARA", -1), 1);
}

TEST_F(EntryRulesTest, PairingWithAFollowerIsRedirectedToItsHead) {
    addCompetition(1, 10);
    addEntry(100, 1, 1003);              // C
    addEntry(101, 1, 1002, 0, 0, 1003);  // B follows C
    rules.OpenNew(1, 0);
    field("IS_TESSERA").setValue(1001);    // A
    // Setting the field is accepted, since B is entered. That B is himself a follower is dealt
    // with on saving, where the card becomes that of C, so no chain of A to B to C is stored.
    field("IS_AGGREGATO").setValue(1002);  // ... with B
    prompter.expectShow(QStringLiteral("L'arciere selezionato risulta a sua volta aggregato "
                                       "all'arciere 1003\rIl numero di tessera è stato "
                                       "aggiornato automaticamente"),
                        kAttention);
    save();
    EXPECT_EQ(column("IS_AGGREGATO", 1001), 1003);
}

TEST_F(EntryRulesTest, NobodyFollowsHimselfNorOneOfHisOwnFollowers) {
    addCompetition(1, 10);
    addEntry(100, 1, 1001);              // a head
    addEntry(101, 1, 1002, 0, 0, 1001);  // and his follower
    const QString refusal = QString::fromUtf8(
        "Un arciere non può essere accoppiato a se stesso né a un arciere accoppiato a lui");
    // 1001 is the head itself and 1002 its follower. Either pairing would leave the group without
    // a head.
    for (const qint64 pairedTo : {1001, 1002}) {
        SCOPED_TRACE(pairedTo);
        rules.OpenExisting(1, 1001);
        rules.tbIscritti.edit();
        field("IS_AGGREGATO").setValue(pairedTo);
        prompter.expectShow(refusal, QStringLiteral("Errore"));
        EXPECT_THROW(rules.tbIscritti.post(), ds::Abort);
        EXPECT_FALSE(rules.MayClose);
        rules.tbIscritti.cancel();
        // Both the edit and the refused click are ended before the next round opens the entry
        // again.
        rules.FrameButtonClicked();
    }
    EXPECT_TRUE(column("IS_AGGREGATO", 1001).isNull());
}

TEST_F(EntryRulesTest, AHeadJoiningAnotherHeadBringsAllItsFollowers) {
    addCompetition(1, 10);
    addEntry(100, 1, 1005);              // K
    addEntry(101, 1, 1001);              // H
    addEntry(102, 1, 1002, 0, 0, 1001);  // followers of H, present
    addEntry(103, 1, 1003, 0, 0, 1001);
    addEntry(104, 1, 1004, 0, 1, 1001);  // ... and absent
    rules.OpenExisting(1, 1001);
    // The absent follower 1004 is not counted here, yet it must change head with the others below.
    EXPECT_EQ(rules.LinkedCount(), 2);
    // The first line is a heading; the followers start at index 1.
    EXPECT_EQ(rules.LinkedEntrants().first(),
              QStringLiteral("Elenco tessere degli arcieri collegati"));
    EXPECT_EQ(rules.LinkedEntrants().value(1), QStringLiteral("1002 - ARCIERE1002 M - "));
    rules.tbIscritti.edit();
    field("IS_AGGREGATO").setValue(1005);
    save();
    // If the followers stayed with 1001, they would be paired with an entry that is now a follower
    // itself.
    for (int card : {1001, 1002, 1003, 1004}) EXPECT_EQ(column("IS_AGGREGATO", card), 1005) << card;
    // The remembered head follows the save, so a further save starts from the new pairing.
    EXPECT_EQ(rules.OldPairedCard, 1005);
}

class EntryRulesButtTest : public EntryRulesTest {
  protected:
    // This runs after the base constructor, so the archers exist already. The whole group starts
    // on butt 3: a head, two present followers and an absent one.
    EntryRulesButtTest() {
        addCompetition(1, 10);
        addEntry(100, 1, 1001, 0, 0, {}, {}, 3);    // the head
        addEntry(101, 1, 1002, 0, 0, 1001, {}, 3);  // two present followers
        addEntry(102, 1, 1003, 0, 0, 1001, {}, 3);
        addEntry(103, 1, 1004, 0, 1, 1001, {}, 3);  // an absent one
    }
    // The butts come in the order head, two present followers, absent follower, as they are
    // committed.
    std::string butts() {
        QStringList out;
        for (int card : {1001, 1002, 1003, 1004}) out << column("IS_PIAZZOLA", card).toString();
        return out.join(u' ').toStdString();
    }
    // The question counts 2 followers: the absent third one is left out, and is not moved either.
    const QString question = QStringLiteral(
        "All'arciere risultano accoppiati 2 altri iscritti: spostare anche gli iscritti "
        "accoppiati?\rRispondendo Si verranno spostati tutti gli iscritti.\rRispondendo No verrà "
        "spostato solo l'iscritto corrente e non i suoi accoppiati.\rRispondendo Annulla non "
        "verrà spostato nessuno");
    const QString caption = QStringLiteral("Cambio di piazzola");
};

TEST_F(EntryRulesButtTest, MovingAHeadAsksWhetherItsPresentFollowersMoveToo) {
    struct Case {
        Button answer;
        std::string butts;  // head, followers, absent follower
    };
    // Yes moves the head and the present followers. No moves the head alone and keeps the group
    // paired. Cancel puts the head back too, yet the save itself goes through.
    const Case cases[] = {
        {Button::Yes, "5 5 5 3"},
        {Button::No, "5 3 3 3"},
        {Button::Cancel, "3 3 3 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // The previous answer may have moved them, so the group returns to butt 3 before the entry
        // is opened again.
        exec(QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 3"));
        rules.OpenExisting(1, 1001);
        rules.tbIscritti.edit();
        field("IS_PIAZZOLA").setValue(5);
        prompter.expectAsk(question, caption, c.answer, Button::Yes | Button::No | Button::Cancel,
                           ui::Icon::Warning);
        save();
        EXPECT_EQ(butts(), c.butts);
    }
}

TEST_F(EntryRulesButtTest, ASinglePresentFollowerIsNamedInTheQuestion) {
    // With 1003 absent as well, only 1002 is left to move, so the question names its card instead
    // of giving a number.
    exec(QStringLiteral("update ISCRITTI set IS_ASSENTE = 1 where IS_TESSERA = 1003"));
    rules.OpenExisting(1, 1001);
    rules.tbIscritti.edit();
    field("IS_PIAZZOLA").setValue(5);
    prompter.expectAsk(
        QStringLiteral("All'arciere risulta accoppiato l'iscritto con tessera 1002: spostare "
                       "anche l'iscritto accoppiato?\rRispondendo Si verranno spostati tutti gli "
                       "iscritti.\rRispondendo No verrà spostato solo l'iscritto corrente e non "
                       "i suoi accoppiati.\rRispondendo Annulla non verrà spostato nessuno"),
        caption, Button::Yes);
    save();
    // Both absent followers stay on butt 3 even though the answer was Yes.
    EXPECT_EQ(butts(), "5 5 3 3");
}

TEST_F(EntryRulesButtTest, MovingAFollowerAsksFirst) {
    struct Case {
        int headAbsent;
        QString question;
        Button answer;
        std::string butts;
    };
    // Moving a follower never takes the others along: after Yes only 1002 goes to butt 2. The
    // question depends on the head, since with an absent head the advice to move the whole group
    // through it is left out. No keeps the old butt, and the save still succeeds.
    const Case cases[] = {
        {0,
         QStringLiteral("L'arciere risulta appartenente ad un gruppo: spostarlo comunque?\rPer "
                        "spostare tutto il gruppo spostare il capogruppo (tessera 1001)"),
         Button::Yes, "3 2 3 3"},
        {1,
         QStringLiteral("L'arciere risulta appartenente ad un gruppo ma il capogruppo (tessera "
                        "1001) risulta assente. Spostarlo comunque?"),
         Button::No, "3 3 3 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headAbsent);
        exec(QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 3"));
        exec(QStringLiteral("update ISCRITTI set IS_ASSENTE = :A where IS_TESSERA = 1001"),
             {c.headAbsent});
        rules.OpenExisting(1, 1002);
        rules.tbIscritti.edit();
        field("IS_PIAZZOLA").setValue(2);
        prompter.expectAsk(c.question, QStringLiteral("Cambio piazzola"), c.answer,
                           Button::Yes | Button::No, ui::Icon::Warning);
        // In neither case is the save refused: the answer only decides which butt is stored.
        save();
        EXPECT_EQ(butts(), c.butts);
    }
}

// Another PC moves a follower while the group question is open: he is not pulled back to the
// head's new butt, and the head stays too (the group moves whole or not at all).
TEST_F(EntryRulesButtTest, AFollowerMovedElsewhereWhileTheQuestionIsOpenIsNotPulledBack) {
    // A second connection plays the other computer, so its change is committed independently of
    // the transaction of the window.
    db::Connection other;
    other.setDatabase(database.path());
    // The change is made when a question containing these words is asked. It thus falls after the
    // followers were read and before they are moved; the answer still comes from the scripted
    // prompter.
    MeanwhilePrompter meanwhile(prompter, QStringLiteral("spostare anche"), [&] {
        execSql(other, QStringLiteral("update ISCRITTI set IS_PIAZZOLA = 7 where IS_TESSERA = 1002"));
    });
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    // The rules are built anew because the fixture's own use the plain prompter. They also get a
    // transaction of their own.
    EntryRules racing(data, tr, meanwhile, random);
    racing.OpenExisting(1, 1001);
    racing.tbIscritti.edit();
    racing.tbIscritti.field(QStringLiteral("IS_PIAZZOLA")).setValue(5);
    prompter.expectAsk(question, caption, Button::Yes);
    try {
        racing.tbIscritti.post();
        ADD_FAILURE() << "the save went through";
    } catch (const ds::UserError& e) {
        // This is an error with a text and not an Abort: the user has to learn that nobody was
        // moved and that the data must be read again.
        EXPECT_EQ(e.message(),
                  QStringLiteral("L'iscritto accoppiato con tessera 1002 è stato spostato o "
                                 "modificato in un'altra finestra o su un altro computer: nessuno "
                                 "è stato spostato. Rileggere i dati e ripetere lo spostamento."));
    }
    EXPECT_TRUE(racing.tbIscritti.isEditing());  // what was typed stays
    racing.tbIscritti.cancel();
    // Committing shows that nothing was left half done in the transaction: 1002 has the 7 set
    // elsewhere, the other three still have 3.
    tr.commit();
    EXPECT_EQ(butts(), "3 7 3 3");
}

TEST_F(EntryRulesButtTest, AGroupNeverMovesWithoutTheEntryThatMovesIt) {
    rules.OpenExisting(1, 1001);
    rules.tbIscritti.edit();
    field("IS_PIAZZOLA").setValue(5);
    field("IS_PUNTI").setValue(120);  // the other scores missing
    // The question about the group comes before the check of the scores, so a Yes has already been
    // given when the save is refused. The followers must not have been moved on the strength of
    // it.
    prompter.expectAsk(question, caption, Button::Yes)
        .expectShow(QStringLiteral("Compilare tutti i punteggi!"), kNeeded);
    saveRefused();
    // the window closes on "Annulla": its transaction commits what is left in it
    rules.tbIscritti.cancel();
    trIscritti.commit();
    EXPECT_EQ(butts(), "3 3 3 3");

    // a save that goes through after a refusal moves the group once
    rules.OpenExisting(1, 1001);
    rules.tbIscritti.edit();
    field("IS_PIAZZOLA").setValue(4);
    field("IS_PUNTI").setValue(120);
    prompter.expectAsk(question, caption, Button::Yes)
        .expectShow(QStringLiteral("Compilare tutti i punteggi!"), kNeeded);
    saveRefused();
    // Clearing the only score meets the rule on scores again. The new butt is still in the field,
    // so the question returns with the second attempt.
    field("IS_PUNTI").clear();
    prompter.expectAsk(question, caption, Button::Yes);
    save();
    EXPECT_EQ(butts(), "4 4 4 3");

    // a save refused by the database (the head was changed elsewhere meanwhile) leaves the
    // followers where they were, also once the window's transaction commits
    rules.tbIscritti.edit();
    field("IS_PIAZZOLA").setValue(6);
    // The row of the head changes after it was read, so posting it finds a conflict although the
    // rules have accepted the move.
    exec(QStringLiteral("update ISCRITTI set IS_PAGATO = 1 where IS_TESSERA = 1001"));
    prompter.expectAsk(question, caption, Button::Yes);
    EXPECT_THROW(rules.tbIscritti.post(), ds::ConflictError);
    rules.tbIscritti.cancel();
    // The commit would store any follower moved before the conflict; the butts must still be those
    // of the last good save.
    trIscritti.commit();
    EXPECT_EQ(butts(), "4 4 4 3");
}

TEST_F(EntryRulesTest, ScoresAreAllThereOrNoneIs) {
    struct Case {
        const char* name;
        QVariant points, spot, superSpot, arrows;
        int usesArrows;
        bool accepted;
    };
    const QVariant none;
    // Once one score is given, points, spot and super are all needed, and the arrows too if the
    // competition counts them. With 300, 10 and 2 but no arrows, the save passes where they are
    // not counted and fails where they are. Arrows alone are refused even where they are not
    // counted.
    const Case cases[] = {
        {"no score", none, none, none, none, 1, true},
        {"all four", 300, 10, 2, 40, 1, true},
        {"no arrows, not counted", 300, 10, 2, none, 0, true},
        {"no arrows, counted", 300, 10, 2, none, 1, false},
        {"points only", 300, none, none, none, 0, false},
        {"arrows only", none, none, none, 40, 0, false},
    };
    int competition = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a competition of its own, because whether arrows count is a setting of the
        // competition.
        addCompetition(++competition, 10, c.usesArrows);
        addEntry(100 + competition, competition, 1001);
        rules.OpenExisting(competition, 1001);
        EXPECT_EQ(rules.UsesArrows(), c.usesArrows == 1);
        rules.tbIscritti.edit();
        field("IS_PUNTI").setValue(c.points);
        field("IS_SPOT").setValue(c.spot);
        field("IS_SUPER").setValue(c.superSpot);
        field("IS_BERSAGLI").setValue(c.arrows);
        if (c.accepted) {
            save();
            EXPECT_EQ(column("IS_PUNTI", 1001, competition), c.points);
        } else {
            prompter.expectShow(QStringLiteral("Compilare tutti i punteggi!"), kNeeded);
            saveRefused();
            rules.tbIscritti.cancel();
        }
    }
}

TEST_F(EntryRulesTest, AfterTheArcherWindowTheEntryIsSavedOnlyWhenChanged) {
    addCompetition(1, 10);
    addEntry(100, 1, 1001);
    rules.OpenExisting(1, 1001);
    EXPECT_EQ(rules.Caption(), QStringLiteral("ARCIERE1001 M"));
    rules.tbIscritti.edit();
    // The surname changes behind the open entry, as it would in the archer's own window.
    exec(QStringLiteral("update ARCIERI set AR_COGNOME = 'BIANCHI' where AR_TESSERA = 1001"));
    rules.ArcherShown();  // nothing changed: dropped, and the archer read again
    // Editing without a change is cancelled and not posted, so no rule is applied and no question
    // asked.
    EXPECT_EQ(rules.tbIscritti.state(), ds::State::Browse);
    EXPECT_EQ(rules.qArciere.field(QStringLiteral("NOME")).asString(), QStringLiteral("BIANCHI M"));

    rules.tbIscritti.edit();
    field("IS_PUNTI").setValue(100);
    prompter.expectShow(QStringLiteral("Compilare tutti i punteggi!"), kNeeded);
    // Now there is something to save, so ArcherShown() posts it and can be refused like any other
    // save.
    EXPECT_THROW(rules.ArcherShown(), ds::Abort);  // the rules before saving apply
    field("IS_PUNTI").clear();
    field("IS_CLASSE").setValue(QStringLiteral("SEF"));
    rules.ArcherShown();
    // The post alone is not visible to column(); this commit makes it so.
    trIscritti.commit();
    EXPECT_EQ(column("IS_CLASSE", 1001), QStringLiteral("SEF"));
}

TEST_F(EntryRulesTest, SaveAndNewStopsWhenTheWaitingListIsDeclined) {
    addCompetition(1, 1);
    rules.OpenNew(1, 0);
    field("IS_TESSERA").setValue(1001);
    // The first entry takes the only place, so the question is about the one that would come next.
    prompter.expectAsk(QStringLiteral("Non ci sono più posti disponibili:\rSe si continua "
                                      "l'iscritto verrà inserito in lista d'attesa: Continuare?"),
                       kNoPlaces, Button::No);
    EXPECT_FALSE(rules.SaveAndNew());
    // No new row is started after the refusal: the dataset is left on the saved entry.
    EXPECT_EQ(rules.tbIscritti.state(), ds::State::Browse);
    EXPECT_EQ(column("IS_INATTESA", 1001), 0);  // saved and committed all the same
}

TEST_F(EntryRulesTest, PrioritiesAreRenumberedInTheCallersTransaction) {
    // Both places are taken, so each save of a waiting entry below shows the message that it stays
    // waiting.
    addCompetition(1, 2);
    fill(2);
    addEntry(100, 1, 1001, 1, 0, {}, 1);
    addEntry(101, 1, 1002, 1, 0, {}, 2);
    addEntry(102, 1, 1003, 1, 0, {}, 3);
    // the score entry's transaction, which the entry window works in
    db::Transaction trScores(data.dbTrivola, db::TxMode::ReadCommitted);
    // A second set of rules works in this other transaction. Renumbering has to use it too, or the
    // shifted priorities would be stored apart from the entry.
    EntryRules inScores(data, trScores, prompter, random);
    inScores.OpenExisting(1, 1003);
    inScores.tbIscritti.edit();
    // Moving 1003 from 3 to 1 pushes the others down: 1001 from 1 to 2, and 1002 from 2 to 3.
    inScores.tbIscritti.field(QStringLiteral("IS_PRIORITA")).setValue(1);
    prompter.expectShow(kStillWaiting, kNoPlaces);
    inScores.tbIscritti.post();
    // The entries have been renumbered, but column() reads committed data and so still finds the
    // old priority.
    EXPECT_EQ(column("IS_PRIORITA", 1001), 1);  // nothing committed yet
    trScores.commitRetaining();
    EXPECT_EQ(column("IS_PRIORITA", 1003), 1);
    EXPECT_EQ(column("IS_PRIORITA", 1001), 2);
    EXPECT_EQ(column("IS_PRIORITA", 1002), 3);

    // a priority beyond the last is closed up, and the entry shows what is stored, so that
    // the next save is not taken for somebody else's change
    inScores.tbIscritti.edit();
    inScores.tbIscritti.field(QStringLiteral("IS_PRIORITA")).setValue(99);
    prompter.expectShow(kStillWaiting, kNoPlaces);
    inScores.tbIscritti.post();
    // Three entries are waiting, so 99 becomes 3. The field must show that 3 and not the 99 typed.
    EXPECT_EQ(inScores.tbIscritti.field(QStringLiteral("IS_PRIORITA")).value(), 3);
    inScores.tbIscritti.edit();
    inScores.tbIscritti.field(QStringLiteral("IS_NOTE")).setValue(QStringLiteral("ultimo"));
    prompter.expectShow(kStillWaiting, kNoPlaces);
    // If the row still held 99, this post would compare it with the stored 3 and raise a conflict.
    inScores.tbIscritti.post();
    trScores.commit();
    EXPECT_EQ(column("IS_PRIORITA", 1003), 3);
    // With 1003 back in last place, 1002 moves up from 3 to 2.
    EXPECT_EQ(column("IS_PRIORITA", 1002), 2);
}

}  // namespace
