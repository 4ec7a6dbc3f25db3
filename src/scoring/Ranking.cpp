/*
 * Checks the entries of a competition, works out their positions and writes them into ISCRITTI.
 * PrepareRanking and PrepareSpecialRankings run CheckBeforeRanking first and compute when it
 * returns true; the compute methods do not repeat that check. Both computations read their rows
 * sorted by category, class and score, because storePositions hands them to rankGroups, which
 * finds groups and ties by comparing neighbours. Everything runs in the transaction given to the
 * constructor, which the compute methods commit or roll back, so pending work of the caller in
 * that transaction shares its fate.
 */
#include "Ranking.h"
#include "RankingOrder.h"
#include "RankingState.h"

#include <QSet>
#include <functional>

#include "core/ArcherName.h"
#include "core/EntryFacts.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"

namespace scoring {

namespace {

// a plain message: no icon, the program's title as its caption
const QString kPlain = QStringLiteral("Trivola by QVN");

// an entry whose archer is gone is checked (and ranked) like any other
const QString kNamesHead =
    QStringLiteral(
        "SELECT IS_TESSERA, %1 AS ARCIERE FROM ISCRITTI LEFT JOIN ARCIERI ON IS_TESSERA=AR_TESSERA")
        .arg(archer_name::sql());

// An empty switch column counts as 0, so readSwitches takes the switch as off.
qint64 orZero(const QVariant& v) {
    return v.isValid() ? v.toLongLong() : 0;
}

}  // namespace

// Divides the sections in both lists that CheckBeforeRanking builds.
const QString Ranking::LongSeparator =
    QStringLiteral("------------------------------------------------------------------");
// Stands under the heading of the reminder.
const QString Ranking::ShortSeparator =
    QStringLiteral("-------------------------------------------------");

Ranking::Ranking(db::Transaction& trGara, ui::Prompter& prompter)
    : m_tr(trGara), m_prompter(prompter) {}

// The values are read by index, in the order of the select list, so a column added there must go
// at the end or shift the reads below. A competition that does not exist raises ds::UserError
// instead of giving switches that are all off.
Ranking::Switches Ranking::readSwitches(qint64 competition) {
    db::Query q(m_tr, QStringLiteral("select GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2, "
                                     "GA_NOME_SPEC_1, GA_NOME_SPEC_2 from GARE where GA_ID=:G"));
    q.setParam(QStringLiteral("G"), competition);
    q.open();
    if (q.eof()) throw ds::UserError(QStringLiteral("Gara inesistente: %1").arg(competition));
    Switches s;
    // Any nonzero value turns the arrows on, while a special ranking needs exactly 1: a 2 would
    // count as on here and as off in the two lines below.
    s.arrows = orZero(q.value(0)) != 0;
    s.special[0] = orZero(q.value(1)) == 1;
    s.special[1] = orZero(q.value(2)) == 1;
    s.name[0] = q.value(3).toString();
    s.name[1] = q.value(4).toString();
    return s;
}

// False means that the check stopped the work and no position was touched. A failure while
// computing leaves as an exception, not as false.
bool Ranking::PrepareRanking(qint64 competition) {
    if (!CheckBeforeRanking(competition)) return false;
    ComputeRanking(competition);
    return true;
}

// Each special ranking commits by itself, so when the second one throws, the positions of the
// first stay stored. With neither switch on, the result is still true once the check has passed.
bool Ranking::PrepareSpecialRankings(qint64 competition) {
    if (!CheckBeforeRanking(competition)) return false;
    const Switches s = readSwitches(competition);
    for (int which : {1, 2})
        if (s.special[which - 1]) ComputeSpecialRanking(competition, which);
    return true;
}

// Fills two lists in parallel: problems is the full text of the question, reminder the shorter one
// shown when the answer is not to go on. Nothing is written to the database. The result is the
// prompter's answer; canContinue reaches it as an argument and is not looked at again here.
bool Ranking::CheckBeforeRanking(qint64 competition) {
    const bool arrows = readSwitches(competition).arrows;
    QStringList problems;
    QStringList reminder;
    bool canContinue = true;
    // Lists the admitted entries that meet a further condition, one line each with card number and
    // name. The condition is pasted in as it stands, so it must begin with AND, and its
    // unqualified columns must not be ambiguous between ISCRITTI and ARCIERI.
    auto names = [&](const QString& condition) {
        db::Query q(m_tr,
                    kNamesHead +
                        QStringLiteral(" WHERE IS_IDGARA=:G AND %1 ").arg(entry::sql::admitted()) +
                        condition + QStringLiteral(" ORDER BY IS_TESSERA"));
        q.setParam(QStringLiteral("G"), competition);
        q.open();
        QStringList lines;
        for (const db::Row& r : q.fetchAll()) lines << r[0].toString() + u' ' + r[1].toString();
        return lines;
    };

    const QStringList unconfirmed = names(QStringLiteral("AND IS_CONFERMATO=0"));
    // canContinue stays true in this section: unconfirmed entrants alone lead to a warning that
    // the user may accept.
    if (!unconfirmed.isEmpty()) {
        reminder << QStringLiteral("Verificare la conferma di:");
        problems << QStringLiteral(
                        "I seguenti arcieri non risultano confermati: se si continua "
                        "verranno ignorati nella classifica.")
                 << QString();
        reminder << unconfirmed;
        problems << unconfirmed;
        problems << QString() << LongSeparator << QString();
        reminder << LongSeparator << QString();
    }

    // An empty IS_BERSAGLI matters just when arrows are counted. Otherwise ComputeRanking fills
    // that column itself, after this check, so asking for it here would block a ranking that does
    // not need it.
    const QStringList missing = names(
        arrows ? QStringLiteral("AND IS_CONFERMATO=1 AND ((IS_PUNTI IS NULL) OR (IS_SPOT IS NULL) "
                                "OR (IS_SUPER IS NULL) OR (IS_BERSAGLI IS NULL))")
               : QStringLiteral("AND IS_CONFERMATO=1 AND ((IS_PUNTI IS NULL) OR (IS_SPOT IS NULL) "
                                "OR (IS_SUPER IS NULL))"));
    // Missing means NULL: an entrant with 0 points, 0 spots and 0 super-spots has a score and is
    // not listed.
    if (!missing.isEmpty()) {
        problems << QString::fromUtf8(
                        "Prima di procedere è neccessario inserire il punteggio "
                        "ottenuto dai seguenti arcieri:")
                 << QString();
        reminder << QStringLiteral("OBBLIGATORIO: Inserire i punteggi di");
        problems << missing;
        reminder << missing;
        canContinue = false;
        problems << QString() << LongSeparator << QString()
                 << QStringLiteral("NON E' POSSIBILE PROCEDERE CON LA STESURA DELLA CLASSIFICA")
                 << QString() << LongSeparator;
        reminder << LongSeparator;
    }

    // an entry of a class or category no longer in the registers would drop out of the ranking
    const QStringList unknown = ranking_order::unknownGroupEntries(m_tr, competition);
    if (!unknown.isEmpty()) {
        problems << QString::fromUtf8(
                        "Le seguenti iscrizioni hanno una classe o una categoria che non è più "
                        "in archivio: correggerle prima della classifica.")
                 << QString() << unknown << QString() << LongSeparator;
        reminder << QStringLiteral("OBBLIGATORIO: correggere classe o categoria di") << unknown
                 << LongSeparator;
        canContinue = false;
    }

    // With nothing to report no question is asked at all.
    if (problems.isEmpty()) return true;
    if (m_prompter.askToContinue(Problems, problems, canContinue)) return true;
    // The second prepend lands above the first, so the reminder reads heading, short separator,
    // then the names.
    reminder.prepend(ShortSeparator);
    reminder.prepend(QStringLiteral("Prima di continuare verificare i seguenti arcieri"));
    m_prompter.remind(reminder);
    return false;
}

namespace {

// An empty stored position matches no position, so an entry ranked for the first time gets
// written.
bool samePosition(const QVariant& stored, qint64 position) {
    return !db::isNullValue(stored) && stored.toLongLong() == position;
}

// Writes position into column of every ranked row (rows as rankGroups takes them, the position
// stored now in column storedAt) and clears it in every other entry of the competition; a row
// whose stored position is already right is not written, so that a ranking prepared again on
// unchanged scores writes no entry at all. Then store(row, position) for the caller's own facts.
void storePositions(db::Transaction& tr, qint64 competition, const QString& column,
                    const QVector<db::Row>& rows, int scoreCount, int storedAt,
                    const std::function<void(const db::Row&, qint64)>& store = {}) {
    // The column name is pasted into the text because a parameter can stand for a value but not
    // for a column. The statement is built once and executed again for each row that changed: with
    // 1, 2, 3 stored and 1, 2, 2 worked out, it runs for the third row alone.
    db::Query setPosition(tr,
                          QStringLiteral("UPDATE ISCRITTI SET %1=:P WHERE IS_ID=:I").arg(column));
    // Holds the id of every ranked row, including those whose position needed no write; without
    // them the clearing below would wipe positions that are right.
    QSet<qint64> ranked;
    ranking_order::rankGroups(rows, scoreCount, [&](const db::Row& r, qint64 position) {
        ranked.insert(r[0].toLongLong());
        if (!samePosition(r[storedAt], position)) {
            setPosition.setParam(QStringLiteral("P"), position);
            setPosition.setParam(QStringLiteral("I"), r[0]);
            setPosition.exec();
        }
        // Called even when the position was already right, because the caller's own facts may have
        // changed though the position did not.
        if (store) store(r, position);
    });
    // who had a position and is no longer ranked (absent now, unconfirmed, moved elsewhere)
    db::Query placed(tr, QStringLiteral("SELECT IS_ID FROM ISCRITTI WHERE IS_IDGARA=:G AND %1 IS "
                                        "NOT NULL")
                             .arg(column));
    // This reading follows the updates in the same transaction, so it also returns the entries
    // just placed; the ranked set is what keeps them from being cleared.
    placed.setParam(QStringLiteral("G"), competition);
    placed.open();
    const QVector<db::Row> before = placed.fetchAll();
    db::Query clear(tr, QStringLiteral("UPDATE ISCRITTI SET %1=NULL WHERE IS_ID=:I").arg(column));
    for (const db::Row& r : before) {
        if (ranked.contains(r[0].toLongLong())) continue;
        clear.setParam(QStringLiteral("I"), r[0]);
        clear.exec();
    }
}

}  // namespace

// The steps depend on their order: arrows are levelled before the rows are read, positions and
// last categories are written from those rows, the prepared mark is set, and one commit closes it
// all. Called without the check, it ranks empty scores as 0.
void Ranking::ComputeRanking(qint64 competition) {
    try {
        const bool arrows = readSwitches(competition).arrows;
        if (!arrows) {
            // the same arrows count for everybody never decides an order
            db::Query noArrows(m_tr, QStringLiteral("UPDATE ISCRITTI SET IS_BERSAGLI=-1 WHERE "
                                                    "IS_IDGARA=:G AND IS_BERSAGLI IS DISTINCT "
                                                    "FROM -1"));
            // IS DISTINCT FROM also holds for NULL, so empty counts become -1 as well, which a
            // plain <> would skip. Entries already at -1 are left unwritten.
            noArrows.setParam(QStringLiteral("G"), competition);
            noArrows.exec();
        }
        // every class and category group in one reading, each group in ranking order, with what
        // is stored now of the position and of the archer's last category
        const QStringList scores = ranking_order::scoreColumns(arrows);
        db::Query ranked(m_tr,
                         QStringLiteral("SELECT I.IS_ID, I.IS_TESSERA, I.IS_CATEG, "
                                        "I.IS_CLASSE, %1, I.IS_CLASSIF, A.AR_TESSERA, "
                                        "A.AR_LASTCAT FROM %2 LEFT JOIN ARCIERI A ON "
                                        "A.AR_TESSERA=I.IS_TESSERA WHERE I.IS_IDGARA=:G AND "
                                        "%3 ORDER BY %4")
                             .arg(scores.join(QStringLiteral(", ")), ranking_order::rankedTables(),
                                  ranking_order::rankedEntrants(), ranking_order::orderBy(arrows)));
        ranked.setParam(QStringLiteral("G"), competition);
        ranked.open();
        const QVector<db::Row> rows = ranked.fetchAll();
        // Four columns come before the scores. With three scores IS_CLASSIF is at 7, AR_TESSERA at
        // 8 and AR_LASTCAT at 9; with arrows each moves up by one.
        const int storedAt = 4 + static_cast<int>(scores.size());

        // the category of the archer's last ranking goes with the ranking: committed with it,
        // undone with it, and no archer left locked until the program closes
        db::Query setLastCategory(m_tr, QStringLiteral("UPDATE ARCIERI SET AR_LASTCAT=:C WHERE "
                                                       "AR_TESSERA=:T"));
        storePositions(
            m_tr, competition, QStringLiteral("IS_CLASSIF"), rows, static_cast<int>(scores.size()),
            storedAt, [&](const db::Row& r, qint64) {
                // The left join leaves AR_TESSERA empty when the archer is gone. Such an entry
                // keeps its position, but there is no archer row to update.
                const bool inRegister = !db::isNullValue(r[storedAt + 1]);
                const QVariant& last = r[storedAt + 2];
                if (!inRegister || (!db::isNullValue(last) && last.toString() == r[2].toString()))
                    return;
                setLastCategory.setParam(QStringLiteral("C"), r[2]);
                setLastCategory.setParam(QStringLiteral("T"), r[1]);
                setLastCategory.exec();
            });
        // after the ranking's own writes (the arrows above), which change nothing it ranks
        markRankingPrepared(m_tr, competition);
        m_tr.commitRetaining();
    } catch (...) {
        // The rollback comes before the message, so the writes are already undone while the user
        // reads it.
        m_tr.rollbackRetaining();
        m_prompter.show(QStringLiteral("Si sono verificati errori durante l'elaborazione"), kPlain,
                        ui::Icon::None);
        throw;
    }
    // Shown after the try block, so trouble in showing it cannot lead to the rollback or to the
    // failure message.
    m_prompter.show(QStringLiteral("Classifica generata con successo!"), kPlain, ui::Icon::None);
}

// which must be 1 or 2: the column choice takes anything but 1 as the second ranking, while which
// - 1 indexes an array of two names.
void Ranking::ComputeSpecialRanking(qint64 competition, int which) {
    const QString score = which == 1 ? QStringLiteral("IS_SPEC_1") : QStringLiteral("IS_SPEC_2");
    const QString place =
        which == 1 ? QStringLiteral("IS_CLASSIF_1") : QStringLiteral("IS_CLASSIF_2");
    // Declared outside the try so that the failure message can use it; it is still empty if
    // reading the switches is what failed.
    QString name;
    try {
        name = readSwitches(competition).name[which - 1];
        // absent entrants who were confirmed are ranked here too
        db::Query ranked(
            m_tr, QStringLiteral("SELECT I.IS_ID, I.IS_TESSERA, I.IS_CATEG, I.IS_CLASSE, I.%1, "
                                 "I.%2 FROM %3 WHERE I.IS_IDGARA=:G AND %4 ORDER BY I.IS_CATEG, "
                                 "I.IS_CLASSE, I.%1 DESC")
                      .arg(score, place, ranking_order::rankedTables(),
                           ranking_order::specialRankedEntrants()));
        ranked.setParam(QStringLiteral("G"), competition);
        ranked.open();
        const QVector<db::Row> rows = ranked.fetchAll();
        // an empty special score is no score: the ranking cannot be made
        for (const db::Row& r : rows)
            if (!r[4].isValid())
                throw ds::UserError(QStringLiteral("Manca il punteggio \"%1\" della tessera %2")
                                        .arg(name, r[1].toString()));
        // The rows carry one score, at 4, and the stored position at 5. Special scores 50, 40, 40,
        // 30 give 1, 2, 2, 4. All scores were tested above, before the first write.
        storePositions(m_tr, competition, place, rows, 1, 5);
        // The prepared mark is not touched here, so a special ranking does not make a stale main
        // ranking look current.
        m_tr.commitRetaining();
    } catch (...) {
        m_tr.rollbackRetaining();
        m_prompter.show(QString::fromUtf8("Si sono verificati errori durante l'elaborazione della "
                                          "classifica ") +
                            name,
                        kPlain, ui::Icon::None);
        throw;
    }
    m_prompter.show(
        QStringLiteral("Classifica ") + name + QStringLiteral(" generata con successo!"), kPlain,
        ui::Icon::None);
}

}  // namespace scoring
