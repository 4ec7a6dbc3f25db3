#pragma once

#include <QColor>
#include <QHash>
#include <QSet>

#include "platform/dataset/Dataset.h"
#include "platform/db/Transaction.h"

class TData;

namespace scoring {

// What the page "Piazzole/Classifica" shows: the butts with their present entrants, and the
// entrants of the selected butt in any state, with the texts and colours that tell the organiser
// what needs a hand. Both lists are read again after every change.
class ButtList {
  public:
    ButtList(TData& data, db::Transaction& trGara);
    ButtList(const ButtList&) = delete;
    ButtList& operator=(const ButtList&) = delete;

    // Opens both lists on the competition, with its limits per butt.
    void open(qint64 competition, qint64 numMax, qint64 numMin);
    void close();
    // Reads both lists again, staying on the same butt and entrant where they still are.
    void refresh();

    // The selected butt (-1: the unassigned), and whether there is one.
    bool hasButt() const;
    qint64 currentButt() const;

    // Whether a confirmed entrant of the butt has points other than 0: read once per refresh.
    bool hasScores(qint64 butt) const { return m_scored.contains(butt); }

    static QString ButtText(const QVariant& butt);            // "Non Ass." for -1
    static QString QualifiedText(const QVariant& qualified);  // "X" for AR_CS = 1

    // Cell colours of the two grids; an invalid colour leaves the grid's own.
    QColor ButtColour(int row, bool buttColumn) const;
    enum class EntrantColumn { Card, Klass, Other };
    QColor EntrantColour(int row, EntrantColumn column) const;

    ds::Dataset qPiazzole;
    ds::Dataset qIscrInPiazz;

  private:
    void readSideFacts();

    TData& m_data;
    db::Transaction& m_tr;
    qint64 m_competition = 0;
    qint64 m_numMax = 0;
    qint64 m_numMin = 0;
    QSet<qint64> m_scored;
    QHash<qint64, int> m_linked;  // head's card -> followers not absent
};

}  // namespace scoring
