#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "competition/RandomSource.h"
#include "core/EntryFacts.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

class TData;

namespace scoring {

// One archer as the board shows him on his butt's card.
struct BoardEntrant {
    qint64 card = 0;
    QString name;
    QString company;  // the company's code
    QString klass;
    QString category;
    int role = 0;  // IS_CAPOSQ: 2 the team captain, 1 a marker
    bool confirmed = false;
    bool absent = false;
    qint64 head = 0;    // the card this one is paired to (0: none)
    int followers = 0;  // present entrants paired to this one

    // What a move depends on: the entry's own state, not the register's texts.
    bool sameEntry(const BoardEntrant& o) const {
        return card == o.card && role == o.role && confirmed == o.confirmed && absent == o.absent &&
               head == o.head && klass == o.klass && category == o.category;
    }
};

// One butt's card: its entrants (on the waiting list: never), how many of them are present and
// the largest number of present archers of one company.
struct BoardButt {
    qint64 number = -1;  // -1: the entrants without a butt
    QList<BoardEntrant> entrants;
    int present = 0;
    int companyMost = 0;
    QString companyMostCode;
    int captains = 0;     // entrants shown with IS_CAPOSQ 2
    int markers = 0;      // entrants shown with IS_CAPOSQ 1
    bool scored = false;  // a confirmed entrant has points other than 0
};

// The butt board: every butt of a competition at once, with the moves the organiser makes on it.
// An archer moves through the entry window's own rules (his pairing group with him, after the
// same questions); two butts swap as the score window swaps them. A move is made only on what
// the board shows: when a butt it touches changed meanwhile (another window, another PC), the
// move is refused, the board is read again, and nothing is written. Each move commits at once in
// the board's own transaction, and the last one can be undone.
class ButtBoard {
  public:
    // Questions asked by name, for whoever answers without reading them.
    static constexpr ui::Question BeyondButts{"move-beyond-butts"};  // past the declared butts?
    static constexpr ui::Question RoleLeaves{"move-role-away"};  // a captain or marker away?

    ButtBoard(TData& data, ui::Prompter& prompter, competition::RandomSource& random);
    ButtBoard(const ButtBoard&) = delete;
    ButtBoard& operator=(const ButtBoard&) = delete;

    // Reads the competition's limits and its butts. Another competition forgets the move to
    // undo; the same one keeps it (see canUndo).
    void open(qint64 competition);
    // Reads the butts again (what other windows and PCs saved).
    void refresh();

    qint64 competition() const { return m_competition; }
    const QList<BoardButt>& butts() const { return m_butts; }
    // The card of that butt, or -1 when the board has none.
    int indexOf(qint64 butt) const { return m_index.value(butt, -1); }
    // The butt that holds card (in the board's view); nullopt-like -2 when none.
    qint64 buttOf(qint64 card) const { return m_buttOf.value(card, NoButt); }
    static constexpr qint64 NoButt = -2;

    qint64 minimum() const { return m_min; }
    qint64 maximum() const { return m_max; }
    int companyLimit() const { return m_companyLimit; }
    void setCompanyLimit(int limit) { m_companyLimit = limit; }
    bool overfull(const BoardButt& b) const { return b.number != -1 && b.present > m_max; }
    bool underfull(const BoardButt& b) const {
        return b.number != -1 && b.present > 0 && b.present < m_min;
    }
    bool companyBroken(const BoardButt& b) const {
        return b.number != -1 && m_companyLimit > 0 && b.companyMost > m_companyLimit;
    }
    // A butt with archers needs one captain and two markers, as the butt printouts check.
    static constexpr int CaptainsPerButt = 1;
    static constexpr int MarkersPerButt = 2;
    bool captainsBroken(const BoardButt& b) const {
        return b.number != entry::NoButt && !b.entrants.isEmpty() && b.captains != CaptainsPerButt;
    }
    bool markersBroken(const BoardButt& b) const {
        return b.number != entry::NoButt && !b.entrants.isEmpty() && b.markers != MarkersPerButt;
    }
    // How many butts have a wrong number of captains or markers.
    int buttsWithWrongRoles() const;

    // The archer with card to butt `to`. False when nothing moved: a rule refused (said why), the
    // user declined a question, the board was out of date (said so, and read again). Every row
    // the move writes (the archer, the followers that go with him) and every row on the target
    // butt is locked and held to what the board shows once the questions are answered: a change
    // another PC saved meanwhile refuses the whole move, and nothing is written over it.
    bool moveEntrant(qint64 card, qint64 to);
    // Butts a and b change places, with every entrant on them (waiting ones too). False as above.
    bool swapButts(qint64 a, qint64 b);
    // Takes back the last move: every row it changed (also the waiting entrants it took along)
    // goes back, when each is still where the move put him. The undo is kept while the board is
    // read again, shown again or opened again on the same competition, as long as every row it
    // would put back is still where the move left it.
    bool canUndo() const { return !m_lastMove.isEmpty(); }
    QString undoText() const { return m_lastMoveText; }
    bool undo();

    // How many times the butts were read: lets a test see a refresh happen.
    int reads() const { return m_reads; }

    // What the last move changed, row by row (empty when there is nothing to undo).
    struct Moved {
        qint64 card;
        qint64 from;  // NullButt when he had no butt at all
        qint64 to;
    };
    const QList<Moved>& lastMove() const { return m_lastMove; }
    static constexpr qint64 NullButt = -3;  // IS_PIAZZOLA null

  private:
    // An entry as the board last read it, also those it does not show (the waiting list, no
    // butt at all): what a move or swap may write.
    struct Row {
        qint64 butt = NullButt;
        bool waiting = false;
        BoardEntrant entrant;
        bool operator==(const Row& o) const {
            return butt == o.butt && waiting == o.waiting && entrant.sameEntry(o.entrant);
        }
    };
    bool viewIsCurrent(const QList<qint64>& butts);
    // Locks the rows of cards and of butts in the board's transaction and checks that they are
    // as the board read them (no row more, none less on a butt); throws ViewChanged otherwise.
    void holdToView(const QList<qint64>& cards, const QList<qint64>& butts);
    void refuseChanged(qint64 butt);
    bool askMoveAway(const BoardEntrant& e, qint64 from, qint64 to);
    void refuse(const QString& text);
    // After a committed move: what it changed, for undo.
    void recordMove(const QHash<qint64, Row>& before, const QString& text);
    // The undo stays only while every row it would put back is where the move left it.
    void keepUndoIfCurrent();
    void forgetUndo();
    void fail(const std::exception& error);

    TData& m_data;
    ui::Prompter& m_prompter;
    competition::RandomSource& m_random;
    db::Transaction m_tr;
    qint64 m_competition = 0;
    qint64 m_min = 0;
    qint64 m_max = 0;
    qint64 m_declared = 0;  // GA_NUMPIAZZ
    int m_companyLimit = 2;
    QList<BoardButt> m_butts;
    QHash<qint64, int> m_index;
    QHash<qint64, qint64> m_buttOf;
    QHash<qint64, Row> m_rows;  // every entry of the competition, by card
    QList<Moved> m_lastMove;
    QString m_lastMoveText;
    int m_reads = 0;
};

}  // namespace scoring
