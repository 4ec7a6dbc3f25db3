#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

namespace db {
class Transaction;
}

namespace scoring {

// Where the scores of a butt stand with the phones: nothing from a phone, sent from a phone and
// waiting for the desk to check them against the paper card, or checked by the desk, which
// closes the butt to phones until it opens it again.
enum class PhoneState { None = 0, ToVerify = 1, Confirmed = 2 };

struct ButtPasscode {
    qint64 butt = 0;
    QString code;
    PhoneState state = PhoneState::None;
};

// A line of the phone-write log.
struct PhoneLogLine {
    QDateTime at;
    qint64 butt = 0;  // 0: no butt (a refused passcode)
    qint64 card = 0;  // 0: not about one archer
    QString device;   // the phone's network address
    QString outcome;
    QString before, after;  // "punti/spot/super/frecce/spc1/spc2", "-" where empty
};

// The butts' passcodes and the desk's side of the phones' scores, on the caller's transaction.
// A passcode opens one butt of one competition; a new one replaces it at once.
class ButtPhones {
  public:
    // The letters and digits a passcode is made of: none that reads like another on paper or
    // on a small screen (no 0/O, 1/I/L, 2/Z, 5/S, 8/B).
    static const QString& Alphabet();
    static constexpr int PasscodeLength = 10;
    // A passcode drawn from the system's cryptographic source.
    static QString NewCode();
    // What was typed or scanned, in capitals without spaces or dashes; empty when it cannot be a
    // passcode (wrong length, a character outside the alphabet).
    static QString Normalized(const QString& typed);
    // The link that opens the butt's entry page with its passcode filled in, from where phones
    // reach the service ("http://192.168.1.20:8080/"): the page reads the passcode after the
    // "#", which a browser never sends over the network nor keeps in another site's logs.
    static QString EntryLink(const QString& serviceUrl, const QString& code);

    // The passcode of every butt of the competition (1 to its number of butts, and any butt an
    // entrant is on beyond it), made for those that have none yet. Committed by the caller.
    static QVector<ButtPasscode> Passcodes(db::Transaction& tr, qint64 competition);
    // A new passcode for the butt; the old one stops working with the commit.
    static QString IssueNew(db::Transaction& tr, qint64 competition, qint64 butt);
    // The butt the passcode opens in the competition, 0 when none.
    static qint64 ButtOf(db::Transaction& tr, qint64 competition, const QString& passcode);

    static PhoneState State(db::Transaction& tr, qint64 competition, qint64 butt);
    static QHash<qint64, PhoneState> States(db::Transaction& tr, qint64 competition);
    // "dal telefono, da verificare", "confermata"; empty for None.
    static QString StateText(PhoneState state);
    // The desk has checked the butt against its card: phones may no longer change it.
    static void Confirm(db::Transaction& tr, qint64 competition, qint64 butt);
    // Phones may send the butt again.
    static void Reopen(db::Transaction& tr, qint64 competition, qint64 butt);
    // After a phone's write: to verify, or as accepted when the club takes phones' scores
    // directly.
    static void MarkFromPhone(db::Transaction& tr, qint64 competition, qint64 butt);

    // The club takes the phones' scores as final, without the desk's check.
    static bool AcceptsDirectly(db::Transaction& tr, qint64 competition);
    static void SetAcceptsDirectly(db::Transaction& tr, qint64 competition, bool direct);

    static void Log(db::Transaction& tr, qint64 competition, const PhoneLogLine& line);
    // Oldest first.
    static QVector<PhoneLogLine> LogLines(db::Transaction& tr, qint64 competition);
};

}  // namespace scoring
