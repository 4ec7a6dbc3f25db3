#pragma once

#include <QList>
#include <QString>

#include "platform/ui/Prompter.h"

class TData;
namespace db {
class Transaction;
}

namespace reports {

// The receipts the desk hands a company for what it paid: numbered 1, 2, 3… within each
// competition, with neither a gap nor a repeat however many PCs issue them at once.
//
// What a receipt lists: the company's entries of the competition that are paid and on no receipt
// yet, each with what was collected for it. Before issuing, when those companies have admitted
// entries (neither waiting nor absent) not paid and on no receipt, the user is asked (MarkPaid)
// whether to mark them paid now: yes puts them on the receipt, paid, with the fee their class has
// now; no leaves them for a later receipt. A waiting or absent entry is never marked paid here;
// once paid (at the entrants page) it is listed like the others.
//
// A company with nothing to list gets no receipt and no number. An entry listed names its
// receipt (IS_RICEVUTA) for good, so issuing again lists only what was paid since; an issued
// receipt prints again by its number with its own date, entries and total.
class Receipts {
  public:
    static constexpr ui::Question MarkPaid{"mark-paid"};  // mark the unpaid entries paid?

    // The receipts one issue made: the numbers first to last, all of them in between.
    struct Issued {
        qint64 first = 0;
        qint64 last = -1;
        bool empty() const { return last < first; }
        qint64 count() const { return empty() ? 0 : last - first + 1; }
    };

    Receipts(TData& data, ui::Prompter& prompter);

    // One receipt for each company with something to list, in the order of the companies' codes,
    // or for the one company whose code is given (entries whose archer has no company, or is no
    // longer in the register, make a receipt of their own under an empty code). Every receipt
    // with its entries is saved by one commit, or nothing is. Empty when there was nothing to
    // list. The user's "Annulla" to MarkPaid is ds::Abort, and nothing is saved.
    Issued issue(qint64 competition, const QString& company = {});

    // The receipt another PC's number blocks is waited for this long before giving up: that PC
    // commits its receipts at once, so only a PC that hangs half way holds it longer.
    static constexpr int NumberWaitMs = 10000;

    // The companies of the competition's entrants, for choosing whose receipt: code (without
    // trailing blanks, empty for entrants of none) and name, in the order of the codes.
    struct Company {
        QString code;
        QString name;
    };
    static QList<Company> companies(db::Transaction& tr, qint64 competition);

    // The refusal when nothing is to be put on a receipt.
    static QString nothingToIssueText();

  private:
    TData& m_data;
    ui::Prompter& m_prompter;
};

}  // namespace reports
