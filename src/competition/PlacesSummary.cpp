/*
 * Counts a competition's places, what is waiting and its entrants per class, and hands them back
 * as plain values. The constructor prepares three statements on the caller's transaction; Refresh
 * then binds the competition's id, reads each result to its end and copies it into a new
 * PlacesFigures. Two of the texts stay fixed, while the one for the class counts gets its
 * condition rewritten at each Refresh.
 */
#include "PlacesSummary.h"

#include "core/Data.h"
#include "core/EntryFacts.h"

namespace competition {

namespace {

// An empty count or sum (nothing to add up) is shown as 0.
qint64 number(const QVariant& value) {
    return db::isNullValue(value) ? 0 : value.toLongLong();
}

}  // namespace

PlacesSummary::PlacesSummary(db::Transaction& transaction)
    : qPlaces(transaction, TData::PlacesCountSql()),
      qNumInAttesa(transaction),
      QClassiCateg(transaction) {
    // Each select is an aggregate without GROUP BY, so it gives exactly one row even when nothing
    // matches. COUNT is then 0 but SUM is null, which number() turns into 0. The casts give the
    // three parts the same column types; "Prenotazioni" fills VARCHAR(12) exactly, so a longer
    // label needs a wider cast in all three.
    qNumInAttesa.setSql(
        QStringList{QStringLiteral("select CAST('Iscritti' AS VARCHAR(12)) AS TIPO, "
                                   "CAST(COUNT(IS_TESSERA) AS INTEGER) AS NUM from ISCRITTI "
                                   "WHERE IS_IDGARA=:GA_ID AND ") +
                        entry::sql::waiting(),
                    QStringLiteral("union ALL"),
                    QStringLiteral("select CAST('Assenti' AS VARCHAR(12)) AS TIPO, "
                                   "CAST(COUNT(IS_TESSERA) AS INTEGER) AS NUM from ISCRITTI "
                                   "WHERE IS_IDGARA=:GA_ID AND ") +
                        entry::sql::absent(),
                    QStringLiteral("union ALL"),
                    QStringLiteral("select CAST('Prenotazioni' AS VARCHAR(12)) as TIPO, "
                                   "CAST(SUM(PR_QTA) AS INTEGER) AS NUM from PRENOTAZIONI "
                                   "WHERE PR_GARA=:GA_ID AND PR_INATTESA=1")});
    // One list entry is one line of the statement, counted from 0: the WHERE has to stay at index
    // 1, where Refresh replaces it.
    QClassiCateg.setSql(
        QStringList{QStringLiteral("SELECT IS_CLASSE,IS_CATEG,COUNT(IS_TESSERA) FROM ISCRITTI"),
                    QStringLiteral("WHERE IS_IDGARA=:GA_ID"),  // replaced at each refresh
                    QStringLiteral("GROUP BY IS_CLASSE, IS_CATEG"),
                    QStringLiteral("ORDER BY IS_CLASSE, IS_CATEG")});
}

PlacesFigures PlacesSummary::Refresh(qint64 competition, bool includeWaiting) {
    const QString id = QStringLiteral("GA_ID");
    PlacesFigures f;

    // the rules' own count; a competition without a number of places shows 0 of them
    const TData::PlacesCount places = TData::ReadPlacesCount(qPlaces, competition);
    f.available = places.places.value_or(0);
    f.entrants = places.admitted;
    f.reserved = places.reserved;
    f.remaining = places.free();

    qNumInAttesa.setParam(id, competition);
    for (qNumInAttesa.open(); !qNumInAttesa.eof(); qNumInAttesa.next())
        f.waiting.append(
            {qNumInAttesa.value(0).toString().trimmed(), number(qNumInAttesa.value(1))});
    qNumInAttesa.close();

    // Written in both cases, because the line still holds the condition of the previous call. Both
    // forms keep :GA_ID, which is bound just below.
    QClassiCateg.setLine(1, includeWaiting ? QStringLiteral("WHERE IS_IDGARA=:GA_ID")
                                           : QStringLiteral("WHERE IS_IDGARA=:GA_ID AND ") +
                                                 entry::sql::notWaiting());
    QClassiCateg.setParam(id, competition);
    for (QClassiCateg.open(); !QClassiCateg.eof(); QClassiCateg.next())
        f.perClass.append({QClassiCateg.value(0).toString(), QClassiCateg.value(1).toString(),
                           number(QClassiCateg.value(2))});
    QClassiCateg.close();
    return f;
}

}  // namespace competition
