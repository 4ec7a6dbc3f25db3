/*
 * Exercises the list of a competition's entrants: filters, computed columns, the presence and
 * payment marks, deletion and moving to another competition. The fixture stores five entries in
 * different states, and nearly every test first calls ApplyEntrantsFilter(1, ...) to fill
 * tbIscritti, then works on its current row, which FindCard() chooses. Batch marking takes the
 * entries by number instead. Refusals arrive in two ways, as a thrown ds::UserError or as a
 * message on the scripted prompter, and each test expects the one its operation uses.
 */
#include <gtest/gtest.h>

#include "competition/EntrantsList.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

using competition::EntrantFilter;

class EntrantsListTest : public ::testing::Test {
  protected:
    EntrantsListTest() : data(database.path()) {
        data.DataModuleCreate();
        // Competition 1 holds the entries; competition 2 starts empty and serves as the target for
        // moving them.
        for (int id : {1, 2})
            exec(QStringLiteral("insert into GARE (GA_ID, GA_POSTI, GA_USAFRECCE, GA_USA_SPEC_1, "
                                "GA_USA_SPEC_2) values (%1, 50, 0, 0, 0)")
                     .arg(id));
        // card, surname, company, captain qualification
        const struct {
            int card;
            const char* surname;
            const char* company;
            int cs;
        } archers[] = {{1, "ALFA", "ARCO", 1},
                       {2, "BETA", "ARTE", 0},
                       {3, "GAMMA", "BOSCO", 0},
                       {4, "DELTA", "ARCO", 0},
                       {5, "EPSILON", "BOSCO", 1}};
        for (const auto& a : archers)
            exec(QStringLiteral(
                     "insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                     "AR_COMPAGNIA, AR_CS, AR_INSERT) values (%1, '%2', 'X', '%3', %4, 1)")
                     .arg(a.card)
                     .arg(QLatin1String(a.surname), QLatin1String(a.company))
                     .arg(a.cs));
        // id/card, paid, confirmed, waiting, absent, paired to, priority, class
        addEntry(1, 1, 1, 0, 0, {}, {}, QStringLiteral("SEM"));  // head of 2, 3 and 4
        addEntry(2, 0, 0, 0, 0, 1, {}, {});
        addEntry(3, 0, 0, 0, 0, 1, {}, QStringLiteral("SEM"));
        addEntry(4, 0, 0, 0, 1, 1, {}, QStringLiteral("SEM"));  // absent: not counted
        addEntry(5, 0, 0, 1, 0, {}, 3, QStringLiteral("SEM"));  // waiting, priority 3
        exec(QStringLiteral("update ISCRITTI set IS_NOTE = 'portare il pranzo' where IS_ID = 5"));
    }
    void exec(const QString& sql) { execSql(data.dbTrivola, sql); }
    // The card is also used as the entry's id, so tests can address a row by either number. An
    // empty QVariant stores null, which stands for no head, no priority or no class.
    void addEntry(int card, int paid, int confirmed, int waiting, int absent,
                  const QVariant& pairedTo, const QVariant& priority, const QVariant& klass) {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, "
                                       "IS_PAGATO, IS_CONFERMATO, IS_INATTESA, IS_ASSENTE, "
                                       "IS_AGGREGATO, IS_PRIORITA, IS_CLASSE, IS_CATEG, "
                                       "IS_CAPOSQ, IS_PIAZZOLA) values (:I, 1, :I, :P, :C, :W, "
                                       ":A, :AG, :PR, :CL, 'AS', 0, -1)"));
        for (const auto& [name, value] :
             std::initializer_list<std::pair<const char*, QVariant>>{{"I", card},
                                                                     {"P", paid},
                                                                     {"C", confirmed},
                                                                     {"W", waiting},
                                                                     {"A", absent},
                                                                     {"AG", pairedTo},
                                                                     {"PR", priority},
                                                                     {"CL", klass}})
            q.setParam(QString::fromLatin1(name), value);
        q.exec();
    }
    // Cards come out in the order of the grid, so a comparison checks the sorting as well as the
    // filter.
    QString cards() {
        QStringList out;
        const ds::Dataset& d = list.tbIscritti;
        for (int r = 0; r < d.recordCount(); ++r)
            out << d.valueAt(r, d.field(QStringLiteral("IS_TESSERA"))).toString();
        return out.join(u' ');
    }
    QVariant stored(const QString& sql) { return storedValue(data.dbTrivola, sql); }

    TestDatabase database;
    TData data;
    ScriptedPrompter user;
    db::Transaction trGara{data.dbTrivola, db::TxMode::ReadCommitted};
    // The list takes data, trGara and user by reference, so it has to be declared after them.
    competition::EntrantsList list{data, trGara, user};
};

TEST_F(EntrantsListTest, TheFilterBoxesAndTheCompanyNarrowTheListTogether) {
    struct Case {
        const char* name;
        EntrantFilter filter;
        const char* cards;
    };
    // Boxes combine with "and": no entry is both waiting and absent, so that case is empty. The
    // company is trimmed and matched from its start, so " AR " finds ARCO and ARTE. A quote, or a
    // text longer than a code, must give an empty list and not an SQL error. Sorting by card still
    // keeps the waiting 5 before the absent 4.
    const Case cases[] = {
        {"everything, admitted then waiting then absent", {}, "1 2 3 5 4"},
        {"not paid", {.notPaid = true}, "2 3 5 4"},
        {"waiting", {.waiting = true}, "5"},
        {"waiting and absent", {.waiting = true, .absent = true}, ""},
        {"captain qualification", {.captains = true}, "1 5"},
        {"unconfirmed", {.unconfirmed = true}, "2 3 5 4"},
        {"absent", {.absent = true}, "4"},
        {"company AR", {.company = QStringLiteral(" AR ")}, "1 2 4"},
        {"company with a quote", {.company = QStringLiteral("D'A")}, ""},
        {"company longer than a code", {.company = QStringLiteral("ARCOARCO")}, ""},
        {"by card", {.byCard = true}, "1 2 3 5 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.ApplyEntrantsFilter(1, c.filter);
        EXPECT_EQ(cards(), QString::fromLatin1(c.cards));
    }
}

TEST_F(EntrantsListTest, ComputedColumnsAndTextsAsTheGridShowsThem) {
    list.ApplyEntrantsFilter(1, {});
    const ds::Dataset& d = list.tbIscritti;
    auto column = [&](const char* field) {
        QStringList out;
        for (int r = 0; r < d.recordCount(); ++r)
            out << d.valueAt(r, d.field(QString::fromLatin1(field))).toString();
        return out.join(u'|');
    };
    // The rows are cards 1, 2, 3, 5, 4. A head shows how many followers it has, without the absent
    // one: 2 and 3 count, 4 does not. A follower shows T and the card of its head, even when
    // absent.
    EXPECT_EQ(column("C_AGGREGAZIONE"), QStringLiteral("2|T1|T1||T1"));
    // Card 5 has a note and priority 3, shown together as X3.
    EXPECT_EQ(column("C_HANOTE"), QStringLiteral("|||X3|"));
    EXPECT_EQ(competition::EntrantsList::NotesText(false, 3), QStringLiteral("3"));
    // The text is cut to two characters, so X with priority 12 becomes X1.
    EXPECT_EQ(competition::EntrantsList::NotesText(true, 12), QStringLiteral("X1"));
    EXPECT_EQ(competition::EntrantsList::ButtText(-1), QStringLiteral("N.A."));
    EXPECT_EQ(competition::EntrantsList::ButtText(4), QStringLiteral("4"));
    EXPECT_EQ(competition::EntrantsList::PaidText(1), QString::fromUtf8("Sì"));
    EXPECT_EQ(competition::EntrantsList::RoleText(2), QStringLiteral("CS"));
    EXPECT_EQ(competition::EntrantsList::RoleText(1), QStringLiteral("MA"));
    EXPECT_EQ(competition::EntrantsList::InstructorText(0), QString());
    EXPECT_EQ(competition::EntrantsList::CardColour(QStringLiteral("associativa")),
              QColor(0, 255, 0));
    // The second argument is a row of the grid, not a card. Row 0 is card 1, paid and confirmed;
    // row 3 is the waiting card 5; row 4 the absent card 4; row 1 is card 2, admitted but neither
    // paid nor confirmed.
    EXPECT_EQ(competition::EntrantsList::StateColour(d, 0), QColor(0xB9, 0xFF, 0xB9));
    EXPECT_EQ(competition::EntrantsList::StateColour(d, 3), QColor(0xFF, 0xFF, 0x80));
    EXPECT_EQ(competition::EntrantsList::StateColour(d, 4), QColor(0x80, 0xFF, 0xFF));
    EXPECT_EQ(competition::EntrantsList::StateColour(d, 1), QColor(0xFF, 0xB1, 0x8C));
}

TEST_F(EntrantsListTest, PresenceAndPaymentRowAfterRow) {
    list.ApplyEntrantsFilter(1, {});
    // The captions name what the next click will do. Card 1 is confirmed and paid, so both offer
    // to take the mark off.
    EXPECT_EQ(list.PresenceCaption(), QStringLiteral("Annulla presenza"));
    EXPECT_EQ(list.PaymentCaption(), QStringLiteral("Segna non pagato"));
    // Each call reverses the mark of the current row. With true the list then moves to the next
    // row; with false it stays, which lets the two calls on card 3 below work on the same entry.
    list.ConfirmPresence(true);  // 1 unconfirmed, on to 2
    ASSERT_TRUE(list.FindCard(QStringLiteral("2")));
    user.expectShow(QStringLiteral("Prima di confermare l'arciere è necessario specificare "
                                   "Classe e Categoria"),
                    QStringLiteral("Dati necessari"));
    list.ConfirmPresence(true);  // no class: stays unconfirmed, the list still moves on
    EXPECT_EQ(list.tbIscritti.field(QStringLiteral("IS_TESSERA")).asInteger(), 3);
    list.ConfirmPresence(false);
    list.MarkPayment(true);
    // After each card come two digits, confirmed and then paid. Card 1 has lost its confirmation
    // but not its payment, and card 3 has gained both.
    EXPECT_EQ(stored(QStringLiteral("select list(IS_TESSERA || ':' || IS_CONFERMATO || "
                                    "IS_PAGATO, ' ') from (select * from ISCRITTI order by "
                                    "IS_TESSERA)")),
              QVariant(QStringLiteral("1:01 2:00 3:11 4:00 5:00")));

    EXPECT_FALSE(list.FindCard(QStringLiteral("99")));
    ASSERT_TRUE(list.FindCard(QStringLiteral("5")));
    // Card 5 is waiting, so neither mark may be set; the absent card 4 is refused presence below.
    EXPECT_THROW(list.ConfirmPresence(false), ds::UserError);
    EXPECT_THROW(list.MarkPayment(false), ds::UserError);
    ASSERT_TRUE(list.FindCard(QStringLiteral("4")));
    EXPECT_THROW(list.ConfirmPresence(false), ds::UserError);
}

// Payment marked on 1 (paid already), 2, 3 and 4 while another window holds 3 in an unsaved
// change and another PC has saved 4 since the list was read: 2 is done, 3 and 4 are skipped as
// stopped elsewhere, and the batch is stored by one commit that leaves 3 and 4 as they were.
TEST_F(EntrantsListTest, ManyRowsInOneCommitSkipTheRowsHeldOrChangedElsewhere) {
    list.ApplyEntrantsFilter(1, {});
    // This transaction stays open, so its update keeps the row of card 3 locked during the batch.
    db::Transaction other(data.dbTrivola, db::TxMode::ReadCommitted);
    db::Query(other, QStringLiteral("update ISCRITTI set IS_NOTE = 'in modifica' where IS_ID = 3"))
        .exec();
    // This change goes through a separate helper call after the list was read, so the row of card
    // 4 no longer matches what the list holds.
    exec(QStringLiteral("update ISCRITTI set IS_PRIORITA = 9 where IS_ID = 4"));

    // The generation of the transaction rises with each commit, so the difference tells one commit
    // for the batch from one for each row.
    const quint64 commitsBefore = trGara.generation();
    const auto result = list.MarkMany(competition::EntrantsList::DayWork::Payment, {1, 2, 3, 4});
    EXPECT_EQ(trGara.generation(), commitsBefore + 1);
    // Done is card 2, which has no class: payment does not ask for one, unlike presence. Card 1
    // was paid before and is counted apart.
    EXPECT_EQ(result.done, 1);
    EXPECT_EQ(result.already, 1);
    ASSERT_EQ(result.skipped.size(), 2);
    EXPECT_EQ(result.skipped[0].card, 3);
    EXPECT_EQ(result.skipped[0].reason,
              QString::fromUtf8("record in uso da un altro PC, riprovare più tardi"));
    EXPECT_EQ(result.skipped[1].card, 4);
    EXPECT_EQ(result.skipped[1].reason, ds::ConflictError().message());
    EXPECT_EQ(result.elsewhere(), 2);
    // The lock is given up without storing the note, so that the table can be read with no change
    // left pending.
    other.rollback();
    EXPECT_EQ(stored(QStringLiteral("select list(IS_TESSERA || ':' || IS_PAGATO, ' ') from "
                                    "(select * from ISCRITTI order by IS_TESSERA)")),
              QVariant(QStringLiteral("1:1 2:1 3:0 4:0 5:0")));
}

TEST_F(EntrantsListTest, DeletingAllAsksTwiceAndOnlyNoDeletes) {
    list.ApplyEntrantsFilter(1, {});
    const QString first = QStringLiteral("Eliminare TUTTI gli iscritti alla gara?");
    const QString second = QStringLiteral(
        "Attenzione l'operazione non potrà essere annullata:\rRINUNCIARE alla cancellazione?");
    // The second question asks whether to give up, so Yes at both questions deletes nothing, and
    // only Yes followed by No empties the competition.
    user.expectAsk(first, QStringLiteral("Eliminazione iscrizioni"), ui::Button::Yes)
        .expectAsk(second, QStringLiteral("Blocco di sicurezza"), ui::Button::Yes)
        .expectAsk(first, QStringLiteral("Eliminazione iscrizioni"), ui::Button::Yes)
        .expectAsk(second, QStringLiteral("Blocco di sicurezza"), ui::Button::No);
    EXPECT_FALSE(list.DeleteAll(1));
    EXPECT_EQ(stored(QStringLiteral("select count(*) from ISCRITTI")), QVariant(qint64(5)));
    EXPECT_TRUE(list.DeleteAll(1));
    EXPECT_EQ(stored(QStringLiteral("select count(*) from ISCRITTI")), QVariant(qint64(0)));
    EXPECT_EQ(list.tbIscritti.recordCount(), 0);
}

TEST_F(EntrantsListTest, SendingToAnotherCompetitionRefusesAnArcherAlreadyThere) {
    // Card 3 gets an entry in competition 2 as well, with id 20 to keep clear of ids 1 to 5.
    exec(
        QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, "
                       "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_PIAZZOLA) "
                       "values (20, 2, 3, 0, 0, 0, 0, -1)"));
    list.ApplyEntrantsFilter(1, {});
    ASSERT_TRUE(list.FindCard(QStringLiteral("2")));
    EXPECT_TRUE(list.SendTo(1, 2));
    EXPECT_EQ(stored(QStringLiteral("select IS_IDGARA from ISCRITTI where IS_TESSERA = 2")),
              QVariant(qint64(2)));
    // The list has been read again after the move: card 2 is gone and the order of the others is
    // unchanged.
    EXPECT_EQ(cards(), QStringLiteral("1 3 5 4"));

    ASSERT_TRUE(list.FindCard(QStringLiteral("3")));
    user.expectShow(QString::fromUtf8("Non è stato possobile spostare l'arciere 3 Errore:\r"
                                      "L'arciere 3 è già iscritto alla gara scelta"),
                    QStringLiteral("Errore"));
    // The refusal is shown and not thrown. Card 3 must keep one entry in each competition, so the
    // two counts below are 2 in all and 1 in competition 1.
    list.SendTo(1, 2);
    EXPECT_EQ(stored(QStringLiteral("select count(*) from ISCRITTI where IS_TESSERA = 3")),
              QVariant(qint64(2)));
    EXPECT_EQ(stored(QStringLiteral("select count(*) from ISCRITTI where IS_TESSERA = 3 and "
                                    "IS_IDGARA = 1")),
              QVariant(qint64(1)));
    // Four entries remain because card 2 has left. The fixture sets no fees, so both amounts are
    // zero.
    user.expectShow(QString::fromUtf8("Gli arcieri in questa vista sono: 4\rQuote dovute: € "
                                      "0,00\rDa incassare: € 0,00"),
                    QStringLiteral("Conteggio arcieri"));
    list.CountVisible();
}

// A receipt stands for the money it lists: its entry keeps the payment and the competition.
TEST_F(EntrantsListTest, AnEntryOnAReceiptKeepsItsPaymentAndItsCompetition) {
    // The receipt number goes in before the list is read, so the list sees the entry as it is
    // stored.
    exec(QStringLiteral("update ISCRITTI set IS_RICEVUTA = 4 where IS_TESSERA = 1"));
    list.ApplyEntrantsFilter(1, {});
    ASSERT_TRUE(list.FindCard(QStringLiteral("1")));
    try {
        list.MarkPayment(false);
        ADD_FAILURE() << "the payment was taken off";
    } catch (const ds::UserError& e) {
        EXPECT_EQ(e.message(),
                  QString::fromUtf8("L'iscritto con tessera 1 è nella ricevuta n. 4: il "
                                    "pagamento non si può togliere."));
    }
    ASSERT_TRUE(list.FindCard(QStringLiteral("1")));
    user.expectShow(QString::fromUtf8("Non è stato possobile spostare l'arciere 1 Errore:\r"
                                      "L'arciere 1 è nella ricevuta n. 4 di questa gara: non può "
                                      "passare a un'altra gara."),
                    QStringLiteral("Errore"));
    list.SendTo(1, 2);
    // The three numbers are competition, payment and receipt: neither refused operation has
    // changed one of them.
    EXPECT_EQ(stored(QStringLiteral("select IS_IDGARA || ' ' || IS_PAGATO || ' ' || IS_RICEVUTA "
                                    "from ISCRITTI where IS_TESSERA = 1")),
              QVariant(QStringLiteral("1 1 4")));

    // one not on a receipt is unpaid as before
    ASSERT_TRUE(list.FindCard(QStringLiteral("3")));
    // Card 3 starts unpaid: the first call marks the payment and the second takes it off again,
    // which is allowed because no receipt lists it.
    list.MarkPayment(false);
    list.MarkPayment(false);
    EXPECT_EQ(stored(QStringLiteral("select IS_PAGATO from ISCRITTI where IS_TESSERA = 3")),
              QVariant(qint64(0)));
}

}  // namespace
