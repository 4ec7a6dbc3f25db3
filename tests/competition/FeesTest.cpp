/*
 * Checks competition fees, from reading and writing amounts as text to what each entrant owes, has
 * paid and still has to pay. Amounts are whole cents. One table, kAmounts, drives the database
 * tests: enterTheDay stores an entrant per row, markPaid records the payments, changeAfterPayment
 * then alters entries and one fee, and the results are compared with the table. That order
 * matters, because the amount collected has to stay at the fee in force when the payment was
 * marked. The library, the entrants page and the command line are all held to the same rows.
 */
#include "competition/Fees.h"

#include <gtest/gtest.h>

#include "competition/EntrantsList.h"
#include "scoring/ScoringFixture.h"
#include "support/CliProcess.h"

namespace {

using fees::Cents;

// --- money in Italian form

TEST(FeesMoney, WrittenWithACommaAndDotsBetweenThousands) {
    // Amounts below one euro keep a zero before the comma and two digits after it, so 5 cents
    // gives 0,05. The sign stands in front and takes no part in the grouping: -125000 gives
    // -1.250,00.
    const struct {
        Cents amount;
        const char* text;
    } cases[] = {{0, "0,00"},       {5, "0,05"},           {1250, "12,50"},
                 {99999, "999,99"}, {125000, "1.250,00"},  {123456789, "1.234.567,89"},
                 {-300, "-3,00"},   {-125000, "-1.250,00"}};
    for (const auto& c : cases) EXPECT_EQ(fees::money(c.amount), QString::fromUtf8(c.text));
    EXPECT_EQ(fees::euro(1250), QString::fromUtf8("€ 12,50"));
}

// A single dot is read by the digits after it: one digit in 12.5 makes it a decimal mark and gives
// 1250, three in 1.250 make it a thousands separator and give 125000. A comma is a decimal mark in
// all these cases, so 1,250 is refused although 1.250 is read. Outer spaces and a leading euro
// sign are skipped.
TEST(FeesMoney, TypedAmountsReadInEitherFormAndNonsenseRefused) {
    const struct {
        const char* typed;
        // Empty means refused, which keeps an unreadable text apart from a real amount of zero.
        std::optional<Cents> read;
    } cases[] = {{"12,50", 1250},          {"12.5", 1250},
                 {" 12 ", 1200},           {"0,05", 5},
                 {"1.250,00", 125000},     {"1.250", 125000},
                 {"€ 7,5", 750},           {"-3", -300},
                 {"", std::nullopt},       {"dieci", std::nullopt},
                 {"12,345", std::nullopt}, {"1,250", std::nullopt},
                 {"12,5,0", std::nullopt}, {"12,", std::nullopt},
                 {"1.25.0", std::nullopt}, {"€", std::nullopt},
                 {"3 €uro", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(fees::parseMoney(QString::fromUtf8(c.typed)), c.read) << c.typed;
}

// --- what each entry owes, through the database and its trigger

// How the entries are marked paid: straight in the table, with the entrants page's button, or
// with trivola-cli pay.
enum class Marking { Statement, EntrantsPage, CommandLine };

// One entrant each: its class and state when entered, whether it is marked paid, what happens
// to it afterwards, and what it then owes, what was collected, what is still to collect and the
// excess collected.
struct AmountCase {
    // Printed when a check fails, since all the cases run inside one test and would otherwise look
    // alike.
    const char* name;
    const char* klass;
    // The state at entry, so before any payment; thenWaiting sets the same state after it. The
    // moment changes the outcome: an unpaid SEM entry on the waiting list owes 0,00, one that paid
    // first still owes its 15,00.
    int waiting = 0;
    int absent = 0;
    bool paid = false;
    const char* thenClass = nullptr;  // moved to this class after the payment
    int thenWaiting = 0;              // put on the waiting list after the payment
    int thenAbsent = 0;               // marked absent after the payment
    bool thenUnpaid = false;          // marked not paid again
    // Written as fees::money prints them. The fee is the one in force at the end, so the entrant
    // who moves from SEF to SEM expects 15,00 here and not 12,50.
    const char *fee, *owed, *collected, *toCollect, *excess;
};

// The fees: SEM 15,00, SEF 12,50, CAF 10,00 (raised to 11,00 after the payments), CAM a row
// with no amount, CUM no row at all.
const AmountCase kAmounts[] = {
    {"AdmittedNotPaidOwesItsClassFee", "SEM", 0, 0, false, nullptr, 0, 0, false, "15,00", "15,00",
     "0,00", "15,00", "0,00"},
    {"AdmittedPaidHasNothingLeft", "SEM", 0, 0, true, nullptr, 0, 0, false, "15,00", "15,00",
     "15,00", "0,00", "0,00"},
    {"ClassWithoutAFeeRowOwesNothing", "CUM", 0, 0, false, nullptr, 0, 0, false, "0,00", "0,00",
     "0,00", "0,00", "0,00"},
    {"ClassWithAnEmptyFeePaidOwesNothing", "CAM", 0, 0, true, nullptr, 0, 0, false, "0,00", "0,00",
     "0,00", "0,00", "0,00"},
    {"WaitingNotPaidOwesNothing", "SEM", 1, 0, false, nullptr, 0, 0, false, "15,00", "0,00", "0,00",
     "0,00", "0,00"},
    {"PaidThenPutOnTheWaitingListOwesWhatItPaid", "SEM", 0, 0, true, nullptr, 1, 0, false, "15,00",
     "15,00", "15,00", "0,00", "0,00"},
    {"AbsentNotPaidOwesNothing", "SEM", 0, 1, false, nullptr, 0, 0, false, "15,00", "0,00", "0,00",
     "0,00", "0,00"},
    {"PaidThenAbsentOwesWhatItPaid", "SEM", 0, 0, true, nullptr, 0, 1, false, "15,00", "15,00",
     "15,00", "0,00", "0,00"},
    {"PaidThenMovedToADearerClassOwesTheDifference", "SEF", 0, 0, true, "SEM", 0, 0, false, "15,00",
     "15,00", "12,50", "2,50", "0,00"},
    {"PaidThenMovedToACheaperClassHasAnExcess", "SEM", 0, 0, true, "SEF", 0, 0, false, "12,50",
     "12,50", "15,00", "0,00", "2,50"},
    {"NotPaidThenMovedOwesTheNewClassFee", "SEF", 0, 0, false, "SEM", 0, 0, false, "15,00", "15,00",
     "0,00", "15,00", "0,00"},
    {"PaidBeforeTheFeeWasRaisedOwesTheRise", "CAF", 0, 0, true, nullptr, 0, 0, false, "11,00",
     "11,00", "10,00", "1,00", "0,00"},
    {"MarkedNotPaidAgainOwesItAll", "SEM", 0, 0, true, nullptr, 0, 0, true, "15,00", "15,00",
     "0,00", "15,00", "0,00"},
};

// The day of the table: one competition, its fees and one entrant per case.
class AmountsDay : public CompetitionDay {
  protected:
    // A card number is the position of its row in kAmounts plus one, so kAmounts[card - 1] finds
    // the case again from a stored entry. A new row keeps this true, but the sums written out in
    // the tests, such as 48,50 and 45,00, then have to be worked out again.
    void enterTheDay() {
        addCompetition(1, 20, 6, 4);
        // CAM gets a row with a null amount while CUM is left out of the list, so both ways of
        // having no fee are met.
        for (const auto& [klass, fee] : std::initializer_list<std::pair<const char*, QVariant>>{
                 {"SEM", QStringLiteral("15.00")},
                 {"SEF", QStringLiteral("12.50")},
                 {"CAF", QStringLiteral("10.00")},
                 {"CAM", QVariant()}})
            execSql(data.dbTrivola,
                    QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA) "
                                   "values (gen_id(GEN_QUOTEGARA_ID, 1), 1, :C, :Q)"),
                    {QString::fromLatin1(klass), fee});
        std::vector<Archer> archers;
        std::vector<Entry> entries;
        for (qint64 card = 1; card <= qint64(std::size(kAmounts)); ++card) {
            const AmountCase& c = kAmounts[card - 1];
            archers.push_back({card, QStringLiteral("07ARCO")});
            Entry e{card, QString::fromLatin1(c.klass)};
            // Just the starting state goes in here. The payment and the "then" fields are applied
            // by later steps, which update entries that must already exist.
            e.waiting = c.waiting;
            e.absent = c.absent;
            entries.push_back(e);
        }
        addArchers(archers);
        addEntries(entries);
    }

    // Shared by the three ways of marking, so that they pay for exactly the same entries.
    QList<qint64> paidCards() const {
        QList<qint64> cards;
        for (qint64 card = 1; card <= qint64(std::size(kAmounts)); ++card)
            if (kAmounts[card - 1].paid) cards << card;
        return cards;
    }

    // Whichever way is taken, the entries must end with the same collected amounts. Has to run
    // before changeAfterPayment: marked later, card 12 would be paying the raised fee and would
    // have nothing left to collect.
    void markPaid(Marking way) {
        switch (way) {
            case Marking::Statement:
                for (qint64 card : paidCards())
                    execSql(data.dbTrivola,
                            QStringLiteral("update ISCRITTI set IS_PAGATO = 1 where IS_TESSERA "
                                           "= :T"),
                            {card});
                break;
            case Marking::EntrantsPage: {
                db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
                // The list works on tr, so it is declared after it and is destroyed first when the
                // block ends.
                competition::EntrantsList list(data, tr, user);
                list.ApplyEntrantsFilter(1, {});
                for (qint64 card : paidCards()) {
                    // MarkPayment is given no card: it acts on the current row, so the search has
                    // to succeed first.
                    ASSERT_TRUE(list.FindCard(QString::number(card))) << card;
                    list.MarkPayment(false);
                }
                break;
            }
            case Marking::CommandLine: {
                QStringList args{QStringLiteral("pay"), QStringLiteral("--database"),
                                 database.path(), QStringLiteral("--competition"),
                                 QStringLiteral("1")};
                for (qint64 card : paidCards())
                    args << QStringLiteral("--card") << QString::number(card);
                // the embedded engine lets one process at a time have the file
                data.dbTrivola.close();
                const CliOutcome r = runCliProcess(args);
                // Opened again before the status is checked, because a failed ASSERT returns at
                // once and would leave the connection closed.
                data.dbTrivola.open();
                ASSERT_EQ(r.status, 0) << r.err.toStdString();
                break;
            }
        }
    }

    // What the desk and the entry window do afterwards.
    void changeAfterPayment() {
        for (qint64 card = 1; card <= qint64(std::size(kAmounts)); ++card) {
            const AmountCase& c = kAmounts[card - 1];
            // The column name is put into the text, as an SQL parameter can stand for a value but
            // not for a column; the value and the card are bound.
            const auto set = [&](const char* assignment, const QVariant& value) {
                execSql(data.dbTrivola,
                        QStringLiteral("update ISCRITTI set %1 = :V where IS_TESSERA = :T")
                            .arg(QLatin1String(assignment)),
                        {value, card});
            };
            if (c.thenClass) set("IS_CLASSE", QString::fromLatin1(c.thenClass));
            if (c.thenWaiting) set("IS_INATTESA", 1);
            if (c.thenAbsent) set("IS_ASSENTE", 1);
            if (c.thenUnpaid) set("IS_PAGATO", 0);
        }
        // Card 12 has paid 10,00 by now, so the new fee of 11,00 leaves 1,00 to collect.
        execSql(data.dbTrivola,
                QStringLiteral("update QUOTEGARA set QG_QUOTA = 11 where QG_CLASSE = 'CAF'"));
    }

    // The library works by entry id while the table of cases knows cards. With a single
    // competition stored, a card leads to one entry.
    qint64 entryOf(qint64 card) {
        return stored(QStringLiteral("select IS_ID from ISCRITTI where IS_TESSERA = :T"), {card})
            .toLongLong();
    }
};

// AmountsDay is not a test class itself, so it can be joined both to this fixture, run once for
// each Marking, and to the plain FeesShown.
class FeesAmounts : public ::testing::TestWithParam<Marking>, public AmountsDay {
  protected:
    void SetUp() override { enterTheDay(); }
};

TEST_P(FeesAmounts, EachEntryOwesByItsClassAndStateAndTheTotalsAddUp) {
    markPaid(GetParam());
    changeAfterPayment();
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    fees::Totals expected;
    for (qint64 card = 1; card <= qint64(std::size(kAmounts)); ++card) {
        const AmountCase& c = kAmounts[card - 1];
        const fees::EntryAmounts a = fees::amountsOf(tr, entryOf(card));
        EXPECT_EQ(fees::money(a.fee), QLatin1String(c.fee)) << c.name;
        EXPECT_EQ(fees::money(a.owed), QLatin1String(c.owed)) << c.name;
        EXPECT_EQ(fees::money(a.collected), QLatin1String(c.collected)) << c.name;
        EXPECT_EQ(fees::money(a.toCollect), QLatin1String(c.toCollect)) << c.name;
        EXPECT_EQ(fees::money(a.excess), QLatin1String(c.excess)) << c.name;
        // The rule on plain values says the same as the statement.
        const fees::EntryMoney e{a.fee, c.waiting + c.thenWaiting > 0, c.absent + c.thenAbsent > 0,
                                 a.collected};
        EXPECT_EQ(fees::owed(e), a.owed) << c.name;
        EXPECT_EQ(fees::toCollect(e), a.toCollect) << c.name;
        EXPECT_EQ(fees::excess(e), a.excess) << c.name;
        // The four amounts balance: moved from SEM to SEF, 12,50 + 2,50 = 15,00 + 0,00; moved from
        // SEF to SEM, 15,00 + 0,00 = 12,50 + 2,50.
        EXPECT_EQ(a.owed + a.excess, a.collected + a.toCollect) << c.name;
        expected.add(e);
    }
    const fees::Totals t = fees::totalsOf(tr, 1);
    // Waiting and absent entrants are counted too, even when they owe nothing.
    EXPECT_EQ(t.entries, qint64(std::size(kAmounts)));
    EXPECT_EQ(t.owed, expected.owed);
    EXPECT_EQ(t.collected, expected.collected);
    EXPECT_EQ(t.toCollect, expected.toCollect);
    EXPECT_EQ(t.excess, expected.excess);
    // 15,00 + 2,50 + 15,00 + 1,00 + 15,00, from cards 1, 9, 11, 12 and 13. The excess of card 10
    // is not taken off: one entrant's overpayment does not lower what the others still have to
    // pay.
    EXPECT_EQ(fees::money(t.toCollect), QStringLiteral("48,50"));
}

INSTANTIATE_TEST_SUITE_P(, FeesAmounts,
                         ::testing::Values(Marking::Statement, Marking::EntrantsPage,
                                           Marking::CommandLine),
                         [](const auto& info) {
                             // These names replace the default index at the end of the test name,
                             // and GoogleTest wants them unique and made of letters, digits or
                             // underscores.
                             switch (info.param) {
                                 case Marking::Statement:
                                     return std::string("MarkedInTheTable");
                                 case Marking::EntrantsPage:
                                     return std::string("MarkedOnTheEntrantsPage");
                                 case Marking::CommandLine:
                                     return std::string("MarkedByTheCommandLine");
                             }
                             return std::string();
                         });

// The entrants page's "Quota" and "Conta visibili", and trivola-cli entrants, say what the table
// says: what each owes, and the sums of the rows shown.
class FeesShown : public ::testing::Test, public AmountsDay {
  protected:
    void SetUp() override {
        enterTheDay();
        markPaid(Marking::Statement);
        changeAfterPayment();
    }
    const AmountCase& caseOf(qint64 card) const { return kAmounts[card - 1]; }
};

TEST_F(FeesShown, TheEntrantsPageShowsWhatEachOwesAndCountsTheVisibleRowsAmounts) {
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    competition::EntrantsList list(data, tr, user);
    list.ApplyEntrantsFilter(1, {});
    const ds::Dataset& rows = list.tbIscritti;
    ASSERT_EQ(rows.recordCount(), qint64(std::size(kAmounts)));
    // Rows are matched to their case by card and not by position, so the order in which the page
    // sorts them does not matter.
    for (int r = 0; r < rows.recordCount(); ++r) {
        const AmountCase& c =
            caseOf(rows.valueAt(r, rows.field(QStringLiteral("IS_TESSERA"))).toLongLong());
        EXPECT_EQ(competition::EntrantsList::MoneyText(
                      rows.valueAt(r, rows.field(QStringLiteral("C_QUOTA")))),
                  QLatin1String(c.owed))
            << c.name;
    }
    // Both come to 128,50 here, since with an empty filter all the entries are visible.
    EXPECT_EQ(list.VisibleTotals().owed, fees::totalsOf(tr, 1).owed);

    // "Mostra solo non pagati": AdmittedNotPaid, CUM, WaitingNotPaid, AbsentNotPaid,
    // NotPaidThenMoved and MarkedNotPaidAgain
    competition::EntrantFilter notPaid;
    notPaid.notPaid = true;
    list.ApplyEntrantsFilter(1, notPaid);
    // Cards 1, 11 and 13 owe 15,00 each, cards 3, 5 and 7 nothing, hence 45,00. Nobody in this
    // view has paid, so the amount to collect is the same.
    user.expectShow(QString::fromUtf8("Gli arcieri in questa vista sono: 6\rQuote dovute: € "
                                      "45,00\rDa incassare: € 45,00"),
                    QStringLiteral("Conteggio arcieri"));
    list.CountVisible();

    // marked paid on the page, the row shows at once what it owes and nothing left to collect
    ASSERT_TRUE(list.FindCard(QStringLiteral("1")));
    list.MarkPayment(false);
    // Searched again so that the fields below are read from this card's row, wherever the marking
    // left the list.
    ASSERT_TRUE(list.FindCard(QStringLiteral("1")));
    EXPECT_EQ(list.tbIscritti.field(QStringLiteral("C_QUOTA")).value(), QVariant(qint64(1500)));
    EXPECT_EQ(list.tbIscritti.field(QStringLiteral("C_DAINCASSARE")).value(), QVariant(qint64(0)));
    // The 45,00 of before less the 15,00 just paid.
    EXPECT_EQ(list.VisibleTotals().toCollect, 3000);
}

TEST_F(FeesShown, TheCommandLineListsWhatEachOwes) {
    data.dbTrivola.close();
    const CliOutcome r =
        runCliProcess({QStringLiteral("entrants"), QStringLiteral("--database"), database.path(),
                       QStringLiteral("--competition"), QStringLiteral("1")});
    data.dbTrivola.open();
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = outputLines(r.out);
    ASSERT_EQ(lines.size(), 1 + qint64(std::size(kAmounts)));
    const QStringList header = lines[0].split(u'\t');
    // The column is found by its heading, so others may be added around it. A missing heading
    // gives -1, which the next check stops before a cell is read.
    const qsizetype due = header.indexOf(QStringLiteral("due"));
    ASSERT_GE(due, 0) << lines[0].toStdString();
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(u'\t');
        const AmountCase& c = caseOf(cells[0].toLongLong());
        EXPECT_EQ(cells.value(due), QLatin1String(c.owed)) << c.name;
    }
}

}  // namespace
