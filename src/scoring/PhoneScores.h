#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>

#include "scoring/ButtPhones.h"

namespace db {
class Connection;
class Transaction;
}

namespace scoring {

// One archer of a butt as a phone sees him.
struct PhoneArcher {
    qint64 card = 0;
    QString name;
    QString klass;           // "class-category"
    bool shooting = true;    // false: absent or waiting, no scores from a phone
    QVariantList scores;     // points, spots, super-spots, arrows, special 1, special 2
};

// A butt as a phone sees it: its archers and the score columns the competition uses, with the
// version the phone sends back with its scores.
struct PhoneButt {
    qint64 butt = 0;
    bool arrows = false, special1 = false, special2 = false;
    QString name1, name2;  // the special rankings' names
    PhoneState state = PhoneState::None;
    QVector<PhoneArcher> archers;
    QString version;
    // Whether the competition uses the score of column (in the order of PhoneArcher::scores):
    // arrows and the special scores only when it says so.
    bool uses(int column) const {
        switch (column) {
            case 3:
                return arrows;
            case 4:
                return special1;
            case 5:
                return special2;
            default:
                return true;
        }
    }
};

// The scores a phone sends for one archer, in the order of PhoneArcher::scores; a column the
// competition does not use is ignored.
struct PhoneLine {
    qint64 card = 0;
    QVariantList scores;
};

// One phone's send of its butt, as it arrived.
struct PhoneSend {
    QString passcode;  // checked again within the write, so that a new one stops an open form
    QString version;   // the version of the butt the form was read at
    QVector<PhoneLine> lines;
    QString device;    // the phone's address, for the log
};

struct PhoneAnswer {
    enum class Outcome {
        Saved,      // written and committed
        Unchanged,  // the very values stored: nothing written (a resend)
        Stale,      // read before another change: nothing written, the current values given
        Closed,     // the desk has confirmed the butt
        Refused,    // a check refused it: nothing written, message says why
    };
    Outcome outcome = Outcome::Refused;
    QString message;
    PhoneButt butt;  // as stored now (empty when the passcode opened nothing)
};

// The phones' side of score entry: a butt opened by its passcode, its scores sent together.
// Every check is the score window's own (ScoreEntry: ranges, a complete row for every archer who
// shoots, a row changed since it was read refused); on top of it a phone may send only the
// archers of its own butt, never while the desk has closed it, and only on the version it read,
// so that neither the desk's nor another phone's change is ever written over. Each call works
// in a short transaction of its own on the given connection.
//
// Sends that arrive together are written together (SubmitAll): a field of phones sending at the
// same moment then pays for one commit, not one each, and waits for no queue of commits.
class PhoneScores {
  public:
    PhoneScores(db::Connection& connection, qint64 competition);

    qint64 competition() const { return m_competition; }

    // The butt the passcode opens; 0 when none.
    qint64 ButtOf(const QString& passcode);
    PhoneButt Read(qint64 butt);
    PhoneAnswer Submit(const QString& passcode, const QString& version,
                       const QVector<PhoneLine>& lines, const QString& device);
    // The sends in one transaction, each butt under a savepoint of its own: a butt refused
    // undoes only its own writes and has its own answer, the others are stored. One commit for
    // all; the answers, in the order of the sends, hold only once it succeeded. A failed commit,
    // or a failure of the database in any of them, throws: nothing of any is stored, and none
    // was ever told it was. Two sends for the same butt are taken one after the other, as two
    // phones would be: the second finds the first's scores.
    QVector<PhoneAnswer> SubmitAll(const QVector<PhoneSend>& sends);
    // A passcode that opened nothing, for the log.
    void LogRefusedPasscode(const QString& device);

    // "90/5/1/-/-/-": the six score columns as the log keeps them.
    static QString ScoresText(const QVariantList& scores);

  private:
    // One send within the batch's transaction; what it wrote is undone by the caller unless the
    // answer is Saved.
    PhoneAnswer submitOne(db::Transaction& tr, const PhoneSend& send);

    db::Connection& m_connection;
    qint64 m_competition;
};

}  // namespace scoring
