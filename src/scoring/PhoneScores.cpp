/*
 * Takes the scores that phones send for a butt, checks them against what is stored and writes them
 * through ScoreEntry. SubmitAll opens one transaction for a batch and gives each send a savepoint;
 * submitOne resolves the passcode, holds the butt's row, reads the butt again, checks the lines,
 * then types, checks and logs them. butt() copies an opened ScoreEntry into the picture a phone
 * gets, with a fingerprint that comes back as the version and shows whether anything changed in
 * between. Refusals and lock conflicts return as answers, while other database errors are thrown
 * and end the whole batch.
 */
#include "scoring/PhoneScores.h"

#include <QCryptographicHash>
#include <QSet>

#include "core/EntryFacts.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"
#include "scoring/ScoreEntry.h"

namespace scoring {

namespace {

// The score window's rules speak through a prompter; a phone gets their words as its answer.
// Nothing on the web answers a question: a rule that asks is given No.
class AnswerCollector : public ui::Prompter {
  public:
    // In the order spoken: submitOne gives the first one as the reason when CheckScores fails.
    QStringList said;
    ui::Button ask(const QString& text, const QString&, ui::Icon, ui::Buttons,
                   ui::Button) override {
        // The question is kept as well, so a rule stopped by the No still leaves its words as the
        // reason.
        said << text;
        return ui::Button::No;
    }
    void show(const QString& text, const QString&, ui::Icon) override { said << text; }
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString openImage(const QString&) override { return {}; }
};


// Needs an entry already open on the butt. It walks the dataset and leaves it on the last row, so
// a caller that then works on one archer must locate him first.
PhoneButt butt(ScoreEntry& entry, PhoneState state) {
    PhoneButt b;
    b.butt = entry.butt();
    b.arrows = entry.usesArrows();
    b.special1 = entry.usesSpecial(1);
    b.special2 = entry.usesSpecial(2);
    b.name1 = entry.specialName(1);
    b.name2 = entry.specialName(2);
    b.state = state;
    ds::Dataset& d = entry.tbPiazzola;
    // Covers the state, then card, shooting flag and scores of each row in order. Card 1234,
    // shooting, with 90, 5, 1 and three empty scores adds "|1234+:90:5:1:-:-:-". Names and classes
    // are left out, so a corrected name does not make a phone's form stale.
    QByteArray fingerprint = QByteArray::number(static_cast<int>(state));
    for (int r = 0; r < d.recordCount(); ++r) {
        d.moveTo(r);
        PhoneArcher a;
        a.card = d.field(QStringLiteral("IS_TESSERA")).asInteger();
        a.name = d.field(QStringLiteral("ARCIERE")).value().toString();
        a.klass = d.field(QStringLiteral("CLCAT")).value().toString();
        a.shooting = entry.isShooting();
        fingerprint += '|' + QByteArray::number(a.card) + (a.shooting ? '+' : '-');
        for (const char* f : entry::ScoreColumns) {
            const QVariant v = d.field(QLatin1String(f)).value();
            // An empty score stays an invalid QVariant and never becomes 0; the fingerprint keeps
            // them apart too, as "-" and "0".
            a.scores << (db::isNullValue(v) ? QVariant() : QVariant(v.toLongLong()));
            fingerprint += ':' + (db::isNullValue(v) ? QByteArray("-") : QByteArray::number(v.toLongLong()));
        }
        b.archers << a;
    }
    // The first 20 hex digits, 80 bits of the hash, are enough here: the version is only compared
    // for equality.
    b.version = QString::fromLatin1(
        QCryptographicHash::hash(fingerprint, QCryptographicHash::Sha256).toHex().left(20));
    return b;
}

const QString kLocked = QString::fromUtf8(
    "La piazzola è in uso al banco o su un altro telefono: nulla è stato salvato. Riprovare "
    "tra qualche secondo.");
// The scores "qui sotto" are those of answer.butt, which submitOne fills before it compares
// versions.
const QString kStale = QString::fromUtf8(
    "I punteggi della piazzola sono stati cambiati dal banco o da un altro telefono dopo che "
    "questa pagina li aveva letti: nulla è stato salvato. Qui sotto ci sono i punteggi salvati "
    "ora; controllarli e inviare di nuovo.");
const QString kClosed = QString::fromUtf8(
    "Il banco ha già confermato questa piazzola: i punteggi non si cambiano più dal telefono. "
    "Per una correzione rivolgersi al banco.");
// Given both when the code finds no butt and when it was replaced between the lookup and the hold
// on the row.
const QString kGone = QString::fromUtf8(
    "Il codice non apre più questa piazzola (il banco ne ha dato uno nuovo): nulla è stato "
    "salvato.");

}  // namespace

// The connection is kept by reference and must outlive this object.
PhoneScores::PhoneScores(db::Connection& connection, qint64 competition)
    : m_connection(connection), m_competition(competition) {}

QString PhoneScores::ScoresText(const QVariantList& scores) {
    QStringList parts;
    for (int i = 0; i < entry::ScoreCount; ++i) {
        // Past the end of the list value() gives an invalid QVariant, so a short list is filled up
        // with "-".
        const QVariant v = scores.value(i);
        parts << (db::isNullValue(v) ? QStringLiteral("-") : QString::number(v.toLongLong()));
    }
    return parts.join(u'/');
}

qint64 PhoneScores::ButtOf(const QString& passcode) {
    db::Transaction tr(m_connection, db::TxMode::ReadCommitted);
    const qint64 b = ButtPhones::ButtOf(tr, m_competition, passcode);
    tr.commit();
    return b;
}

PhoneButt PhoneScores::Read(qint64 buttNumber) {
    db::Transaction tr(m_connection, db::TxMode::ReadCommitted);
    AnswerCollector prompter;
    ScoreEntry entry(tr, prompter);
    entry.open(m_competition, buttNumber);
    // The rows are copied out before the commit, so the result does not lean on the transaction.
    // Its version is the one the phone has to send back.
    PhoneButt b = butt(entry, ButtPhones::State(tr, m_competition, buttNumber));
    tr.commit();
    return b;
}

void PhoneScores::LogRefusedPasscode(const QString& device) {
    db::Transaction tr(m_connection, db::TxMode::ReadCommitted);
    // Butt and card are 0 and the score texts empty, since the code led to none of them.
    ButtPhones::Log(tr, m_competition,
                    PhoneLogLine{{}, 0, 0, device, QStringLiteral("codice errato"), {}, {}});
    tr.commit();
}

PhoneAnswer PhoneScores::Submit(const QString& passcode, const QString& version,
                                const QVector<PhoneLine>& lines, const QString& device) {
    // A batch of one, so a single send passes the same checks and savepoint as a grouped one.
    // SubmitAll either throws or gives one answer for each send, so value(0) is always filled.
    return SubmitAll({PhoneSend{passcode, version, lines, device}}).value(0);
}

QVector<PhoneAnswer> PhoneScores::SubmitAll(const QVector<PhoneSend>& sends) {
    QVector<PhoneAnswer> answers;
    if (sends.isEmpty()) return answers;
    db::Transaction tr(m_connection, db::TxMode::ReadCommitted);
    try {
        // The three statements are built once and run for each send; the name can be used again
        // because each turn ends with its release.
        db::Query mark(tr, QStringLiteral("SAVEPOINT PHONE_BUTT"));
        db::Query undo(tr, QStringLiteral("ROLLBACK TO SAVEPOINT PHONE_BUTT"));
        db::Query release(tr, QStringLiteral("RELEASE SAVEPOINT PHONE_BUTT ONLY"));
        const quint64 generation = tr.generation();
        for (const PhoneSend& send : sends) {
            mark.exec();
            PhoneAnswer answer = submitOne(tr, send);
            // the attachment lost under the write takes the batch's earlier butts with it: no
            // answer of this batch may say saved
            if (tr.generation() != generation)
                throw db::Error(QStringLiteral("La transazione dei telefoni è andata persa"));
            // Unchanged is undone too, as submitOne has by then touched the code's row. The undo
            // must come before the release, which removes the savepoint. With three sends and the
            // second refused, the first and third are still there for the commit.
            if (answer.outcome != PhoneAnswer::Outcome::Saved) undo.exec();
            release.exec();
            answers << answer;
        }
        tr.commit();
    } catch (...) {
        if (tr.isActive()) {
            // A rollback that fails is only logged, so that the caller gets the first exception,
            // the one that tells what went wrong.
            try {
                tr.rollback();
            } catch (const std::exception& e) {
                qWarning("Punteggi dal telefono, annullamento: %s", e.what());
            }
        }
        throw;
    }
    return answers;
}

PhoneAnswer PhoneScores::submitOne(db::Transaction& tr, const PhoneSend& send) {
    // Starts as Refused with an empty butt, so the two kGone returns need to set only the message.
    PhoneAnswer answer;
    const QString code = ButtPhones::Normalized(send.passcode);
    const QString& version = send.version;
    const QVector<PhoneLine>& lines = send.lines;
    const QString& device = send.device;
    try {
        const qint64 buttNumber = code.isEmpty() ? 0 : ButtPhones::ButtOf(tr, m_competition, code);
        if (buttNumber == 0) {
            answer.message = kGone;
            return answer;
        }
        // The butt's own row is held for the length of the write: the desk's confirmation and
        // another phone's write wait on nothing, they are refused at once (nowait), and a code
        // replaced meanwhile opens nothing.
        db::Query hold(tr, QStringLiteral("update PIAZZOLE_CODICI set PC_STATO = PC_STATO where "
                                          "PC_GARA = :G and PC_PIAZZOLA = :P and PC_CODICE = :C"));
        hold.setParam(QStringLiteral("G"), m_competition);
        hold.setParam(QStringLiteral("P"), buttNumber);
        hold.setParam(QStringLiteral("C"), code);
        // The update leaves the value as it was; it is run for the lock and for its row count. 0
        // means that the code no longer belongs to this butt.
        if (hold.exec() == 0) {
            answer.message = kGone;
            return answer;
        }
        // State and scores are read only once the row is held; read earlier, they could be out of
        // date by the time of the write.
        const PhoneState state = ButtPhones::State(tr, m_competition, buttNumber);
        AnswerCollector prompter;
        ScoreEntry entry(tr, prompter);
        entry.open(m_competition, buttNumber);
        const PhoneButt now = butt(entry, state);
        // From here on each refusal carries the butt as stored now, for the phone to show.
        answer.butt = now;
        auto refuse = [&](PhoneAnswer::Outcome outcome, const QString& message) {
            answer.outcome = outcome;
            answer.message = message;
            return answer;
        };
        // Comes before the comparison of scores, so even a resend of the stored values is answered
        // Closed after the confirmation.
        if (state == PhoneState::Confirmed) return refuse(PhoneAnswer::Outcome::Closed, kClosed);

        // Only the archers of this butt, each once, every one who shoots, values in range.
        QHash<qint64, int> rowOf;
        for (int r = 0; r < now.archers.size(); ++r) rowOf.insert(now.archers[r].card, r);
        // One slot for each archer, in the order of now.archers; a slot still empty after the loop
        // means that no line came for him.
        QVector<QVariantList> typed(now.archers.size());
        QSet<qint64> seen;
        for (const PhoneLine& line : lines) {
            const auto row = rowOf.constFind(line.card);
            if (row == rowOf.cend())
                return refuse(PhoneAnswer::Outcome::Refused,
                              QString::fromUtf8("La tessera %1 non è in questa piazzola: nulla è "
                                                "stato salvato.")
                                  .arg(line.card));
            if (seen.contains(line.card))
                return refuse(PhoneAnswer::Outcome::Refused,
                              QString::fromUtf8("La tessera %1 è indicata due volte: nulla è "
                                                "stato salvato.")
                                  .arg(line.card));
            seen.insert(line.card);
            const PhoneArcher& archer = now.archers[row.value()];
            QVariantList values;
            // Missing values count as empty and pass here, where only filled ones are held to the
            // range.
            for (int i = 0; i < entry::ScoreCount; ++i) {
                // a column the competition does not use keeps what is stored
                const QVariant v = now.uses(i) ? line.scores.value(i) : archer.scores.value(i);
                if (!db::isNullValue(v) && !ScoreEntry::IsValidScore(v.toLongLong()))
                    return refuse(PhoneAnswer::Outcome::Refused,
                                  QString::fromUtf8("%1: il punteggio deve essere %2. Nulla è "
                                                    "stato salvato.")
                                      .arg(archer.name, ScoreEntry::ScoreRangeText()));
                values << v;
            }
            // A line for an archer who is not shooting is accepted if it repeats his stored
            // scores, so a phone may send the whole form back.
            if (!archer.shooting) {
                for (int i = 0; i < entry::ScoreCount; ++i)
                    if (!entry::sameScore(values[i], archer.scores.value(i)))
                        return refuse(PhoneAnswer::Outcome::Refused,
                                      QString::fromUtf8("%1 risulta assente o in lista d'attesa: i "
                                                        "suoi punteggi si inseriscono solo al "
                                                        "banco. Nulla è stato salvato.")
                                          .arg(archer.name));
            }
            typed[row.value()] = values;
        }
        bool unchanged = true;
        for (int r = 0; r < now.archers.size(); ++r) {
            const PhoneArcher& archer = now.archers[r];
            if (typed[r].isEmpty()) {
                // Only those who shoot must have a line; the others may be left out.
                if (archer.shooting)
                    return refuse(PhoneAnswer::Outcome::Refused,
                                  QString::fromUtf8("Mancano i punteggi di %1: nulla è stato "
                                                    "salvato.")
                                      .arg(archer.name));
                continue;
            }
            for (int i = 0; i < entry::ScoreCount; ++i)
                if (!entry::sameScore(typed[r][i], archer.scores.value(i))) unchanged = false;
        }
        // A resend of what is stored (the answer to the first send was lost) is no conflict.
        if (unchanged) {
            answer.outcome = PhoneAnswer::Outcome::Unchanged;
            answer.message = QString::fromUtf8("I punteggi erano già salvati così.");
            return answer;
        }
        // Must follow the resend case. A phone sends 90/5/1 with version A, they are saved and the
        // fingerprint becomes B; if the answer is lost, the resend still carries A and would be
        // refused as stale although its scores are the stored ones.
        if (version != now.version) return refuse(PhoneAnswer::Outcome::Stale, kStale);

        // Held back until CheckScores has passed, then written after the butt is marked.
        QVector<PhoneLogLine> logged;
        for (int r = 0; r < now.archers.size(); ++r) {
            if (typed[r].isEmpty() || !now.archers[r].shooting) continue;
            // butt() left the dataset on its last row, so each archer is found by card before
            // typing; one no longer found means that the butt has changed.
            if (!entry.tbPiazzola.locate(QStringLiteral("IS_TESSERA"), now.archers[r].card))
                return refuse(PhoneAnswer::Outcome::Stale, kStale);
            // The old scores come from now, read before the typing, so a log line shows both
            // sides, such as "-/-/-/-/-/-" and "90/5/1/-/-/-".
            if (entry.TypeScores(typed[r]))
                logged << PhoneLogLine{{},
                                       buttNumber,
                                       now.archers[r].card,
                                       device,
                                       QStringLiteral("salvato"),
                                       ScoresText(now.archers[r].scores),
                                       ScoresText(typed[r])};
        }
        // What was typed above is not undone here: the caller rolls it back because the answer is
        // not Saved.
        if (!entry.CheckScores(true)) {
            const QString why = prompter.said.value(0, QStringLiteral("Punteggi incompleti"));
            return refuse(PhoneAnswer::Outcome::Refused,
                          why + QString::fromUtf8(" Nulla è stato salvato."));
        }
        ButtPhones::MarkFromPhone(tr, m_competition, buttNumber);
        for (const PhoneLogLine& line : logged) ButtPhones::Log(tr, m_competition, line);
        // Read again, since the new scores give a new version; with the old one the phone's next
        // change would be stale.
        answer.butt = butt(entry, ButtPhones::State(tr, m_competition, buttNumber));
        answer.outcome = PhoneAnswer::Outcome::Saved;
        answer.message = QString::fromUtf8("Punteggi salvati: grazie!");
        return answer;
    } catch (const ds::ConflictError&) {
        answer.outcome = PhoneAnswer::Outcome::Stale;
        answer.message = kStale;
        return answer;
    } catch (const ds::UserError& e) {
        answer.outcome = PhoneAnswer::Outcome::Refused;
        answer.message = e.message() + QString::fromUtf8(" Nulla è stato salvato.");
        return answer;
    } catch (const db::Error& e) {
        // A lock conflict concerns this butt alone, so it becomes an answer and the batch goes on.
        // Any other database error leaves through SubmitAll, which rolls back every send.
        if (!e.isLockConflict()) {
            qWarning("Punteggi dal telefono: %s", qUtf8Printable(e.text()));
            throw;
        }
        answer.outcome = PhoneAnswer::Outcome::Refused;
        answer.message = kLocked;
        return answer;
    }
}

}  // namespace scoring
