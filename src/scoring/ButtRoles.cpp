/*
 * Changes who is captain or marker on a butt, empties all butts, and checks roles and pairings,
 * putting its questions and reports through the prompter. The changing methods write on trGara and
 * commit at once with commitRetaining(); they return false when the organiser declines or the
 * change is not allowed, so true tells the caller to read its lists again. The pairing checks read
 * through data.trTrivolaMain instead, one query for the followers and one lookup for each head.
 * Captain and marker are values of the single column IS_CAPOSQ, so an entry holds one role at a
 * time.
 */
#include "ButtRoles.h"

#include "core/Codes.h"
#include "core/Data.h"
#include "core/EntryFacts.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"

namespace scoring {

namespace {

const QString kAttention = QStringLiteral("Attenzione");

}  // namespace

const QString ButtRoles::Separator =
    QStringLiteral("-------------------------------------------------");

// qHeadButt is a member so that PairingProblems() can run the same query for each follower with
// only its parameters changed.
ButtRoles::ButtRoles(TData& data, db::Transaction& trGara, ui::Prompter& prompter)
    : m_data(data),
      m_tr(trGara),
      m_prompter(prompter),
      qHeadButt(data.trTrivolaMain, QStringLiteral("SELECT IS_PIAZZOLA, IS_ASSENTE from ISCRITTI "
                                                   "WHERE IS_TESSERA=:H AND IS_IDGARA=:G")) {}

// The role passed in is the one the archer has now: a captain loses the role, and anyone else gets
// it in place of the butt's former captain. With captain A, markers B and C and archer D, toggling
// D makes A a plain archer and D captain, while B and C stay. Toggling B instead makes him captain
// and leaves one marker.
bool ButtRoles::ToggleCaptain(qint64 competition, qint64 butt, qint64 card, int role) {
    if (!m_data.IsCaptainQualified(card) &&
        m_prompter.ask(QStringLiteral("L'arciere selezionato non possiede la qualifica FIARC di "
                                      "caposquadra:\rImpostarlo ugualmente?"),
                       kAttention, ui::Icon::Warning, ui::Button::Yes | ui::Button::No,
                       ui::Button::No) != ui::Button::Yes)
        return false;
    // both statements or neither: a half change would leave the butt without its captain
    db::underSavepoint(m_tr, QStringLiteral("SET_CAPTAIN"), [&] {
        // Clears the butt's captain whoever he is, so there are not two after the next statement.
        // Markers are spared by the last condition.
        db::Query clear(m_tr, QStringLiteral("UPDATE ISCRITTI SET IS_CAPOSQ=%1 WHERE "
                                             "IS_PIAZZOLA=:B AND IS_IDGARA=:G AND IS_CAPOSQ<>%2")
                                  .arg(entry::Archer)
                                  .arg(entry::Marker));
        clear.setParam(QStringLiteral("B"), butt);
        clear.setParam(QStringLiteral("G"), competition);
        clear.exec();
        // When the archer was the captain, the clearing above has already done the whole change.
        if (role != entry::Captain) {
            db::Query set(m_tr, QStringLiteral("UPDATE ISCRITTI SET IS_CAPOSQ=%1 WHERE "
                                               "IS_PIAZZOLA=:B AND IS_IDGARA=:G AND "
                                               "IS_TESSERA=:C")
                                    .arg(entry::Captain));
            set.setParam(QStringLiteral("B"), butt);
            set.setParam(QStringLiteral("G"), competition);
            set.setParam(QStringLiteral("C"), card);
            set.exec();
        }
    });
    // Outside the savepoint block, so the commit is reached only when both statements went
    // through; an exception leaves before it.
    m_tr.commitRetaining();
    return true;
}

bool ButtRoles::ToggleMarker(qint64 competition, qint64 butt, qint64 card, int role,
                             const QString& klass) {
    // Marking him would overwrite the same column and leave the butt without a captain, so that
    // role has to be taken away first.
    if (role == entry::Captain) {
        m_prompter.show(QString::fromUtf8("L'arciere selezionato è già caposquadra non può essere "
                                          "segnato come marcatore!"),
                        kAttention, ui::Icon::Information);
        return false;
    }
    // A marker goes back to plain archer; any other role reaching this line becomes marker.
    const int newRole = role == entry::Marker ? entry::Archer : entry::Marker;
    auto confirm = [this](const char* text) {
        return m_prompter.ask(QString::fromUtf8(text), kAttention, ui::Icon::Warning,
                              ui::Button::Yes | ui::Button::No, ui::Button::No) == ui::Button::Yes;
    };
    // The questions are asked only when the role is given, as taking it away needs no consent. No
    // is the preselected answer.
    if (newRole == entry::Marker) {
        if (entry::isCub(klass) &&
            !confirm("L'arciere selezionato è un cucciolo: Segnarlo comunque come marcatore?"))
            return false;
        if (entry::isScout(klass) &&
            !confirm("L'arciere selezionato è uno Scout: Segnarlo comunque come marcatore?"))
            return false;
    }
    // The butt is part of the condition, so an archer moved elsewhere since the list was read is
    // not given a role on his new butt.
    db::Query set(m_tr, QStringLiteral("UPDATE ISCRITTI SET IS_CAPOSQ=:R WHERE IS_PIAZZOLA=:B "
                                       "AND IS_IDGARA=:G AND IS_TESSERA=:C"));
    set.setParam(QStringLiteral("R"), newRole);
    set.setParam(QStringLiteral("B"), butt);
    set.setParam(QStringLiteral("G"), competition);
    set.setParam(QStringLiteral("C"), card);
    set.exec();
    m_tr.commitRetaining();
    return true;
}

bool ButtRoles::RemoveAll(qint64 competition) {
    if (m_prompter.ask(QStringLiteral("Rimuovere tutte le assiegnazioni alle piazzole?"),
                       QStringLiteral("Cancellazione piazzole"), ui::Icon::Question,
                       ui::Button::Yes | ui::Button::No, ui::Button::No) != ui::Button::Yes)
        return false;
    // The role is reset in the same statement, since a captain or marker left without a butt would
    // carry the role to the next one he is put on. No entry of the competition is spared, whatever
    // its state.
    db::Query reset(m_tr, QStringLiteral("UPDATE ISCRITTI SET IS_PIAZZOLA=%1, IS_CAPOSQ=%2 WHERE "
                                         "IS_IDGARA=:G")
                              .arg(entry::NoButt)
                              .arg(entry::Archer));
    reset.setParam(QStringLiteral("G"), competition);
    reset.exec();
    m_tr.commitRetaining();
    return true;
}

// Returns the head's butt, or a code outside the butt numbers: -10 when he has no entry or his
// butt is null, -20 when he is absent. A head entered but unassigned gives -1, an ordinary result
// that callers can compare with a follower's butt.
qint64 ButtRoles::GetHeadButt(qint64 competition, qint64 head) {
    qHeadButt.setParam(QStringLiteral("H"), head);
    qHeadButt.setParam(QStringLiteral("G"), competition);
    qHeadButt.open();
    const db::Row row = qHeadButt.eof() ? db::Row() : qHeadButt.row();
    // Closed before the tests, so that each way out leaves the query ready for the next head.
    qHeadButt.close();
    if (row.isEmpty() || !row[0].isValid()) return -10;
    if (row[1].toLongLong() == 1) return -20;
    return row[0].toLongLong();
}

QStringList ButtRoles::PairingProblems(qint64 competition) {
    db::Query followers(m_data.trTrivolaMain,
                        QStringLiteral("SELECT IS_TESSERA, IS_AGGREGATO, IS_PIAZZOLA from "
                                       "ISCRITTI WHERE IS_IDGARA=:G AND IS_AGGREGATO>0 "
                                       "ORDER BY IS_TESSERA"));
    followers.setParam(QStringLiteral("G"), competition);
    followers.open();
    QStringList lines;
    for (const db::Row& f : followers.fetchAll()) {
        const QString card = f[0].toString();
        const qint64 head = f[1].toLongLong();
        // A null butt counts as unassigned, the same as -1, so that it compares equal to an
        // unassigned head.
        const qint64 butt = f[2].isValid() ? f[2].toLongLong() : -1;
        const QString buttText =
            butt == -1 ? QStringLiteral("non assegnata") : QString::number(butt);
        // The two codes have to be tested before the comparison, as they would differ from any
        // butt and be printed as a butt number. A follower on 4 with his head on 7 gets a line;
        // when both are unassigned, -1 equals -1 and there is none.
        const qint64 headButt = GetHeadButt(competition, head);
        if (headButt == -10)
            lines << QStringLiteral(
                         "Arciere %1 piazzola %2: Dovrebbe trovarsi con %3 che non "
                         "risulta iscritto ")
                         .arg(card, buttText)
                         .arg(head);
        else if (headButt == -20)
            lines << QStringLiteral(
                         "Arciere %1 piazzola %2: Dovrebbe trovarsi con %3 che "
                         "risulta assente ")
                         .arg(card, buttText)
                         .arg(head);
        else if (butt != headButt)
            lines << QStringLiteral("Arciere %1 piazzola %2: Dovrebbe trovarsi con %3 Piazzola %4")
                         .arg(card)
                         .arg(butt)
                         .arg(head)
                         .arg(headButt);
    }
    return lines;
}

void ButtRoles::VerifyPairings(qint64 competition) {
    const QStringList lines = PairingProblems(competition);
    if (lines.isEmpty())
        m_prompter.show(QStringLiteral("Tutti gli accoppiamenti sono stati rispettati"),
                        QStringLiteral("Trivola"), ui::Icon::Information);
    else
        m_prompter.remind(lines);
}

// Returns true to go on, which means either that nothing was found or that the organiser chose to
// continue anyway. Butts without entries do not come up in the grouping and so are not reported.
bool ButtRoles::CheckButtRoles(qint64 competition) {
    // every butt from 1 up that holds any entry, with its captains and markers in any state
    db::Query butts(m_tr,
                    QStringLiteral("SELECT IS_PIAZZOLA, SUM(IIF(%1, 1, 0)), "
                                   "SUM(IIF(%2, 1, 0)) FROM ISCRITTI WHERE "
                                   "IS_IDGARA=:G AND IS_PIAZZOLA>0 GROUP BY IS_PIAZZOLA "
                                   "ORDER BY IS_PIAZZOLA")
                        .arg(entry::sql::role(entry::Captain), entry::sql::role(entry::Marker)));
    butts.setParam(QStringLiteral("G"), competition);
    butts.open();
    QStringList withoutCaptain;
    QStringList wrongMarkers;
    for (const db::Row& b : butts.fetchAll()) {
        if (b[1].toLongLong() == 0) withoutCaptain << b[0].toString();
        // Exactly two markers are expected, so none, one or three all put the butt on the list. A
        // butt with no captain and one marker appears in both lists.
        if (b[2].toLongLong() != 2) wrongMarkers << b[0].toString();
    }
    QStringList report;
    if (!withoutCaptain.isEmpty())
        report << QStringLiteral("Le seguenti piazzole non hanno caposquadra:") << withoutCaptain
               << Separator;
    if (!wrongMarkers.isEmpty())
        report << QStringLiteral(
                      "Le seguenti piazzole hanno un numero eccessivo o insufficiente "
                      "di marcatori:")
               << wrongMarkers << Separator;
    if (report.isEmpty()) return true;
    report << QStringLiteral("CONTINUARE?");
    if (m_prompter.askToContinue(RolesMissing, report, true)) return true;
    // Takes the closing question off again, so the reminder left after a refusal holds only the
    // findings.
    report.removeLast();
    m_prompter.remind(report);
    return false;
}

}  // namespace scoring
