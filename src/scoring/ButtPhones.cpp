/*
 * Keeps one row per butt in PIAZZOLE_CODICI, holding both its passcode and how far the desk has
 * got with its phone scores, next to a per-competition setting and a log of phone writes. Since
 * code and state share the row, setting a state may first have to create a passcode. Rows are made
 * through insertCode(), which leaves it to the table's keys to find duplicates and draws again.
 * Everything runs on the caller's transaction and nothing here commits, so a rollback takes codes,
 * states and log lines back together.
 */
#include "scoring/ButtPhones.h"

#include <QRandomGenerator>
#include <QSet>

#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"
#include "platform/db/Transaction.h"

namespace scoring {

// Normalized() checks typed codes against this same string, so taking a character out would make
// stored passcodes that contain it impossible to enter.
const QString& ButtPhones::Alphabet() {
    static const QString letters = QStringLiteral("ACDEFGHJKMNPQRTUVWXY34679");
    return letters;
}

// Ten draws from 25 characters give about 95 million million codes. Whether a code is already
// taken is not looked at here: the insert or update that stores it finds out.
QString ButtPhones::NewCode() {
    const QString& letters = Alphabet();
    QString code;
    code.reserve(PasscodeLength);
    // bounded() draws without the bias of a plain modulo
    for (int i = 0; i < PasscodeLength; ++i)
        code += letters.at(static_cast<int>(
            QRandomGenerator::system()->bounded(static_cast<quint32>(letters.size()))));
    return code;
}

QString ButtPhones::Normalized(const QString& typed) {
    // Bounds the work on overlong input while leaving room for separators, which are dropped only
    // in the loop.
    if (typed.size() > 64) return {};
    QString code;
    for (const QChar c : typed) {
        if (c.isSpace() || c == u'-') continue;
        const QChar upper = c.toUpper();
        // One foreign character refuses the whole text instead of being skipped: "acdef-ghjkm"
        // becomes "ACDEFGHJKM", but the same text with a 0 in it gives an empty string.
        if (!Alphabet().contains(upper)) return {};
        code += upper;
    }
    return code.size() == PasscodeLength ? code : QString();
}

// The code goes in unescaped, which works because its alphabet has only plain letters and digits.
// The service address may end in a slash or not.
QString ButtPhones::EntryLink(const QString& serviceUrl, const QString& code) {
    QString base = serviceUrl;
    if (!base.endsWith(u'/')) base += u'/';
    return base + QStringLiteral("piazzola#") + code;
}

namespace {

// A new passcode for the butt, drawn again in the very unlikely case that the competition
// already has it for another butt.
void insertCode(db::Transaction& tr, qint64 competition, qint64 butt) {
    db::Query insert(tr, QStringLiteral("insert into PIAZZOLE_CODICI (PC_GARA, PC_PIAZZOLA, "
                                        "PC_CODICE) values (:G, :P, :C)"));
    for (int attempt = 0;; ++attempt) {
        insert.setParam(QStringLiteral("G"), competition);
        insert.setParam(QStringLiteral("P"), butt);
        insert.setParam(QStringLiteral("C"), ButtPhones::NewCode());
        try {
            // The savepoint undoes only the failed insert, so the caller's earlier work in the
            // transaction survives and the next attempt can go on.
            db::underSavepoint(tr, QStringLiteral("NUOVO_CODICE"), [&] { insert.exec(); });
            return;
        } catch (const db::Error& e) {
            // another PC made the butt's passcode at the same moment: that one stands
            if (!e.isKeyViolation() || attempt >= 5) throw;
            // A key violation has two possible causes. If the butt now has a row there is nothing
            // left to do; if not, it was the code that clashed, and the loop draws another. The
            // sixth failure in a row is thrown to the caller.
            db::Query has(tr, QStringLiteral("select count(*) from PIAZZOLE_CODICI where "
                                             "PC_GARA = :G and PC_PIAZZOLA = :P"));
            has.setParam(QStringLiteral("G"), competition);
            has.setParam(QStringLiteral("P"), butt);
            if (has.scalar().toLongLong() > 0) return;
        }
    }
}

}  // namespace

// Collects the butts that need a code, takes away those that have one and makes the rest. With 3
// butts, an entrant on butt 5 and codes for 1 and 2, it makes codes for 3 and 5. Rows of butts no
// longer wanted are not deleted and are still returned.
QVector<ButtPasscode> ButtPhones::Passcodes(db::Transaction& tr, qint64 competition) {
    db::Query butts(tr, QStringLiteral("select GA_NUMPIAZZ from GARE where GA_ID = :G"));
    butts.setParam(QStringLiteral("G"), competition);
    QSet<qint64> wanted;
    for (qint64 b = 1; b <= butts.scalar().toLongLong(); ++b) wanted.insert(b);
    db::Query used(tr, QStringLiteral("select distinct IS_PIAZZOLA from ISCRITTI where IS_IDGARA "
                                      "= :G and IS_PIAZZOLA > 0"));
    used.setParam(QStringLiteral("G"), competition);
    used.open();
    for (const db::Row& r : used.fetchAll()) wanted.insert(r[0].toLongLong());

    auto read = [&] {
        db::Query q(tr, QStringLiteral("select PC_PIAZZOLA, PC_CODICE, PC_STATO from "
                                       "PIAZZOLE_CODICI where PC_GARA = :G order by PC_PIAZZOLA"));
        q.setParam(QStringLiteral("G"), competition);
        q.open();
        QVector<ButtPasscode> all;
        for (const db::Row& r : q.fetchAll())
            all << ButtPasscode{r[0].toLongLong(), r[1].toString().trimmed(),
                                static_cast<PhoneState>(r[2].toInt())};
        return all;
    };
    QVector<ButtPasscode> all = read();
    for (const ButtPasscode& p : all) wanted.remove(p.butt);
    if (wanted.isEmpty()) return all;
    for (const qint64 butt : wanted) insertCode(tr, competition, butt);
    // Read again because insertCode() does not return its code and may have kept one made by
    // another PC; the query also restores the butt order, which the set does not have.
    return read();
}

// Replaces only the code in the butt's row, so the phone state stays as it was.
QString ButtPhones::IssueNew(db::Transaction& tr, qint64 competition, qint64 butt) {
    Passcodes(tr, competition);  // the butt has one to replace
    db::Query update(tr, QStringLiteral("update PIAZZOLE_CODICI set PC_CODICE = :C where PC_GARA "
                                        "= :G and PC_PIAZZOLA = :P"));
    for (int attempt = 0;; ++attempt) {
        // Drawn inside the loop, since after a key violation the same code would only clash again.
        const QString code = NewCode();
        update.setParam(QStringLiteral("C"), code);
        update.setParam(QStringLiteral("G"), competition);
        update.setParam(QStringLiteral("P"), butt);
        try {
            qint64 changed = 0;
            db::underSavepoint(tr, QStringLiteral("NUOVO_CODICE"),
                               [&] { changed = update.exec(); });
            if (changed > 0) return code;
            insertCode(tr, competition, butt);  // a butt beyond the competition's, empty
            // The row exists now, so the second call finds one to update and returns the code it
            // has stored itself.
            return IssueNew(tr, competition, butt);
        } catch (const db::Error& e) {
            if (!e.isKeyViolation() || attempt >= 5) throw;
        }
    }
}

// Text that cannot be a passcode is turned away without a query. The competition is part of the
// search, as a code is looked up only among that competition's butts.
qint64 ButtPhones::ButtOf(db::Transaction& tr, qint64 competition, const QString& passcode) {
    const QString code = Normalized(passcode);
    if (code.isEmpty()) return 0;
    db::Query q(tr, QStringLiteral("select PC_PIAZZOLA from PIAZZOLE_CODICI where PC_GARA = :G "
                                   "and PC_CODICE = :C"));
    q.setParam(QStringLiteral("G"), competition);
    q.setParam(QStringLiteral("C"), code);
    const QVariant butt = q.scalar();
    return db::isNullValue(butt) ? 0 : butt.toLongLong();
}

// A butt without a row reads as 0, which is PhoneState::None; this relies on None keeping that
// number.
PhoneState ButtPhones::State(db::Transaction& tr, qint64 competition, qint64 butt) {
    db::Query q(tr, QStringLiteral("select PC_STATO from PIAZZOLE_CODICI where PC_GARA = :G and "
                                   "PC_PIAZZOLA = :P"));
    q.setParam(QStringLiteral("G"), competition);
    q.setParam(QStringLiteral("P"), butt);
    return static_cast<PhoneState>(q.scalar().toInt());
}

// Only butts in a state other than None are in the result, so a butt that is not found stands at
// None, which is also what QHash::value() gives for it.
QHash<qint64, PhoneState> ButtPhones::States(db::Transaction& tr, qint64 competition) {
    db::Query q(tr, QStringLiteral("select PC_PIAZZOLA, PC_STATO from PIAZZOLE_CODICI where "
                                   "PC_GARA = :G and PC_STATO <> 0"));
    q.setParam(QStringLiteral("G"), competition);
    q.open();
    QHash<qint64, PhoneState> states;
    for (const db::Row& r : q.fetchAll())
        states.insert(r[0].toLongLong(), static_cast<PhoneState>(r[1].toInt()));
    return states;
}

QString ButtPhones::StateText(PhoneState state) {
    switch (state) {
        case PhoneState::ToVerify:
            return QStringLiteral("dal telefono, da verificare");
        case PhoneState::Confirmed:
            return QStringLiteral("confermata");
        case PhoneState::None:
            break;
    }
    // Reached for None and for any number from the database that matches no enumerator.
    return {};
}

namespace {

void setState(db::Transaction& tr, qint64 competition, qint64 butt, PhoneState state) {
    db::Query update(tr, QStringLiteral("update PIAZZOLE_CODICI set PC_STATO = :S where PC_GARA = "
                                        ":G and PC_PIAZZOLA = :P"));
    update.setParam(QStringLiteral("S"), static_cast<int>(state));
    update.setParam(QStringLiteral("G"), competition);
    update.setParam(QStringLiteral("P"), butt);
    if (update.exec() > 0) return;
    // No row was changed, so the butt has none yet. insertCode() makes it without a state, and the
    // same update, its parameters still set, then writes the state. This also holds when another
    // PC made the row in between.
    insertCode(tr, competition, butt);
    update.exec();
}

}  // namespace

// Only records the state. Nothing in this class turns a phone's write away, so whoever accepts one
// has to ask State() first.
void ButtPhones::Confirm(db::Transaction& tr, qint64 competition, qint64 butt) {
    setState(tr, competition, butt, PhoneState::Confirmed);
}

void ButtPhones::Reopen(db::Transaction& tr, qint64 competition, qint64 butt) {
    setState(tr, competition, butt, PhoneState::None);
}

// Overwrites whatever state the butt has, Confirmed included, so a closed butt has to be ruled out
// before the call. Direct acceptance gives None, not Confirmed, which leaves the butt open to
// further sending.
void ButtPhones::MarkFromPhone(db::Transaction& tr, qint64 competition, qint64 butt) {
    setState(tr, competition, butt,
             AcceptsDirectly(tr, competition) ? PhoneState::None : PhoneState::ToVerify);
}

// A competition without a row counts as not direct, so the desk's check is the default.
bool ButtPhones::AcceptsDirectly(db::Transaction& tr, qint64 competition) {
    db::Query q(tr, QStringLiteral("select GT_DIRETTI from GARE_TELEFONI where GT_GARA = :G"));
    q.setParam(QStringLiteral("G"), competition);
    return q.scalar().toInt() == 1;
}

void ButtPhones::SetAcceptsDirectly(db::Transaction& tr, qint64 competition, bool direct) {
    // One statement covers both the first setting and later changes: matching on GT_GARA updates
    // the competition's row when there is one.
    db::Query q(tr, QStringLiteral("update or insert into GARE_TELEFONI (GT_GARA, GT_DIRETTI) "
                                   "values (:G, :D) matching (GT_GARA)"));
    q.setParam(QStringLiteral("G"), competition);
    q.setParam(QStringLiteral("D"), direct ? 1 : 0);
    q.exec();
}

void ButtPhones::Log(db::Transaction& tr, qint64 competition, const PhoneLogLine& line) {
    db::Query q(tr, QStringLiteral("insert into TELEFONI_REGISTRO (TR_ID, TR_GARA, TR_PIAZZOLA, "
                                   "TR_TESSERA, TR_INDIRIZZO, TR_ORA, TR_ESITO, TR_PRIMA, "
                                   "TR_DOPO) values (gen_id(GEN_TELEFONI_REGISTRO, 1), :G, :P, :T, "
                                   ":IND, CURRENT_TIMESTAMP, :E, :PRIMA, :DOPO)"));
    // the key drawn by the insert itself: one statement a line, when 60 butts log at once
    q.setParam(QStringLiteral("G"), competition);
    // Butt 0 and card 0 are stored as null, and LogLines() turns the nulls back into 0.
    q.setParam(QStringLiteral("P"), line.butt > 0 ? QVariant(line.butt) : QVariant());
    q.setParam(QStringLiteral("T"), line.card != 0 ? QVariant(line.card) : QVariant());
    // Longer texts are stored cut: 64 characters for the device, 60 for the outcome, 80 for each
    // of the two values.
    q.setParam(QStringLiteral("IND"), line.device.left(64));
    q.setParam(QStringLiteral("E"), line.outcome.left(60));
    q.setParam(QStringLiteral("PRIMA"), line.before.left(80));
    q.setParam(QStringLiteral("DOPO"), line.after.left(80));
    q.exec();
}

QVector<PhoneLogLine> ButtPhones::LogLines(db::Transaction& tr, qint64 competition) {
    // Sorted by the generated key, not by the time, so lines with the same timestamp still have a
    // fixed order. The columns follow the field order of PhoneLogLine, which is filled by position
    // below.
    db::Query q(tr, QStringLiteral("select TR_ORA, TR_PIAZZOLA, TR_TESSERA, TR_INDIRIZZO, "
                                   "TR_ESITO, TR_PRIMA, TR_DOPO from TELEFONI_REGISTRO where "
                                   "TR_GARA = :G order by TR_ID"));
    q.setParam(QStringLiteral("G"), competition);
    q.open();
    QVector<PhoneLogLine> lines;
    for (const db::Row& r : q.fetchAll())
        lines << PhoneLogLine{r[0].toDateTime(), r[1].toLongLong(), r[2].toLongLong(),
                              r[3].toString(),   r[4].toString(),   r[5].toString(),
                              r[6].toString()};
    return lines;
}

}  // namespace scoring
