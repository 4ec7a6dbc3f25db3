#include "scoring/ButtSwap.h"

#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"
#include "platform/ui/Prompter.h"

namespace scoring {

bool AskSwapButts(ui::Prompter& prompter, qint64 from, const QString& to, SwapUndo undo) {
    const QString after = undo == SwapUndo::ByCtrlZ
                              ? QStringLiteral("Lo scambio si potrà annullare con Ctrl+Z")
                              : QStringLiteral("L'operazione non potrà essere annullata");
    return prompter.ask(SwapQuestion,
               QStringLiteral("Scambiare la piazzola %1 con la %2?\r%3").arg(from).arg(to, after),
               QStringLiteral("Scambio piazzole"), ui::Icon::Question,
               ui::Button::Yes | ui::Button::No, ui::Button::No) == ui::Button::Yes;
}

void SwapButts(db::Transaction& tr, qint64 competition, qint64 from, qint64 to) {
    db::underSavepoint(tr, QStringLiteral("SWAP_BUTTS"), [&] {
        db::Query q(tr, QStringLiteral("UPDATE ISCRITTI SET IS_PIAZZOLA=:TO WHERE "
                                       "IS_PIAZZOLA=:FROM AND IS_IDGARA=:G"));
        auto move = [&](qint64 source, qint64 destination) {
            q.setParam(QStringLiteral("TO"), destination);
            q.setParam(QStringLiteral("FROM"), source);
            q.setParam(QStringLiteral("G"), competition);
            q.exec();
        };
        move(to, -100);  // the target's entrants wait on a value no butt has
        // By now the target number is free; otherwise both groups would share it and could not be
        // told apart. Swapping 3 and 7 goes 7 to -100, 3 to 7, -100 to 3.
        move(from, to);
        move(-100, from);
    });
}

}  // namespace scoring
