/*
 * Keeps two linked lists: one row per butt with its head count, and the entrants of the butt the
 * first list stands on. Facts that would cost a query per cell, which butts have scores and how
 * many followers each head has, are read beforehand into m_scored and m_linked; the calculated
 * column and the colour methods then look them up there. open() sets the competition and the
 * limits that refresh() and the colours go on using. Both read the side facts before the entrants
 * and open the entrants last, once the butt list has its row.
 */
#include "ButtList.h"

#include "core/ArcherName.h"
#include "core/Codes.h"
#include "core/Data.h"
#include "core/EntryFacts.h"
#include "platform/db/Query.h"
#include "platform/ui/Colors.h"

namespace scoring {

namespace {

// A null cell comes out as 0, so a null IS_CONFERMATO is coloured like an unconfirmed entry.
qint64 valueOf(const ds::Dataset& d, int row, const char* field) {
    return d.valueAt(row, d.field(QLatin1String(field))).toLongLong();
}

}  // namespace

ButtList::ButtList(TData& data, db::Transaction& trGara)
    : qPiazzole(trGara), qIscrInPiazz(trGara), m_data(data), m_tr(trGara) {
    // The filter works before the grouping, so a butt whose entries all fail it has no row at all.
    // Null butts are left out, but -1 is an ordinary value here and sorts ahead of butt 1.
    qPiazzole.setSelectSql(QStringList{
        QStringLiteral("select IS_IDGARA,IS_PIAZZOLA, COUNT(IS_TESSERA) AS PRESENTI from ISCRITTI "
                       "WHERE IS_IDGARA=:GA_ID AND (NOT IS_PIAZZOLA IS NULL) AND ") +
            entry::sql::admitted(),
        QStringLiteral("GROUP BY IS_IDGARA,IS_PIAZZOLA"), QStringLiteral("ORDER BY IS_PIAZZOLA")});
    // There is no admitted() filter here, so this list can hold more rows than PRESENTI counts.
    // The left join keeps an entrant without a row in ARCIERI, and COALESCE gives him AR_CS 0.
    qIscrInPiazz.setSelectSql(QStringList{
        QStringLiteral("select IS_TESSERA, IS_CAPOSQ, %1 AS "
                       "ARCIERE,AR_COMPAGNIA, IS_CONFERMATO,IS_CLASSE, IS_CATEG, IS_AGGREGATO, "
                       "COALESCE(AR_CS, 0) AS AR_CS, IS_ASSENTE, IS_INATTESA from ISCRITTI LEFT "
                       "JOIN ARCIERI ON AR_TESSERA= IS_TESSERA")
            .arg(archer_name::sql()),
        QStringLiteral("WHERE IS_PIAZZOLA=:IS_PIAZZOLA AND IS_IDGARA=:IS_IDGARA"),
        QStringLiteral("ORDER BY IS_CAPOSQ DESC, IS_ASSENTE ,IS_INATTESA , IS_TESSERA")});
    // Only GA_ID is set by hand, on the butts. The entrants' two parameters bear the names of the
    // butt list's columns, so a rename in one query has to be made in the other.
    qIscrInPiazz.setMaster(&qPiazzole);
    // A follower shows his head's card, so IS_AGGREGATO 1234 gives "A-1234". Otherwise a head with
    // 2 followers shows "2", and an archer who is neither stays blank.
    qIscrInPiazz.addCalculatedField(QStringLiteral("C_AGGREGAZIONE"), [this](const ds::Dataset& d) {
        const QVariant head = d.field(QStringLiteral("IS_AGGREGATO")).value();
        if (!db::isNullValue(head)) return QVariant(QStringLiteral("A-") + head.toString());
        const int linked = m_linked.value(d.field(QStringLiteral("IS_TESSERA")).asInteger());
        return linked > 0 ? QVariant(QString::number(linked)) : QVariant();
    });
}

void ButtList::open(qint64 competition, qint64 numMax, qint64 numMin) {
    m_competition = competition;
    m_numMax = numMax;
    m_numMin = numMin;
    qIscrInPiazz.close();
    qPiazzole.close();
    // Has to come before the entrants are opened, as their calculated column reads m_linked.
    readSideFacts();
    qPiazzole.setParam(QStringLiteral("GA_ID"), competition);
    qPiazzole.open();
    qIscrInPiazz.open();
}

void ButtList::close() {
    qIscrInPiazz.close();
    qPiazzole.close();
}

void ButtList::refresh() {
    if (!qPiazzole.isActive()) return;
    // The keys are remembered, not the row numbers, because rows may come, go or shift between the
    // two readings.
    const QVariant butt =
        hasButt() ? qPiazzole.field(QStringLiteral("IS_PIAZZOLA")).value() : QVariant();
    const QVariant entrant = qIscrInPiazz.isActive() && !qIscrInPiazz.isEmpty()
                                 ? qIscrInPiazz.field(QStringLiteral("IS_TESSERA")).value()
                                 : QVariant();
    readSideFacts();
    qIscrInPiazz.close();
    qPiazzole.open();
    // A butt or an archer gone since (emptied, moved by another PC) leaves the list on its first
    // row: nothing is edited here, so staying put is only a courtesy.
    if (butt.isValid()) (void)qPiazzole.locate(QStringLiteral("IS_PIAZZOLA"), butt);
    // Opened only after locate() has put the butt list back on its row, so that the entrants read
    // are those of that butt.
    qIscrInPiazz.open();
    if (entrant.isValid()) (void)qIscrInPiazz.locate(QStringLiteral("IS_TESSERA"), entrant);
}

// The butts' scores and the heads' followers, each in one reading, so that painting a cell never
// asks the database.
void ButtList::readSideFacts() {
    // The loop below only adds, so a butt whose scores were removed would stay in the set without
    // this.
    m_scored.clear();
    db::Query scored(m_tr, entry::sql::scoredButts());
    scored.setParam(QStringLiteral("G"), m_competition);
    for (scored.open(); !scored.eof(); scored.next()) m_scored.insert(scored.value(0).toLongLong());
    m_linked = m_data.PresentFollowerCounts(m_competition, m_tr);
}

bool ButtList::hasButt() const {
    return qPiazzole.isActive() && !qPiazzole.isEmpty() && qPiazzole.recNo() >= 0;
}

// Makes no check of its own: hasButt() has to be true first.
qint64 ButtList::currentButt() const {
    return qPiazzole.field(QStringLiteral("IS_PIAZZOLA")).asInteger();
}

QString ButtList::ButtText(const QVariant& butt) {
    if (db::isNullValue(butt)) return {};
    return butt.toLongLong() == -1 ? QStringLiteral("Non Ass.") : butt.toString();
}

QString ButtList::QualifiedText(const QVariant& qualified) {
    return !db::isNullValue(qualified) && qualified.toLongLong() == 1 ? QStringLiteral("X")
                                                                      : QString();
}

// The later test wins, so scores hide the limit colours in the butt's own column. With limits 4 to
// 6, a count of 7 is Overfull and 3 is Underfull, while 4 and 6 themselves get no colour.
QColor ButtList::ButtColour(int row, bool buttColumn) const {
    const qint64 present = valueOf(qPiazzole, row, "PRESENTI");
    QColor colour;
    if (present > m_numMax) colour = Colors::Overfull;
    if (present < m_numMin) colour = Colors::Underfull;
    if (buttColumn && hasScores(valueOf(qPiazzole, row, "IS_PIAZZOLA"))) colour = Colors::ScoresIn;
    return colour;
}

// The colours are laid over each other, weakest first: role, then what the column tells, then
// absent, then waiting. An unconfirmed captain shows Unconfirmed on his card and Captain in the
// other columns; if he is also waiting, every column shows Waiting. Reordering the tests changes
// which state the organiser sees.
QColor ButtList::EntrantColour(int row, EntrantColumn column) const {
    const ds::Dataset& d = qIscrInPiazz;
    QColor colour;
    const qint64 role = valueOf(d, row, "IS_CAPOSQ");
    if (role == entry::Marker) colour = Colors::Marker;
    if (role == entry::Captain) colour = Colors::Captain;
    const bool absent = valueOf(d, row, "IS_ASSENTE") == 1;
    if (column == EntrantColumn::Card) {
        if (valueOf(d, row, "IS_CONFERMATO") == 0) colour = Colors::Unconfirmed;
        if (absent) colour = Colors::Absent;
    }
    if (column == EntrantColumn::Klass) {
        const QString klass = d.valueAt(row, d.field(QStringLiteral("IS_CLASSE"))).toString();
        if (entry::isCub(klass)) colour = Colors::Cub;
        if (entry::isScout(klass)) colour = Colors::Scout;
    }
    if (absent) colour = Colors::Absent;
    if (valueOf(d, row, "IS_INATTESA") == 1) colour = Colors::Waiting;
    return colour;
}

}  // namespace scoring
