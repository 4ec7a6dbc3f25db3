#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include "competition/CompetitionRules.h"
#include "platform/db/Transaction.h"

namespace scoring {

// One archer the individual ranking ranks, as the company ranking takes him.
struct CompanyEntry {
    QString company;      // the archer's company code (AR_COMPAGNIA); blank: none
    QString companyName;  // its name in the register, else the code
    qint64 card = 0;
    QString archer;  // "SURNAME Name"
    qint64 points = 0, spots = 0, super = 0;
};

// A company's line of the ranking: its best scores summed.
struct CompanyStanding {
    qint64 position = 0;  // equal companies share it, the next takes its row number (1, 2, 2, 4)
    QString company;      // the code, without trailing blanks
    QString name;
    qint64 points = 0, spots = 0, super = 0;  // the sums of the counted scores
    // Whether the company had as many ranked archers as the competition sums: one with fewer is
    // ranked after every company that had them.
    bool complete = false;
    QVector<CompanyEntry> counted;  // the scores summed, best first
};

// "Classifica per compagnie": each company's best N scores of the individual ranking summed (N
// per competition, GARE.GA_MIGLIORI_COMP; empty means DefaultBest). The best scores are picked
// in the individual ranking's order (points, spots, super spots). Companies go by the sum of
// the points, then of the spots, then of the super spots of those same scores; a company with
// fewer than N ranked archers is still ranked, with what it has, after all those with N (a
// small club is not left out, and two archers never beat three); equal in all of that, they
// share the position. Archers without a company count for none.
class CompanyRanking {
  public:
    static constexpr int DefaultBest = int(competition::CompetitionRules::DefaultCompanyScores);
    static constexpr int MaxBest = int(competition::CompetitionRules::MaxCompanyScores);

    // N from what GA_MIGLIORI_COMP holds.
    static int bestOf(const QVariant& stored);

    // The ranking of the given archers, summing best scores each.
    static QVector<CompanyStanding> rank(const QVector<CompanyEntry>& entries, int best);

    // The competition's N, as saved.
    static int best(db::Transaction& tr, qint64 competition);
    // Whom the individual ranking ranks in competition, with their scores (empty ones as 0).
    static QVector<CompanyEntry> rankedEntries(db::Transaction& tr, qint64 competition);
    // Both together: the company ranking of competition as saved.
    static QVector<CompanyStanding> read(db::Transaction& tr, qint64 competition);
};

}  // namespace scoring
