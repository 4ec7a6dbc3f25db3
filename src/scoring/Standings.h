#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>

#include "scoring/CompanyRanking.h"
#include "scoring/RankingState.h"

namespace db {
class Connection;
class Transaction;
}  // namespace db

namespace scoring {

// One entrant on the results screen.
struct StandingsRow {
    qint64 position = 0;  // 0: no position, the scores are not all in yet
    qint64 card = 0;
    QString name;     // "SURNAME Name", or the placeholder of an archer no longer registered
    QString company;  // the company's name, else its code
    QVariant points, spots, super, arrows;  // null where not typed yet
};

// A class and category: the entrants with all their scores in ranking order, then those still
// without them (no position) by name.
struct StandingsGroup {
    QString klass, category;  // the codes
    QString heading;          // as the printed ranking names it: "class - category"
    QVector<StandingsRow> rows;
};

// A page of the screen: lines top to bottom, each a group heading or one of its rows.
struct StandingsLine {
    int group = 0;
    int row = -1;            // -1: the group's heading
    bool continued = false;  // a heading repeated where its group goes on from the page before
    bool operator==(const StandingsLine&) const = default;
};
using StandingsPage = QVector<StandingsLine>;

// What the standings of a competition depend on, read in one small statement: the entrants'
// change marks (count, sum and latest: a change committed late with an earlier mark still moves
// the sum), those of their archers' names and companies and of those companies' names (how many
// are found, and the sum), the last deletion, the last preparation of the ranking, whether
// arrows count and how many scores a company sums.
struct StandingsVersion {
    QVariant entrants, marks, latest, archers, archerMarks, companies, companyMarks, deleted,
        prepared, arrows, companyBest;
    bool operator==(const StandingsVersion&) const = default;
};

// The results screen's rules: the ranking of a competition worked out live in memory, exactly as
// "Prepara classifica" would order it, without writing anything. Every reading is a short read-
// committed transaction of its own on the given connection, so it sees what any PC has committed
// and holds nothing between two readings.
class Standings {
  public:
    Standings(db::Connection& connection, qint64 competition);

    // Reads the version and, only when it differs from the one last read, the standings.
    // True when they were read again. A database failure throws (db::Error); what was read
    // before stays.
    bool refresh();

    // How many times the standings themselves were read: the polls that found nothing new
    // leave it alone.
    int readings() const { return m_readings; }

    qint64 competition() const { return m_competition; }
    QString description() const { return m_description; }
    QDate date() const { return m_date; }
    bool usesArrows() const { return m_arrows; }
    RankingState state() const { return m_state; }
    // "Classifica" while the prepared ranking matches the scores, "Classifica provvisoria"
    // otherwise.
    QString title() const;
    const QVector<StandingsGroup>& groups() const { return m_groups; }
    // The company ranking of the archers the screen ranks (those with all their scores in).
    const QVector<CompanyStanding>& companies() const { return m_companies; }
    int companyBest() const { return m_companyBest; }
    // The same as a group the screen shows after the classes: a row per company, its name where
    // an archer's goes, how many scores it sums where his company goes. No rows without a
    // company.
    StandingsGroup companyGroup() const;

    // The groups laid out on pages of linesPerPage lines (at least 2), a heading taking one
    // line. A group starts on the page where it is when its heading and one row still fit;
    // a group longer than what is left goes on to the next page under its heading again.
    static QVector<StandingsPage> paginate(const QVector<StandingsGroup>& groups, int linesPerPage);

  private:
    StandingsVersion readVersion(db::Transaction& tr);
    void readStandings(db::Transaction& tr, bool arrows, int companyBest);

    db::Connection& m_connection;
    qint64 m_competition;
    bool m_hasVersion = false;
    StandingsVersion m_version;
    int m_readings = 0;
    QString m_description;
    QDate m_date;
    bool m_arrows = false;
    RankingState m_state = RankingState::Unknown;
    QVector<StandingsGroup> m_groups;
    QVector<CompanyStanding> m_companies;
    int m_companyBest = CompanyRanking::DefaultBest;
};

}  // namespace scoring
