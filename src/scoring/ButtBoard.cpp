/*
 * Loads a competition's entries into one card per butt, and moves an archer, swaps two butts or
 * undoes the last change. refresh builds the view that later checks compare with the database: the
 * cards, their indexes and m_rows. A change passes a quick unlocked comparison (viewIsCurrent),
 * then a locked one (holdToView), before it is committed. After a move or swap the board is read
 * again, and recordMove derives the undo list from the rows before and after. On failure the
 * rollback must come before the refresh, because refresh ends by committing the same transaction.
 */
#include "scoring/ButtBoard.h"

#include <QSet>
#include <algorithm>

#include "competition/EntryRules.h"
#include "core/ArcherName.h"
#include "core/Data.h"
#include "core/EntryFacts.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "platform/ui/ErrorText.h"
#include "scoring/ButtSwap.h"

namespace scoring {

namespace {

const QString kCaption = QStringLiteral("Tabellone piazzole");

// Every entry of the competition, the waiting list and those without any butt too (the board
// shows neither, but a move or swap may write them), in the order of the butts page: captain,
// markers, then by card.
QString entrantsSql(bool oneButt) {
    // Readers take these columns by position, so a column added or moved here must be followed in
    // entrantOf and refresh. The left join keeps entries whose card has no row in ARCIERI. Both
    // forms share one ORDER BY, which lets sameEntrants compare a single butt with the full
    // reading, row by row.
    return QStringLiteral(
               "SELECT IS_PIAZZOLA, IS_TESSERA, %1 AS ARCIERE, AR_COMPAGNIA, IS_CLASSE, "
               "IS_CATEG, IS_CAPOSQ, IS_CONFERMATO, IS_ASSENTE, IS_AGGREGATO, IS_PUNTI, "
               "IS_INATTESA "
               "FROM ISCRITTI LEFT JOIN ARCIERI ON AR_TESSERA=IS_TESSERA "
               "WHERE IS_IDGARA=:G %2"
               "ORDER BY IS_PIAZZOLA, IS_CAPOSQ DESC, IS_ASSENTE, IS_TESSERA")
        .arg(archer_name::sql(),
             oneButt ? QStringLiteral("AND %1 AND IS_PIAZZOLA=:P ").arg(entry::sql::notWaiting())
                     : QString());
}

// The same columns of the entry alone, locked: what a move holds until it commits. (A locking
// select reads one table.)
const QString kLockColumns = QStringLiteral(
    "SELECT IS_PIAZZOLA, IS_TESSERA, IS_CLASSE, IS_CATEG, IS_CAPOSQ, IS_CONFERMATO, IS_ASSENTE, "
    "IS_AGGREGATO, IS_INATTESA FROM ISCRITTI WHERE IS_IDGARA=:G AND ");

qint64 buttValue(const QVariant& v) {
    // -3 is ButtBoard::NullButt. Keeping null apart from -1 lets undo write null back where null
    // was.
    return db::isNullValue(v) ? -3 : v.toLongLong();
}

// Expects the columns of entrantsSql. The butt, points and waiting flag are left to the caller,
// and followers stays 0 until refresh has counted them.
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

// The locked columns (kLockColumns' order) as the entry fields a move compares.
BoardEntrant lockedEntrantOf(const db::Query& q) {
    // Name and company stay empty, since the lock reads ISCRITTI alone; sameEntry compares
    // neither, so the result can still be checked against a full row.
    BoardEntrant e;
    e.card = q.value(1).toLongLong();
    e.klass = q.value(2).toString().trimmed();
    e.category = q.value(3).toString().trimmed();
    e.role = static_cast<int>(q.value(4).toLongLong());
    e.confirmed = q.value(5).toLongLong() == 1;
    e.absent = q.value(6).toLongLong() == 1;
    e.head = db::isNullValue(q.value(7)) ? 0 : q.value(7).toLongLong();
    return e;
}

// Position matters: both lists must come in the order of entrantsSql, or equal butts would look
// different.
bool sameEntrants(const QList<BoardEntrant>& a, const QList<BoardEntrant>& b) {
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (!a[i].sameEntry(b[i])) return false;
    return true;
}

QString buttName(qint64 butt) {
    return butt == entry::NoButt ? QStringLiteral("Non Ass.") : QString::number(butt);
}

// A row the move depends on is no longer as the board showed it: the butt where it was shown.
struct ViewChanged {
    // Not derived from std::exception, so a handler for that type does not catch it: whoever calls
    // holdToView needs a separate catch.
    qint64 butt;
};

}  // namespace

// Read committed lets holdToView see changes that others saved after viewIsCurrent looked,
// although both run in the same transaction.
ButtBoard::ButtBoard(TData& data, ui::Prompter& prompter, competition::RandomSource& random)
    : m_data(data),
      m_prompter(prompter),
      m_random(random),
      m_tr(data.dbTrivola, db::TxMode::ReadCommitted) {}

void ButtBoard::open(qint64 competition) {
    // The undo list holds cards and butts but no competition. Kept across a change, it could match
    // an archer who is entered in both competitions and stands on the same butt number.
    if (competition != m_competition) forgetUndo();
    m_competition = competition;
    refresh();
}

void ButtBoard::refresh() {
    ++m_reads;
    {
        db::Query q(m_tr, QStringLiteral("SELECT GA_NUMMIN, GA_NUMMAX, GA_NUMPIAZZ FROM GARE "
                                         "WHERE GA_ID=:G"));
        q.setParam(QStringLiteral("G"), m_competition);
        q.open();
        // A competition without a row gives limits of 0, and then no empty cards are made below.
        m_min = q.eof() ? 0 : q.value(0).toLongLong();
        m_max = q.eof() ? 0 : q.value(1).toLongLong();
        m_declared = q.eof() ? 0 : q.value(2).toLongLong();
        q.close();
    }
    QList<BoardButt> butts;
    QHash<qint64, int> index;
    // Finds or creates the card of a butt. The reference points into butts, so it must not be used
    // after another call, which may append and move the elements.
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
    cardFor(entry::NoButt);
    // Only the empty cards are limited by the declared number; an entrant on a higher butt still
    // gets a card for it in the loop below.
    for (qint64 n = 1; n <= std::min<qint64>(m_declared, 9999); ++n) cardFor(n);

    db::Query q(m_tr, entrantsSql(false));
    q.setParam(QStringLiteral("G"), m_competition);
    QHash<qint64, int> followers;
    QHash<qint64, Row> rows;
    for (q.open(); !q.eof(); q.next()) {
        Row row{buttValue(q.value(0)), q.value(11).toLongLong() != 0, entrantOf(q)};
        // Stored before the filter below, because holdToView and recordMove also need the entries
        // that the board does not show.
        rows.insert(row.entrant.card, row);
        if (row.waiting || row.butt == NullButt) continue;  // not on the board
        BoardButt& b = cardFor(row.butt);
        b.entrants.append(row.entrant);
        const BoardEntrant& e = b.entrants.last();
        // Collected by head and handed out in the second pass, since a follower may be read before
        // his head or stand on another butt.
        if (!e.absent && e.head != 0) ++followers[e.head];
        if (e.confirmed && !db::isNullValue(q.value(10)) && q.value(10).toLongLong() != 0)
            b.scored = true;
    }
    q.close();
    m_tr.commit();  // a read-committed reading holds nothing: the next one sees what is saved

    // Puts the -1 card first and butts past the declared ones in their numeric place. The
    // positions in index are no longer valid after this, so m_index is built anew.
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
            // Roles are counted before absentees are skipped, so an absent captain still counts as
            // the butt's captain, though not among those present.
            if (e.role == entry::Captain) ++b.captains;
            if (e.role == entry::Marker) ++b.markers;
            e.followers = followers.value(e.card);
            if (e.absent) continue;
            ++b.present;
            const int n = ++perCompany[e.company];
            // The strict comparison keeps the company that reached the highest count first:
            // present archers of A, B, A, B give A with 2. Archers without a company are never
            // reported as a company.
            if (!e.company.isEmpty() && n > b.companyMost) {
                b.companyMost = n;
                b.companyMostCode = e.company;
            }
        }
    }
    // The cards and rows replace the old ones only after the queries have succeeded; a failed
    // query leaves the previous ones in place.
    m_butts = std::move(butts);
    m_rows = std::move(rows);
    // Must follow the assignment of m_rows, which it checks the undo list against.
    keepUndoIfCurrent();
}

int ButtBoard::buttsWithWrongRoles() const {
    // A butt wrong in both roles counts once.
    return static_cast<int>(std::count_if(
        m_butts.begin(), m_butts.end(),
        [this](const BoardButt& b) { return captainsBroken(b) || markersBroken(b); }));
}

// Takes no locks and does not see waiting entrants; holdToView covers both. On a mismatch it has
// already rolled back, refreshed and told the user, so the caller just returns. On success the
// transaction stays open for the write.
bool ButtBoard::viewIsCurrent(const QList<qint64>& butts) {
    for (qint64 butt : butts) {
        const int i = indexOf(butt);
        // A butt without a card is taken as shown empty, so it passes only if nobody has been
        // saved on it.
        const QList<BoardEntrant> shown = i < 0 ? QList<BoardEntrant>() : m_butts[i].entrants;
        db::Query q(m_tr, entrantsSql(true));
        q.setParam(QStringLiteral("G"), m_competition);
        q.setParam(QStringLiteral("P"), butt);
        QList<BoardEntrant> saved;
        for (q.open(); !q.eof(); q.next()) saved.append(entrantOf(q));
        q.close();
        if (!sameEntrants(shown, saved)) {
            m_tr.rollback();
            refuseChanged(butt);
            return false;
        }
    }
    return true;
}

// The locks last until the transaction ends, so the caller must write and commit in this same
// transaction, or roll back when this throws.
void ButtBoard::holdToView(const QList<qint64>& cards, const QList<qint64>& butts) {
    QSet<qint64> held;
    auto check = [&](const db::Query& q, qint64 shownOn) {
        const qint64 card = q.value(1).toLongLong();
        const auto it = m_rows.constFind(card);
        const Row now{buttValue(q.value(0)), q.value(8).toLongLong() != 0, lockedEntrantOf(q)};
        // Fails for a card the board never read, as well as for one whose butt, waiting flag or
        // entry fields differ.
        if (it == m_rows.constEnd() || !(*it == now)) throw ViewChanged{shownOn};
        held.insert(card);
    };
    db::Query onButt(m_tr, kLockColumns + QStringLiteral("IS_PIAZZOLA=:P WITH LOCK"));
    for (qint64 butt : butts) {
        onButt.setParam(QStringLiteral("G"), m_competition);
        onButt.setParam(QStringLiteral("P"), butt);
        int found = 0;
        for (onButt.open(); !onButt.eof(); onButt.next(), ++found) check(onButt, butt);
        onButt.close();
        int shown = 0;
        // Counted over m_rows, because the locked query also returns waiting entrants, which the
        // cards leave out. An arrival already fails in check, as its remembered butt differs; the
        // count catches a departure, such as 3 rows found against 4 shown.
        for (const Row& r : std::as_const(m_rows)) shown += r.butt == butt ? 1 : 0;
        if (found != shown) throw ViewChanged{butt};  // a row left it or came onto it
    }
    db::Query one(m_tr, kLockColumns + QStringLiteral("IS_TESSERA=:T WITH LOCK"));
    for (qint64 card : cards) {
        // Already locked and compared with its butt above.
        if (held.contains(card)) continue;
        const qint64 shownOn = m_rows.value(card).butt;
        one.setParam(QStringLiteral("G"), m_competition);
        one.setParam(QStringLiteral("T"), card);
        one.open();
        if (one.eof()) throw ViewChanged{shownOn};  // deleted meanwhile
        check(one, shownOn);
        one.close();
    }
}

void ButtBoard::refuseChanged(qint64 butt) {
    // Commits the transaction, so callers must have rolled back any pending write first. It runs
    // before the message, which says that the board now shows the saved data.
    refresh();
    refuse(QStringLiteral("La piazzola %1 è stata cambiata in un'altra finestra o su un "
                          "altro computer: nulla è stato spostato.\rIl tabellone ora "
                          "mostra i dati salvati; ripetere lo spostamento se serve ancora.")
               .arg(butt == NullButt ? buttName(entry::NoButt) : buttName(butt)));
}

void ButtBoard::refuse(const QString& text) {
    m_prompter.show(text, kCaption, ui::Icon::Warning);
}

void ButtBoard::fail(const std::exception& error) {
    // The rollback has to precede refresh, whose commit would otherwise save a half-done change.
    if (m_tr.isActive()) m_tr.rollback();
    refresh();
    if (dynamic_cast<const ds::Abort*>(&error)) return;  // the rule that refused has said why
    m_prompter.showWithDetails(QStringLiteral("Nulla è stato spostato: ") + ui::errorText(error),
                               kCaption, ui::Icon::Error, ui::errorDetails(error));
}

// Questions of the board itself, before the entry's own: a butt beyond the competition's, and a
// captain or marker leaving the butt he keeps the scores of.
bool ButtBoard::askMoveAway(const BoardEntrant& e, qint64 from, qint64 to) {
    // No is the default button, and any answer other than Yes stops the move.
    auto yes = [this](const ui::Question& question, const QString& text) {
        return m_prompter.ask(question, text, kCaption, ui::Icon::Warning, ui::Button::Yes | ui::Button::No,
                              ui::Button::No) == ui::Button::Yes;
    };
    // With 12 declared butts, a move to 12 is not questioned and one to 13 is. A number above
    // MaxButt is not asked about here and goes on to the entry rules.
    if (to > m_declared && to <= competition::EntryRules::MaxButt &&
        !yes(BeyondButts, QStringLiteral("La gara ha %1 piazzole: spostare comunque %2 (tessera %3) nella "
                            "piazzola %4?")
                 .arg(m_declared)
                 .arg(e.name, QString::number(e.card), QString::number(to))))
        return false;
    // An archer without a butt leaves none behind, so his role raises no question.
    if (from == entry::NoButt || (e.role != entry::Captain && e.role != entry::Marker)) return true;
    const QString role = e.role == entry::Captain ? QStringLiteral("il caposquadra")
                                                  : QStringLiteral("un segnapunti");
    const QString left = e.role == entry::Captain ? QStringLiteral("senza caposquadra")
                                                  : QStringLiteral("con un segnapunti in meno");
    return yes(RoleLeaves, QStringLiteral("%1 (tessera %2) è %3 della piazzola %4: spostarlo comunque?\r"
                              "La piazzola %4 resterà %5 e il ruolo resta con l'arciere.")
                   .arg(e.name, QString::number(e.card), role, buttName(from), left));
}

bool ButtBoard::moveEntrant(qint64 card, qint64 to) {
    const qint64 from = buttOf(card);
    // This is the class's own NoButt (-2, card not on the board), not entry::NoButt (-1, shown
    // without a butt). Waiting entrants and those with a null butt stop here, while archers on the
    // -1 card can be moved.
    if (from == NoButt) return false;
    if (from == to) return false;
    const BoardEntrant shown = m_rows.value(card).entrant;
    if (!askMoveAway(shown, from, to)) return false;
    // Copied now because refresh replaces m_rows, and recordMove needs both states.
    const QHash<qint64, Row> before = m_rows;
    // the butts the move may touch: his, the target, and those of the archers paired to him
    QList<qint64> touched{from, to};
    for (const BoardButt& b : m_butts)
        for (const BoardEntrant& e : b.entrants)
            if (e.head == card && !touched.contains(b.number)) touched << b.number;
    try {
        // an early look, so that an old view is said before any question
        if (!viewIsCurrent(touched)) return false;
        // the entry window's rules, in this board's transaction
        competition::EntryRules rules(m_data, m_tr, m_prompter, m_random);
        // once every question is answered and before anything is written: the archer, the
        // followers that go with him and the target butt are locked and must be as shown
        rules.beforeWrite = [&] {
            // The hook does nothing when the entry is no longer going to the target butt, as there
            // is then no move to protect.
            if (rules.tbIscritti.field(QStringLiteral("IS_PIAZZOLA")).asInteger() != to) return;
            QList<qint64> cards{card};
            cards += rules.FollowersToMove();
            // "no butt" is no place to crowd: its rows are not held
            holdToView(cards, to == entry::NoButt ? QList<qint64>() : QList<qint64>{to});
        };
        rules.OpenExisting(m_competition, card);
        if (rules.tbIscritti.isEmpty()) {
            m_tr.rollback();
            refuseChanged(from);
            return false;
        }
        rules.tbIscritti.edit();
        rules.tbIscritti.field(QStringLiteral("IS_PIAZZOLA")).setValue(to);
        rules.tbIscritti.post();
        // Read back after the post, since the rules may have restored the old butt without
        // throwing.
        const bool moved = rules.tbIscritti.field(QStringLiteral("IS_PIAZZOLA")).asInteger() == to;
        if (!moved) {
            m_tr.rollback();  // a question answered "no" left the entry where it was
            return false;
        }
        m_tr.commit();
    } catch (const ViewChanged& changed) {
        if (m_tr.isActive()) m_tr.rollback();
        refuseChanged(changed.butt);
        return false;
    } catch (const std::exception& error) {
        fail(error);
        return false;
    }
    // recordMove compares against m_rows, so the saved state must be read first.
    refresh();
    recordMove(before, QStringLiteral("lo spostamento di %1 (tessera %2) nella piazzola %3")
                           .arg(shown.name, QString::number(card), buttName(to)));
    return true;
}

bool ButtBoard::swapButts(qint64 a, qint64 b) {
    if (a == b) return false;
    // The card of entrants without a butt is a group, not a place, so it is refused before any
    // question or query.
    if (a == entry::NoButt || b == entry::NoButt) {
        refuse(
            QStringLiteral("Gli arcieri senza piazzola non si scambiano con una piazzola: "
                           "spostarli uno per uno"));
        return false;
    }
    if (!AskSwapButts(m_prompter, a, QString::number(b), SwapUndo::ByCtrlZ)) return false;
    const QHash<qint64, Row> before = m_rows;
    try {
        // Compares only the entrants shown; the locked check that follows adds the waiting ones.
        if (!viewIsCurrent({a, b})) return false;
        holdToView({}, {a, b});  // the waiting entrants on them move too
        SwapButts(m_tr, m_competition, a, b);
        m_tr.commit();
    } catch (const ViewChanged& changed) {
        if (m_tr.isActive()) m_tr.rollback();
        refuseChanged(changed.butt);
        return false;
    } catch (const std::exception& error) {
        fail(error);
        return false;
    }
    refresh();
    recordMove(before, QStringLiteral("lo scambio delle piazzole %1 e %2").arg(a).arg(b));
    return true;
}

// Works from the difference between two readings, so followers and waiting entrants are included
// without being named by the caller. A card that went from 3 to 7 is stored as {card, 3, 7}.
void ButtBoard::recordMove(const QHash<qint64, Row>& before, const QString& text) {
    m_lastMove.clear();
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        const auto now = m_rows.constFind(it.key());
        // Rows deleted or now null are left out: undo finds its rows with IS_PIAZZOLA=:TO, which
        // never matches null.
        if (now != m_rows.constEnd() && now->butt != it->butt && now->butt != NullButt)
            m_lastMove.append({it.key(), it->butt, now->butt});
    }
    // Text and list are emptied together, so undoText never describes a move that canUndo denies.
    m_lastMoveText = m_lastMove.isEmpty() ? QString() : text;
}

void ButtBoard::keepUndoIfCurrent() {
    // A deleted card yields a default Row with NullButt, which never equals m.to, so it also ends
    // the undo. One row out of place drops the whole list, as a move is taken back entirely or not
    // at all.
    for (const Moved& m : std::as_const(m_lastMove))
        if (m_rows.value(m.card).butt != m.to) {
            // Clears the list being iterated, so the loop must be left at once.
            forgetUndo();
            return;
        }
}

void ButtBoard::forgetUndo() {
    m_lastMove.clear();
    m_lastMoveText.clear();
}

bool ButtBoard::undo() {
    if (m_lastMove.isEmpty()) return false;
    QList<qint64> touched;
    QList<qint64> cards;
    for (const Moved& m : m_lastMove) {
        cards << m.card;
        // Butts without a card are skipped, among them NullButt and an undeclared butt that the
        // move emptied. Their archers are still checked one by one through cards.
        for (qint64 butt : {m.from, m.to})
            if (indexOf(butt) >= 0 && !touched.contains(butt)) touched << butt;
    }
    try {
        if (!viewIsCurrent(touched)) {
            forgetUndo();
            return false;
        }
        holdToView(cards, {});
        // each archer back only from where the move put him: anything else is another's work
        db::Query q(m_tr, QStringLiteral("UPDATE ISCRITTI SET IS_PIAZZOLA=:FROM WHERE "
                                         "IS_IDGARA=:G AND IS_TESSERA=:T AND IS_PIAZZOLA=:TO"));
        for (const Moved& m : m_lastMove) {
            // An empty QVariant writes null, restoring an archer who had no butt value rather than
            // giving him -3.
            q.setParam(QStringLiteral("FROM"), m.from == NullButt ? QVariant() : QVariant(m.from));
            q.setParam(QStringLiteral("G"), m_competition);
            q.setParam(QStringLiteral("T"), m.card);
            q.setParam(QStringLiteral("TO"), m.to);
            // Throwing here also takes back the rows already updated in this loop, through the
            // rollback in the handler.
            if (q.exec() != 1) throw ViewChanged{m.to};
        }
        m_tr.commit();
    } catch (const ViewChanged& changed) {
        if (m_tr.isActive()) m_tr.rollback();
        forgetUndo();
        refuseChanged(changed.butt);
        return false;
    } catch (const std::exception& error) {
        // After any failure the undo is given up rather than offered again.
        forgetUndo();
        fail(error);
        return false;
    }
    // The undo is not itself recorded, so there is no redo.
    forgetUndo();
    refresh();
    return true;
}

}  // namespace scoring
