#pragma once

#include <QString>
#include <QStringList>

#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

namespace scoring {

// The ranking of a competition: per class and category, the confirmed present entrants ordered
// by points, spots, super-spots and (when the competition uses it) arrows; equal results share
// a position and the next result takes its row number (1, 2, 2, 4). The two special rankings
// order by a special score. Positions are stored in the entries; a failure stores none of them.
class Ranking {
  public:
    // Questions asked by name, for whoever answers without reading them.
    static constexpr ui::Question Problems{"rank-problems"};  // unconfirmed archers: go on?

    Ranking(db::Transaction& trGara, ui::Prompter& prompter);

    // "Prepara classifica": the check, then the ranking. True when it was computed.
    bool PrepareRanking(qint64 competition);
    // "Prepara classifiche speciali": the check, then each special ranking the competition uses.
    bool PrepareSpecialRankings(qint64 competition);

    // Unconfirmed entrants only warn; confirmed ones without scores stop. True: go on.
    bool CheckBeforeRanking(qint64 competition);
    // Both commit and say so; a failure says so, rolls back and goes on as the exception.
    void ComputeRanking(qint64 competition);
    void ComputeSpecialRanking(qint64 competition, int which);

    static const QString LongSeparator;
    static const QString ShortSeparator;

  private:
    struct Switches {
        bool arrows = false;
        bool special[2] = {false, false};
        QString name[2];
    };
    Switches readSwitches(qint64 competition);

    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
};

}  // namespace scoring
