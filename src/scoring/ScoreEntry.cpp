#include "ScoreEntry.h"

#include <QHash>

#include "core/ArcherName.h"
#include "core/EntryFacts.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"
#include "platform/ui/ErrorText.h"
#include "scoring/ButtPhones.h"
#include "scoring/ButtSwap.h"

namespace scoring {

namespace {

const QString kSwap = QStringLiteral("Scambio piazzole");

}  // namespace

ScoreEntry::ScoreEntry(db::Transaction& trPiazzola, ui::Prompter& prompter)
    : tbPiazzola(trPiazzola), m_tr(trPiazzola), m_prompter(prompter) {
    tbPiazzola.setSelectSql(QStringList{
        QStringLiteral("select IS_ID, IS_TESSERA, %1 AS ARCIERE, ").arg(archer_name::sql()),
        QStringLiteral("(IS_CLASSE||'-'||IS_CATEG) AS CLCAT, IS_PUNTI, IS_SPOT, IS_SUPER, "
                       "IS_BERSAGLI, IS_SPEC_1, IS_SPEC_2, IS_ASSENTE, IS_INATTESA from "
                       "ISCRITTI left join ARCIERI on "
                       "IS_TESSERA=AR_TESSERA"),
        QStringLiteral("WHERE IS_IDGARA=:GARA AND IS_PIAZZOLA=:PIAZZOLA AND IS_CONFERMATO=1"),
        QStringLiteral("ORDER BY AR_COGNOME,AR_NOME,IS_TESSERA")});
    tbPiazzola.setModifySql(QStringLiteral(
        "update ISCRITTI set IS_PUNTI = :IS_PUNTI, IS_SPOT = :IS_SPOT, IS_SUPER = :IS_SUPER, "
        "IS_BERSAGLI = :IS_BERSAGLI, IS_SPEC_1 = :IS_SPEC_1, IS_SPEC_2 = :IS_SPEC_2 where IS_ID = "
        ":OLD_IS_ID"));
    tbPiazzola.setDeleteSql(QStringLiteral("delete from ISCRITTI where IS_ID = :OLD_IS_ID"));
    tbPiazzola.setUpdateTable(QStringLiteral("ISCRITTI"), {QStringLiteral("IS_ID")});
    for (const char* name : entry::ScoreColumns) {
        tbPiazzola.field(QLatin1String(name)).validate = [](const ds::Field&,
                                                            const QVariant& value) {
            if (value.isNull() || !value.isValid()) return;  // an empty cell: no score yet
            if (!IsValidScore(value.toLongLong()))
                throw ds::UserError(
                    QString::fromUtf8("Il punteggio deve essere %1").arg(ScoreRangeText()));
        };
    }
}

QString ScoreEntry::ScoreRangeText() {
    return QStringLiteral("un numero intero da 0 a %1").arg(MaxScore);
}

// An unknown competition throws before any member is changed. A switch counts as on only when it
// is exactly 1, so null reads as off.
void ScoreEntry::open(qint64 competition, qint64 butt) {
    db::Query qGara(m_tr, QStringLiteral("select GA_USA_SPEC_1, GA_USA_SPEC_2, GA_USAFRECCE, "
                                         "GA_NOME_SPEC_1, GA_NOME_SPEC_2 from GARE where "
                                         "GA_ID=:IDGARA"));
    qGara.setParam(QStringLiteral("IDGARA"), competition);
    qGara.open();
    if (qGara.eof()) throw ds::UserError(QStringLiteral("Gara inesistente: %1").arg(competition));
    m_special1 = qGara.value(0).toLongLong() == 1;
    m_special2 = qGara.value(1).toLongLong() == 1;
    m_arrows = qGara.value(2).toLongLong() == 1;
    m_name1 = qGara.value(3).toString();
    m_name2 = qGara.value(4).toString();
    qGara.close();
    LoadButt(competition, butt);
}

// The dataset is closed before its parameters change and reopened on the new butt. SwapWith also
// relies on this to show the rows afresh after a swap, done or failed.
void ScoreEntry::LoadButt(qint64 competition, qint64 butt) {
    m_competition = competition;
    m_butt = butt;
    tbPiazzola.close();
    tbPiazzola.setParam(QStringLiteral("GARA"), competition);
    tbPiazzola.setParam(QStringLiteral("PIAZZOLA"), butt);
    tbPiazzola.open();

    db::Query butts(m_tr, QStringLiteral("SELECT GA_NUMPIAZZ FROM GARE WHERE GA_ID=:G"));
    butts.setParam(QStringLiteral("G"), competition);
    const qint64 count = butts.scalar().toLongLong();
    // The leading "-1" makes an item's index equal to its butt number, which buttItem() depends
    // on: with 3 butts the list is "-1", "1", "2", "3", and butt 2 is at index 2. A null count
    // leaves just "-1".
    m_items = QStringList{QStringLiteral("-1")};
    for (qint64 b = 1; b <= count; ++b) m_items << QString::number(b);
}

bool ScoreEntry::isVisible(int column) const {
    switch (column) {
        case Frecce:
            return m_arrows;
        case Spc1:
            return m_special1;
        case Spc2:
            return m_special2;
        default:
            return column >= 0 && column < ColumnCount;
    }
}

// Tested from the right, since the optional columns are independent: with special 1 on and arrows
// off the answer is still Spc1.
int ScoreEntry::lastVisibleColumn() const {
    if (m_special2) return Spc2;
    if (m_special1) return Spc1;
    if (m_arrows) return Frecce;
    return Super;
}

// Looks at the current row alone, so the caller moves there first. A typed 0 counts as a score;
// null does not. Columns the competition doesn't use are not required.
bool ScoreEntry::rowComplete() const {
    auto has = [this](const char* field) {
        return !tbPiazzola.field(QLatin1String(field)).isNull();
    };
    if (!has("IS_PUNTI") || !has("IS_SPOT") || !has("IS_SUPER")) return false;
    if (m_arrows && !has("IS_BERSAGLI")) return false;
    if (m_special1 && !has("IS_SPEC_1")) return false;
    if (m_special2 && !has("IS_SPEC_2")) return false;
    return true;
}

namespace {

// Without the arrows count every archer has the same arrows, which then decide nothing: 0 as
// the score window sets them, or -1 as the ranking does. Either may stay.
bool arrowsNotCounted(const QVariant& arrows) {
    return !db::isNullValue(arrows) && (arrows.toLongLong() == 0 || arrows.toLongLong() == -1);
}

}  // namespace

bool ScoreEntry::TypeScores(const QVariantList& values) {
    QVariantList typed = values;
    while (typed.size() < entry::ScoreCount) typed << QVariant();
    if (!m_arrows) {
        const QVariant stored = tbPiazzola.field(QStringLiteral("IS_BERSAGLI")).value();
        typed[3] = arrowsNotCounted(stored) ? stored : QVariant(0);
    }
    bool same = true;
    for (int i = 0; same && i < entry::ScoreCount; ++i)
        same = entry::sameScore(tbPiazzola.field(entry::scoreColumn(i)).value(), typed[i]);
    if (same) return false;
    for (const QVariant& v : typed)
        if (!db::isNullValue(v) && !IsValidScore(v.toLongLong()))
            throw ds::UserError(
                QString::fromUtf8("Il punteggio deve essere %1").arg(ScoreRangeText()));
    // A save through the record set first locks the row by reading it, which makes the engine
    // keep one more version of the record: nothing for the one row a window saves, five times
    // the pages for a file of hundreds of lines. One statement that carries the check itself
    // writes the row only while it still holds the scores read, so another PC's save is never
    // written over (and a row another PC holds fails at once, as with the record set).
    if (!m_typeScores) {
        QStringList sets, unchanged;
        for (int i = 0; i < entry::ScoreCount; ++i) {
            const QString column = entry::scoreColumn(i);
            sets << QStringLiteral("%1 = :NEW%2").arg(column).arg(i);
            unchanged << QStringLiteral("%1 IS NOT DISTINCT FROM :WAS%2").arg(column).arg(i);
        }
        m_typeScores = std::make_unique<db::Query>(
            m_tr,
            QStringLiteral("update ISCRITTI set %1 where IS_ID = :ID and %2")
                .arg(sets.join(QStringLiteral(", ")), unchanged.join(QStringLiteral(" and "))));
    }
    for (int i = 0; i < entry::ScoreCount; ++i) {
        m_typeScores->setParam(QStringLiteral("NEW%1").arg(i), typed[i]);
        m_typeScores->setParam(QStringLiteral("WAS%1").arg(i),
                               tbPiazzola.field(entry::scoreColumn(i)).value());
    }
    m_typeScores->setParam(QStringLiteral("ID"), tbPiazzola.field(QStringLiteral("IS_ID")).value());
    if (m_typeScores->exec() == 0) throw ds::ConflictError();
    tbPiazzola.refreshRecord();  // the row as stored now, for the checks before the commit
    return true;
}

// On an incomplete butt the transaction stays open with everything typed so far, so the user can
// fill the gap and save again.
bool ScoreEntry::Save() {
    if (!CheckScores()) return false;
    if (m_tr.isActive()) m_tr.commit();
    return true;
}

bool ScoreEntry::isShooting() const {
    return entry::isAdmitted(tbPiazzola);
}

PhoneState ScoreEntry::phoneState() const {
    return ButtPhones::State(m_tr, m_competition, m_butt);
}

namespace {

// The confirmation found scores saved since the window read them (a phone's).
struct ChangedMeanwhile {};

}  // namespace

bool ScoreEntry::ConfirmButt() {
    if (!CheckScores()) return false;
    // In the transaction of the scores: the check and what it checked are saved together. The
    // butt's phone state is written first, which holds the butt against phones; then every score
    // shown must be the one saved, or the desk would confirm what a phone sent after the window
    // read the butt and nobody compared with the card.
    try {
        db::underSavepoint(m_tr, QStringLiteral("CONFIRM_BUTT"), [&] {
            ButtPhones::Confirm(m_tr, m_competition, m_butt);
            if (!ShownScoresAreSaved()) throw ChangedMeanwhile{};
        });
    } catch (const ChangedMeanwhile&) {
        m_prompter.show(QString::fromUtf8("I punteggi della piazzola %1 sono stati cambiati da un "
                                          "telefono dopo che la finestra li ha letti: la piazzola "
                                          "non è stata confermata.\rLa finestra mostra ora i "
                                          "punteggi salvati: confrontarli di nuovo con il "
                                          "cartellino.")
                            .arg(m_butt),
                        QStringLiteral("Conferma piazzola"), ui::Icon::Warning);
        tbPiazzola.close();
        tbPiazzola.open();
        return false;
    }
    m_tr.commit();
    return true;
}

bool ScoreEntry::ShownScoresAreSaved() {
    QStringList columns;
    for (const char* name : entry::ScoreColumns) columns << QLatin1String(name);
    // the butt's rows as saved now, in one reading
    db::Query q(m_tr, QStringLiteral("select IS_ID, %1 from ISCRITTI where IS_IDGARA = :G and "
                                     "IS_PIAZZOLA = :P")
                          .arg(columns.join(QStringLiteral(", "))));
    q.setParam(QStringLiteral("G"), m_competition);
    q.setParam(QStringLiteral("P"), m_butt);
    QHash<qint64, db::Row> saved;
    for (q.open(); !q.eof(); q.next()) saved.insert(q.value(0).toLongLong(), q.row());
    q.close();
    const ds::Field& id = tbPiazzola.field(QStringLiteral("IS_ID"));
    for (int row = 0; row < tbPiazzola.recordCount(); ++row) {
        const auto it = saved.constFind(tbPiazzola.valueAt(row, id).toLongLong());
        if (it == saved.constEnd()) return false;  // gone from the butt meanwhile
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant shown = tbPiazzola.valueAt(row, tbPiazzola.field(columns[c]));
            const QVariant now = it->value(c + 1);
            if (!entry::sameScore(shown, now)) return false;
        }
    }
    return true;
}

bool ScoreEntry::ReopenButt() {
    if (!CheckScores()) return false;
    ButtPhones::Reopen(m_tr, m_competition, m_butt);
    m_tr.commit();
    return true;
}

bool ScoreEntry::CheckScores(bool shootingOnly) {
    if (tbPiazzola.isEditing()) tbPiazzola.post();  // a refused value stops here, kept
    for (int row = 0; row < tbPiazzola.recordCount(); ++row) {
        tbPiazzola.moveTo(row);
        if (shootingOnly && !isShooting()) continue;
        // without the arrows count every archer has the same 0, which then decides nothing
        if (!m_arrows &&
            !arrowsNotCounted(tbPiazzola.field(QStringLiteral("IS_BERSAGLI")).value())) {
            tbPiazzola.edit();
            tbPiazzola.field(QStringLiteral("IS_BERSAGLI")).setValue(0);
            tbPiazzola.post();
        }
        if (!rowComplete()) {
            m_prompter.show(QStringLiteral("Prima di salvare inserire tutti i punteggi!"),
                            QStringLiteral("Inserimento punteggi"), ui::Icon::Warning);
            return false;
        }
    }
    return true;
}

// The open edit is dropped before the rollback. Scores committed earlier, by Save or by a swap,
// are not undone.
void ScoreEntry::Cancel() {
    if (tbPiazzola.isEditing()) tbPiazzola.cancel();
    if (m_tr.isActive()) m_tr.rollback();
}

bool ScoreEntry::SwapWith(const QString& target) {
    const QString t = target.trimmed();
    const qint64 from = m_butt;
    if (t == QString::number(from)) {
        m_prompter.show(
            QStringLiteral("La piazzola di origine e quella di destinazione coincidono"),
            QStringLiteral("Errore"), ui::Icon::Error);
        return false;
    }
    if (!AskSwapButts(m_prompter, from, t)) return false;
    // the swap commits the window's transaction: what was typed goes with it
    if (tbPiazzola.isEditing()) tbPiazzola.post();
    try {
        bool ok = false;
        const qint64 to = t.toLongLong(&ok);
        if (!ok) throw ds::UserError(QString::fromUtf8("'%1' non è un numero di piazzola").arg(t));
        // only the swap's statements are undone on a failure: the scores typed stay
        SwapButts(m_tr, m_competition, from, to);
        m_tr.commit();
        LoadButt(m_competition, to);
        m_prompter.show(QStringLiteral("Operazione effettuata"), kSwap, ui::Icon::Information);
        return true;
    } catch (const std::exception& error) {
        LoadButt(m_competition, from);
        m_prompter.showWithDetails(
            QString::fromUtf8("Si è verificato un errore: ") + ui::errorText(error),
            QStringLiteral("Errore"), ui::Icon::Error, ui::errorDetails(error));
        return false;
    }
}

}  // namespace scoring
