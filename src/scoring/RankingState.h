#pragma once

#include <QString>

namespace db {
class Transaction;
}
namespace ui {
class Prompter;
}

// Whether the stored ranking still matches the entrants: a score, a presence, a confirmation, a
// class or a category changed after the last "Prepara classifica", or an entrant was deleted,
// makes it stale. One query per competition, whatever its size.
namespace scoring {

enum class RankingState {
    Unknown,  // never prepared since the database kept track (an older ranking, or none)
    Current,
    Stale,
};

RankingState rankingState(db::Transaction& tr, qint64 competition);

// Marks the ranking as prepared now, once it is worked out (in its transaction). A score that
// another PC saves in the moment between the ranking's reading and this mark goes unnoticed:
// score windows commit at once, so the moment is short.
void markRankingPrepared(db::Transaction& tr, qint64 competition);

// The line the butts page shows, and the head of every question about a stale ranking.
QString staleRankingText();

// Before the ranking is printed or exported: true when it is not stale, or the user still
// wants it as it is (question: the sentence that asks, e.g. "Stampare comunque la classifica?").
bool goOnWithStaleRanking(db::Transaction& tr, qint64 competition, ui::Prompter& prompter,
                          const QString& question);

// Before the ranking is printed or exported: false, with the entries named, when a ranked entry's
// class or category is no longer in the registers (it would be missing from what is printed or
// exported); true otherwise.
bool refuseRankingWithUnknownGroups(db::Transaction& tr, qint64 competition,
                                    ui::Prompter& prompter);
// The same refusal as an error (ds::UserError), for work that reports its errors by throwing;
// special: the entries a special ranking ranks.
void refuseUnknownGroups(db::Transaction& tr, qint64 competition, bool special = false);

}  // namespace scoring
