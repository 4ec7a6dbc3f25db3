#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>
#include <optional>

#include "platform/db/Transaction.h"

// What an entry owes, in one place: the entrants page and its "Conta visibili", the command
// line's entrants list and the desk's sheets (acceptance, receipts, takings) all read it here.
//
// The rule:
// - the fee of an entry is its class's QG_QUOTA for its competition; a class without a row, or
//   with an empty amount, has no fee (0,00);
// - what was collected is IS_VERSATO: the trigger on ISCRITTI writes there the class's fee at
//   the moment the entry is marked paid, whoever marks it, and clears it when it is marked not
//   paid; a class or fee changed afterwards leaves it as it was;
// - an admitted entry (neither waiting nor absent) owes the fee of its class as it is now;
// - an entry on the waiting list, or absent, owes what it has already paid and nothing more:
//   it did not take a place, and what the desk took is not handed back by the program, so it
//   stays in the books as owed and collected (0,00 when it has not paid);
// - still to collect is what is owed less what was collected, when that is positive: a class
//   changed after payment to a dearer one leaves the difference to collect;
// - the excess is what was collected beyond what is owed (a class changed after payment to a
//   cheaper one): nothing is left to collect, the collected figure stays what the desk took,
//   and the sheets may show the excess apart so that the desk can hand it back.
// So, for every entry, owed + excess = collected + still to collect.
namespace fees {

// Money in hundredths of a euro, exact; NUMERIC(18,2) columns are read into it.
using Cents = qint64;

// --- money in Italian form
// "12,50", "1.250,00", "-3,00": two decimals, a comma before them, dots between thousands.
QString money(Cents amount);
// "€ 12,50": the same with the euro sign, as the sheets print a total.
QString euro(Cents amount);
// A typed amount: "12,50", "12.5", "12", "1.250,00", "€ 12,50", blanks around. Empty when it is
// not a number or has more than two decimals. A negative amount is read (the caller refuses it).
std::optional<Cents> parseMoney(QStringView text);
// A NUMERIC(18,2) value as the database gives it (a double, or null for none) in cents.
Cents fromNumeric(const QVariant& value);
// The same in the form a statement's parameter takes for a NUMERIC(18,2) column.
QVariant toNumeric(Cents amount);

// --- the rule on plain values
struct EntryMoney {
    Cents fee = 0;         // the fee of its class now (0 when none)
    bool waiting = false;  // IS_INATTESA
    bool absent = false;   // IS_ASSENTE
    Cents collected = 0;   // IS_VERSATO (0 when not paid)
};
Cents owed(const EntryMoney& e);
Cents toCollect(const EntryMoney& e);
Cents excess(const EntryMoney& e);

// The sums over a set of entries, as "Conta visibili" and the sheets' totals show them.
struct Totals {
    qint64 entries = 0;
    Cents owed = 0;
    Cents collected = 0;
    Cents toCollect = 0;
    Cents excess = 0;
    void add(const EntryMoney& e);
};

// --- the same rule as expressions over ISCRITTI, for statements (sheets, lists, totals)
// Each takes the alias the statement gives ISCRITTI ("I"); none means the table's own name, so
// that the correlated read of QUOTEGARA is never ambiguous. Each gives a NUMERIC(18,2) value,
// never null, and can be summed (SUM(...)) and grouped by company or class. Fixed text only.
namespace sql {
// The fee of the entry's class in its competition: QG_QUOTA, 0 when none.
QString fee(const QString& alias = {});
// What was collected: IS_VERSATO, 0 when not paid.
QString collected(const QString& alias = {});
// What the entry owes (see the rule above).
QString owed(const QString& alias = {});
// What is still to collect: owed less collected when positive, else 0.
QString toCollect(const QString& alias = {});
// What was collected beyond what is owed, else 0.
QString excess(const QString& alias = {});
}  // namespace sql

// --- reading them
struct EntryAmounts {
    Cents fee = 0;
    Cents owed = 0;
    Cents collected = 0;
    Cents toCollect = 0;
    Cents excess = 0;
};
// The amounts of one entry (IS_ID) as the database computes them; all 0 when there is no such
// entry.
EntryAmounts amountsOf(db::Transaction& transaction, qint64 entry);
// The sums over every entry of a competition (waiting and absent ones included: they add what
// they paid).
Totals totalsOf(db::Transaction& transaction, qint64 competition);

// --- an entry on a receipt (IS_RICEVUTA): the receipt stands for the money it lists, so the
// entry keeps its payment and its competition. The refusal, empty when the entry is on none.
QString paymentKeptRefusal(const QVariant& receipt, const QVariant& card);
QString competitionKeptRefusal(const QVariant& receipt, const QVariant& card);

}  // namespace fees
