#pragma once

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace competition {

// "Copia gara": a new competition with an old one's settings (type, place, butts, places, limits
// per butt, notes, the heads of the hunt, arrows, special rankings and the fees per class), under
// a new description and date, not concluded. Optionally the old one's reservations, and its
// entrants as for the same event next year: not confirmed, not paid, no butt, no role, present,
// no scores and no positions (class, category, pairing, waiting list, priority and notes kept).
struct CompetitionCopyOptions {
    QString description;
    QDate date;
    bool reservations = false;
    bool entrants = false;
};

struct CompetitionCopyResult {
    qint64 competition = 0;  // the new one
    int reservations = 0;
    int entrants = 0;
};

// All in one transaction of its own: a failure leaves nothing behind. An empty description, an
// invalid date or a competition that is not there is a ds::UserError in Italian.
CompetitionCopyResult copyCompetition(db::Connection& connection, qint64 from,
                                      const CompetitionCopyOptions& options);

}  // namespace competition
