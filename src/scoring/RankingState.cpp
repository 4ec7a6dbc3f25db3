/*
 * Tells whether a stored ranking is still current and holds the questions and refusals based on
 * that. Time is kept as a counter, not a clock: markRankingPrepared stores a new number, and
 * rankingState calls the ranking stale when a change carries a higher one. The functions work in
 * the caller's transaction and do not commit.
 */
#include "scoring/RankingState.h"

#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"
#include "scoring/RankingOrder.h"

namespace scoring {

RankingState rankingState(db::Transaction& tr, qint64 competition) {
    db::Query q(tr, QStringLiteral(
                        "select c.CF_PREPARATA, c.CF_CANCELLATO, iif(exists(select 1 from ISCRITTI "
                        "i where i.IS_IDGARA = c.CF_GARA and i.IS_MODIF > c.CF_PREPARATA), 1, 0) "
                        "from CLASSIFICHE c where c.CF_GARA = :G"));
    q.setParam(QStringLiteral("G"), competition);
    q.open();
    // No row, or a row without a preparation number, gives nothing to compare with.
    if (q.eof() || q.value(0).isNull()) return RankingState::Unknown;
    const qint64 prepared = q.value(0).toLongLong();
    // Prepared at 40, a deletion at 41 makes the ranking stale, while one at 39 was already taken
    // into account.
    const bool deleted = !q.value(1).isNull() && q.value(1).toLongLong() > prepared;
    return deleted || q.value(2).toInt() == 1 ? RankingState::Stale : RankingState::Current;
}

// An existing row keeps its CF_CANCELLATO, since the statement sets CF_PREPARATA alone. Generators
// stand outside transactions, so a rollback leaves a gap in the numbers, which is harmless as only
// their order counts.
void markRankingPrepared(db::Transaction& tr, qint64 competition) {
    db::Query q(tr, QStringLiteral("update or insert into CLASSIFICHE (CF_GARA, CF_PREPARATA) "
                                   "values (:G, gen_id(GEN_CLASSIFICA, 1)) matching (CF_GARA)"));
    q.setParam(QStringLiteral("G"), competition);
    q.exec();
}

QString staleRankingText() {
    return QString::fromUtf8(
        "La classifica non è aggiornata: punteggi, presenze, classi o categorie sono cambiati "
        "dopo l'ultimo «Prepara classifica».");
}

// An Unknown ranking passes without a question, like a current one. The default button is No.
bool goOnWithStaleRanking(db::Transaction& tr, qint64 competition, ui::Prompter& prompter,
                          const QString& question) {
    if (rankingState(tr, competition) != RankingState::Stale) return true;
    return prompter.ask(staleRankingText() + QStringLiteral("\r\r") + question,
                        QStringLiteral("Classifica"), ui::Icon::Warning,
                        ui::Button::Yes | ui::Button::No, ui::Button::No) == ui::Button::Yes;
}

void refuseUnknownGroups(db::Transaction& tr, qint64 competition, bool special) {
    const QStringList unknown = ranking_order::unknownGroupEntries(tr, competition, special);
    if (!unknown.isEmpty()) throw ds::UserError(ranking_order::unknownGroupRefusal(unknown));
}

// True means go on, despite the name.
bool refuseRankingWithUnknownGroups(db::Transaction& tr, qint64 competition,
                                    ui::Prompter& prompter) {
    const QStringList unknown = ranking_order::unknownGroupEntries(tr, competition);
    if (unknown.isEmpty()) return true;
    prompter.show(ranking_order::unknownGroupRefusal(unknown), QStringLiteral("Classifica"),
                  ui::Icon::Error);
    return false;
}

}  // namespace scoring
