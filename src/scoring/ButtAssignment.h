#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <utility>

#include "competition/RandomSource.h"
#include "platform/dataset/Dataset.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

class TData;

namespace scoring {

// The automatic distribution of a competition's present entrants over its butts, in one run:
// a qualified captain per butt (with his pairing group), the pairing groups on butts with room
// for them and for their company, the single entrants walking the butts downwards, two markers
// per butt. What cannot be placed goes into the run's report. Everything runs in the competition
// window's transaction and is committed at the end, or rolled back as a whole.
class ButtAssignment {
  public:
    // Questions asked by name, for whoever answers without reading them.
    static constexpr ui::Question ReassignSome{"reassign-some"};  // all, only missing, stop
    static constexpr ui::Question ReassignAll{"reassign-all"};    // every butt already assigned
    static constexpr ui::Question CaptainsShort{"captains-short"};  // fewer butts instead?
    static constexpr ui::Question Overflow{"overflow"};  // past the butts' limits?

    ButtAssignment(TData& data, db::Transaction& trGara, ui::Prompter& prompter,
                   competition::RandomSource& random);
    ButtAssignment(const ButtAssignment&) = delete;
    ButtAssignment& operator=(const ButtAssignment&) = delete;

    enum class Outcome {
        Stopped,   // the user stopped at the first question: nothing changed
        Done,      // committed; the report may hold problems
        NoButts,   // nothing to distribute over (no butts, no captain accepted): nothing changed
        NoBackup,  // the backup before reassigning every butt failed: nothing changed
    };
    struct Result {
        Outcome outcome = Outcome::Stopped;
        int butts = 0;       // N
        QStringList report;  // the run report, as the reminder shows it
        // The present entrants (neither waiting nor absent) without a butt once the run is over,
        // by card: what is left to place by hand, whatever the outcome.
        QVector<qint64> unplaced;
    };

    // BitBtn5Click. entrants: the entrants list as the page filters it, whose rows get new
    // shuffle keys; average and companyMax: the two spin boxes. A failure rolls the run back,
    // says "Operazione annullata" and goes on as the exception.
    Result run(qint64 competition, ds::Dataset& entrants, int average, int companyMax);

    // Draws a new IS_ORD (0..999) for every row of entrants and commits; the list is read again
    // and stands on its first row.
    static void ShuffleEntrantOrder(ds::Dataset& entrants, competition::RandomSource& random,
                                    db::Transaction& tr);

    // The present entrants of a competition who have no butt (-1, or none ever written), by card.
    QVector<qint64> PresentWithoutButt(qint64 competition);
    // The report line that names one of them.
    static QString UnplacedLine(qint64 card);

    // The present entrants of the butt, all of them or those of one company (empty: all).
    qint64 CountOnButt(qint64 butt, const QString& company);

    // The spin boxes' starting positions for a competition's limits.
    static int DefaultAverage(qint64 numMax, qint64 numMin) { return (numMax + numMin) / 2 + 1; }
    static constexpr int DefaultCompanyMax = 2;

    static const QString Separator;

  private:
    struct Limits {
        qint64 butts = 0;  // GA_NUMPIAZZ
        qint64 most = 0;   // GA_NUMMAX
        qint64 least = 0;  // GA_NUMMIN
    };
    enum class Mode { ReassignAll, OnlyMissing };

    bool askMode(Mode& mode);
    Limits readLimits();
    int numberOfButts(const Limits& limits, int average);
    bool captainPhase(int& n, Mode mode, QStringList& report);
    void groupPhase(int n, const Limits& limits, int companyMax, QStringList& report);
    void singlePhase(int n, const Limits& limits, int companyMax, QStringList& report);
    void markerPhase(int n);
    void setCaptain(qint64 card, qint64 butt);
    void AssignLinkedEntrants(qint64 head, qint64 butt);
    // Present: entered and not absent. butt: where he is now (-1 also for none).
    bool IsEntrantPresent(qint64 card, qint64& butt);
    // The present entrants of the butt and, among them, those of the company, in one reading.
    std::pair<qint64, qint64> countsOnButt(qint64 butt, const QString& company);
    void setButt(qint64 card, qint64 butt);
    qint64 scalar(db::Query& q);
    // Some entrant of the competition has a score.
    bool hasScores();

    TData& m_data;
    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
    competition::RandomSource& m_random;
    qint64 m_competition = 0;

    // Each statement of a run is prepared once and run again with new values.
    db::Query qAssigned;
    db::Query qPresent;
    db::Query qReset;
    db::Query qLimits;
    db::Query qCaptains;
    db::Query qSetCaptain;
    db::Query qSetButt;
    db::Query qAssignLinked;
    db::Query qGroups;
    db::Query qIsPresent;
    db::Query qCountOnButt;
    db::Query qCountCompanyOnButt;
    db::Query qSingles;
    db::Query qMarkerCandidates;
    db::Query qSetMarker;
    db::Query qUnplaced;
    db::Query qNoButtWritten;
    db::Query qCaptainedButts;
    db::Query qMarkersOnButt;
};

}  // namespace scoring
