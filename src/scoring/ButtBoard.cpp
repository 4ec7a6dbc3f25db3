#include "scoring/ButtBoard.h"

#include <QSet>
#include <algorithm>

#include "competition/EntryRules.h"
#include "core/ArcherName.h"
#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorReporting.h"
#include "scoring/ButtSwap.h"

namespace scoring {

namespace {

const QString kCaption = QStringLiteral("Tabellone piazzole");

// Every entrant on a butt or without one, the waiting list left out, in the order of the butts
// page: captain, markers, then by card.
QString entrantsSql(bool oneButt) {
    return QStringLiteral(
               "SELECT IS_PIAZZOLA, IS_TESSERA, %1 AS ARCIERE, AR_COMPAGNIA, IS_CLASSE, "
               "IS_CATEG, IS_CAPOSQ, IS_CONFERMATO, IS_ASSENTE, IS_AGGREGATO, IS_PUNTI "
               "FROM ISCRITTI LEFT JOIN ARCIERI ON AR_TESSERA=IS_TESSERA "
               "WHERE IS_IDGARA=:G AND IS_INATTESA=0 AND IS_PIAZZOLA IS NOT NULL %2"
               "ORDER BY IS_PIAZZOLA, IS_CAPOSQ DESC, IS_ASSENTE, IS_TESSERA")
        .arg(archer_name::sql(), oneButt ? QStringLiteral("AND IS_PIAZZOLA=:P ") : QString());
}

BoardEntrant entrantOf(const db::Query& q) {
    BoardEntrant e;
    e.card = q.value(1).toLongLong();
    e.name = q.value(2).toString().trimmed();
    e.company = q.value(3).toString().trimmed();
    e.klass = q.value(4).toString().trimmed();
    e.category = q.value(5).toString().trimmed();
    e.role = static_cast<int>(q.value(6).toLongLong());
    e.confirmed = q.value(7).toLongLong() == 1;
    e.absent = q.value(8).toLongLong() == 1;
    e.head = db::isNullValue(q.value(9)) ? 0 : q.value(9).toLongLong();
    return e;
}

bool sameEntrants(const QList<BoardEntrant>& a, const QList<BoardEntrant>& b) {
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (!a[i].sameEntry(b[i])) return false;
    return true;
}

QString buttName(qint64 butt) {
    return butt == -1 ? QStringLiteral("Non Ass.") : QString::number(butt);
}

}  // namespace

ButtBoard::ButtBoard(TData& data, ui::Prompter& prompter, competition::RandomSource& random)
    : m_data(data),
      m_prompter(prompter),
      m_random(random),
      m_tr(data.dbTrivola, db::TxMode::ReadCommitted) {}

void ButtBoard::open(qint64 competition) {
    m_competition = competition;
    m_lastMove.clear();
    m_lastMoveText.clear();
    refresh();
}

void ButtBoard::refresh() {
    ++m_reads;
    {
        db::Query q(m_tr, QStringLiteral("SELECT GA_NUMMIN, GA_NUMMAX, GA_NUMPIAZZ FROM GARE "
                                         "WHERE GA_ID=:G"));
        q.setParam(QStringLiteral("G"), m_competition);
        q.open();
        m_min = q.eof() ? 0 : q.value(0).toLongLong();
        m_max = q.eof() ? 0 : q.value(1).toLongLong();
        m_declared = q.eof() ? 0 : q.value(2).toLongLong();
        q.close();
    }
    QList<BoardButt> butts;
    QHash<qint64, int> index;
    auto cardFor = [&](qint64 number) -> BoardButt& {
        auto it = index.constFind(number);
        if (it != index.constEnd()) return butts[*it];
        index.insert(number, static_cast<int>(butts.size()));
        butts.append(BoardButt{});
        butts.last().number = number;
        return butts.last();
    };
    // the entrants without a butt first, then every declared butt, empty ones too: a card to
    // drop on
    cardFor(-1);
    for (qint64 n = 1; n <= std::min<qint64>(m_declared, 9999); ++n) cardFor(n);

    db::Query q(m_tr, entrantsSql(false));
    q.setParam(QStringLiteral("G"), m_competition);
    QHash<qint64, int> followers;
    for (q.open(); !q.eof(); q.next()) {
        BoardButt& b = cardFor(q.value(0).toLongLong());
        b.entrants.append(entrantOf(q));
        const BoardEntrant& e = b.entrants.last();
        if (!e.absent && e.head != 0) ++followers[e.head];
        if (e.confirmed && !db::isNullValue(q.value(10)) && q.value(10).toLongLong() != 0)
            b.scored = true;
    }
    q.close();
    m_tr.commit();  // a read-committed reading holds nothing: the next one sees what is saved

    std::sort(butts.begin(), butts.end(),
              [](const BoardButt& a, const BoardButt& b) { return a.number < b.number; });
    m_index.clear();
    m_buttOf.clear();
    for (int i = 0; i < butts.size(); ++i) {
        BoardButt& b = butts[i];
        m_index.insert(b.number, i);
        QHash<QString, int> perCompany;
        for (BoardEntrant& e : b.entrants) {
            m_buttOf.insert(e.card, b.number);
            if (e.role == 2) ++b.captains;
            if (e.role == 1) ++b.markers;
            e.followers = followers.value(e.card);
            if (e.absent) continue;
            ++b.present;
            const int n = ++perCompany[e.company];
            if (!e.company.isEmpty() && n > b.companyMost) {
                b.companyMost = n;
                b.companyMostCode = e.company;
            }
        }
    }
    m_butts = std::move(butts);
}

int ButtBoard::buttsWithWrongRoles() const {
    return static_cast<int>(std::count_if(m_butts.begin(), m_butts.end(), [this](const BoardButt& b) {
        return captainsBroken(b) || markersBroken(b);
    }));
}

QList<BoardEntrant> ButtBoard::readButt(qint64 butt) {
    db::Query q(m_tr, entrantsSql(true));
    q.setParam(QStringLiteral("G"), m_competition);
    q.setParam(QStringLiteral("P"), butt);
    QList<BoardEntrant> list;
    for (q.open(); !q.eof(); q.next()) list.append(entrantOf(q));
    q.close();
    return list;
}

bool ButtBoard::viewIsCurrent(const QList<qint64>& butts) {
    for (qint64 butt : butts) {
        const int i = indexOf(butt);
        const QList<BoardEntrant> shown = i < 0 ? QList<BoardEntrant>() : m_butts[i].entrants;
        if (!sameEntrants(shown, readButt(butt))) {
            m_tr.rollback();
            refresh();
            refuse(QStringLiteral("La piazzola %1 è stata cambiata in un'altra finestra o su un "
                                  "altro computer: nulla è stato spostato.\rIl tabellone ora "
                                  "mostra i dati salvati; ripetere lo spostamento se serve ancora.")
                       .arg(buttName(butt)));
            return false;
        }
    }
    return true;
}

void ButtBoard::refuse(const QString& text) {
    m_prompter.show(text, kCaption, ui::Icon::Warning);
}

void ButtBoard::fail(const std::exception& error) {
    if (m_tr.isActive()) m_tr.rollback();
    refresh();
    if (dynamic_cast<const ds::Abort*>(&error)) return;  // the rule that refused has said why
    m_prompter.show(QStringLiteral("Nulla è stato spostato: ") + ui::errorText(error), kCaption,
                    ui::Icon::Error);
}

bool ButtBoard::moveEntrant(qint64 card, qint64 to) {
    const qint64 from = buttOf(card);
    if (from == NoButt) return false;
    if (from == to) return false;
    QHash<qint64, qint64> before = m_buttOf;
    // the butts the move may touch: his, the target, and those of the archers paired to him
    QList<qint64> touched{from, to};
    for (const BoardButt& b : m_butts)
        for (const BoardEntrant& e : b.entrants)
            if (e.head == card && !touched.contains(b.number)) touched << b.number;
    try {
        if (!viewIsCurrent(touched)) return false;
        // the entry window's rules, in this board's transaction, on the entry as saved now
        competition::EntryRules rules(m_data, m_tr, m_prompter, m_random);
        rules.OpenExisting(m_competition, card);
        if (rules.tbIscritti.isEmpty()) {
            m_tr.rollback();
            refresh();
            return false;
        }
        rules.tbIscritti.edit();
        rules.tbIscritti.field(QStringLiteral("IS_PIAZZOLA")).setValue(to);
        rules.tbIscritti.post();
        const bool moved = rules.tbIscritti.field(QStringLiteral("IS_PIAZZOLA")).asInteger() == to;
        if (!moved) {
            m_tr.rollback();  // a question answered "no" left the entry where it was
            return false;
        }
        m_tr.commit();
    } catch (const std::exception& error) {
        fail(error);
        return false;
    }
    refresh();
    const int i = indexOf(buttOf(card));
    const BoardEntrant* e = nullptr;
    if (i >= 0)
        for (const BoardEntrant& x : m_butts[i].entrants)
            if (x.card == card) e = &x;
    recordMove(before, QStringLiteral("lo spostamento di %1 (tessera %2) nella piazzola %3")
                           .arg(e ? e->name : QString(), QString::number(card), buttName(to)));
    return true;
}

bool ButtBoard::swapButts(qint64 a, qint64 b) {
    if (a == b) return false;
    if (a == -1 || b == -1) {
        refuse(
            QStringLiteral("Gli arcieri senza piazzola non si scambiano con una piazzola: "
                           "spostarli uno per uno"));
        return false;
    }
    if (!AskSwapButts(m_prompter, a, QString::number(b))) return false;
    QHash<qint64, qint64> before = m_buttOf;
    try {
        if (!viewIsCurrent({a, b})) return false;
        SwapButts(m_tr, m_competition, a, b);
        m_tr.commit();
    } catch (const std::exception& error) {
        fail(error);
        return false;
    }
    refresh();
    recordMove(before, QStringLiteral("lo scambio delle piazzole %1 e %2").arg(a).arg(b));
    return true;
}

void ButtBoard::recordMove(const QHash<qint64, qint64>& before, const QString& text) {
    m_lastMove.clear();
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        const qint64 now = buttOf(it.key());
        if (now != NoButt && now != it.value()) m_lastMove.append({it.key(), it.value(), now});
    }
    m_lastMoveText = m_lastMove.isEmpty() ? QString() : text;
}

bool ButtBoard::undo() {
    if (m_lastMove.isEmpty()) return false;
    QList<qint64> touched;
    for (const Moved& m : m_lastMove) {
        if (!touched.contains(m.from)) touched << m.from;
        if (!touched.contains(m.to)) touched << m.to;
    }
    try {
        if (!viewIsCurrent(touched)) {
            m_lastMove.clear();
            m_lastMoveText.clear();
            return false;
        }
        // each archer back only from where the move put him: anything else is another's work
        db::Query q(m_tr, QStringLiteral("UPDATE ISCRITTI SET IS_PIAZZOLA=:FROM WHERE "
                                         "IS_IDGARA=:G AND IS_TESSERA=:T AND IS_PIAZZOLA=:TO"));
        for (const Moved& m : m_lastMove) {
            q.setParam(QStringLiteral("FROM"), m.from);
            q.setParam(QStringLiteral("G"), m_competition);
            q.setParam(QStringLiteral("T"), m.card);
            q.setParam(QStringLiteral("TO"), m.to);
            if (q.exec() != 1)
                throw ds::UserError(
                    QStringLiteral("Un arciere non è più dove lo spostamento "
                                   "lo aveva messo"));
        }
        m_tr.commit();
    } catch (const std::exception& error) {
        m_lastMove.clear();
        m_lastMoveText.clear();
        fail(error);
        return false;
    }
    m_lastMove.clear();
    m_lastMoveText.clear();
    refresh();
    return true;
}

}  // namespace scoring
