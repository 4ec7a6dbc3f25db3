#pragma once

#include <QString>
#include <QtGlobal>

#include "platform/ui/Prompter.h"

namespace db {
class Transaction;
}

namespace scoring {

// The swap of two whole butts: every entrant of one takes the other's number, whatever his
// state. The score window and the butt board both swap through these.

// Whether the caller can take a swap back: the score window and the command line cannot, the
// butt board can (Ctrl+Z). The question says which.
enum class SwapUndo { None, ByCtrlZ };

// Asked by name, for whoever answers without reading it.
inline constexpr ui::Question SwapQuestion{"swap-butts"};
// "Scambiare la piazzola … con la …?": true when the user says yes.
bool AskSwapButts(ui::Prompter& prompter, qint64 from, const QString& to,
                  SwapUndo undo = SwapUndo::None);

// The statements, under a savepoint of tr: a failure leaves nothing of them. Not committed.
void SwapButts(db::Transaction& tr, qint64 competition, qint64 from, qint64 to);

}  // namespace scoring
