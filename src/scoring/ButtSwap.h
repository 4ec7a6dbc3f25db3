#pragma once

#include <QString>

namespace db {
class Transaction;
}
namespace ui {
class Prompter;
}

namespace scoring {

// The swap of two whole butts: every entrant of one takes the other's number, whatever his
// state. The score window and the butt board both swap through these.

// "Scambiare la piazzola … con la …?": true when the user says yes.
bool AskSwapButts(ui::Prompter& prompter, qint64 from, const QString& to);

// The statements, under a savepoint of tr: a failure leaves nothing of them. Not committed.
void SwapButts(db::Transaction& tr, qint64 competition, qint64 from, qint64 to);

}  // namespace scoring
