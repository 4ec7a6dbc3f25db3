/*
 * Counts a competition's places in the database and works out how many are left. The constructor
 * sets up the statements once, all on the caller's transaction; Refresh gives them the
 * competition's id, runs them one after another and copies the answers into plain values. The
 * per-class statement alone changes between calls, its WHERE line being rewritten each time. No
 * figures are kept here, so a later change shows up only when Refresh is called again.
 */
#include "PlacesSummary.h"

namespace competition {

namespace {

// An empty count or sum (nothing to add up) is shown as 0.
qint64 number(const QVariant& value) {
    // SUM over no rows gives NULL, where COUNT gives 0.
    return db::isNullValue(value) ? 0 : value.toLongLong();
}

}  // namespace

PlacesSummary::PlacesSummary(db::Transaction& transaction)
    : qPosti(transaction, QStringLiteral("select GA_POSTI from GARE WHERE GA_ID=:GA_ID")),
      qNumIscritti(transaction,
                   QStringLiteral("select COUNT(IS_TESSERA) from ISCRITTI WHERE IS_IDGARA=:GA_ID "
                                  "AND IS_INATTESA=0 AND IS_ASSENTE=0")),
      qNumPrenot(transaction, QStringLiteral("select SUM(PR_QTA) from PRENOTAZIONI WHERE "
                                             "PR_GARA=:GA_ID AND PR_INATTESA=0")),
      qNumInAttesa(transaction),
      QClassiCateg(transaction) {
    // UNION ALL needs matching columns, hence the casts; VARCHAR(12) just fits "Prenotazioni". An
    // aggregate without GROUP BY returns one row even when nothing matches, so there are three
    // rows for any competition.
    qNumInAttesa.setSql(
        QStringList{QStringLiteral("select CAST('Iscritti' AS VARCHAR(12)) AS TIPO, "
                                   "CAST(COUNT(IS_TESSERA) AS INTEGER) AS NUM from ISCRITTI "
                                   "WHERE IS_IDGARA=:GA_ID AND IS_INATTESA=1"),
                    QStringLiteral("union ALL"),
                    QStringLiteral("select CAST('Assenti' AS VARCHAR(12)) AS TIPO, "
                                   "CAST(COUNT(IS_TESSERA) AS INTEGER) AS NUM from ISCRITTI "
                                   "WHERE IS_IDGARA=:GA_ID AND IS_ASSENTE=1"),
                    QStringLiteral("union ALL"),
                    QStringLiteral("select CAST('Prenotazioni' AS VARCHAR(12)) as TIPO, "
                                   "CAST(SUM(PR_QTA) AS INTEGER) AS NUM from PRENOTAZIONI "
                                   "WHERE PR_GARA=:GA_ID AND PR_INATTESA=1")});
    // Refresh replaces the WHERE by its position, 1 counting from 0, so a line added above it
    // would shift the target.
    QClassiCateg.setSql(
        QStringList{QStringLiteral("SELECT IS_CLASSE,IS_CATEG,COUNT(IS_TESSERA) FROM ISCRITTI"),
                    QStringLiteral("WHERE IS_IDGARA=:GA_ID"),  // replaced at each refresh
                    QStringLiteral("GROUP BY IS_CLASSE, IS_CATEG"),
                    QStringLiteral("ORDER BY IS_CLASSE, IS_CATEG")});
}

PlacesFigures PlacesSummary::Refresh(qint64 competition, bool includeWaiting) {
    const QString id = QStringLiteral("GA_ID");
    PlacesFigures f;

    qPosti.setParam(id, competition);
    f.available = number(qPosti.scalar());
    qNumIscritti.setParam(id, competition);
    f.entrants = number(qNumIscritti.scalar());
    qNumPrenot.setParam(id, competition);
    f.reserved = number(qNumPrenot.scalar());
    // Not clamped: 100 places, 30 reserved and 75 entrants give -5.
    f.remaining = f.available - f.reserved - f.entrants;

    qNumInAttesa.setParam(id, competition);
    for (qNumInAttesa.open(); !qNumInAttesa.eof(); qNumInAttesa.next())
        f.waiting.append(
            {qNumInAttesa.value(0).toString().trimmed(), number(qNumInAttesa.value(1))});
    qNumInAttesa.close();

    // Both variants keep :GA_ID, so the setParam below serves either. A null IS_INATTESA fails
    // "<>1" too, and is counted only with the waiting ones.
    QClassiCateg.setLine(1, includeWaiting
                                ? QStringLiteral("WHERE IS_IDGARA=:GA_ID")
                                : QStringLiteral("WHERE IS_IDGARA=:GA_ID AND IS_INATTESA<>1"));
    QClassiCateg.setParam(id, competition);
    for (QClassiCateg.open(); !QClassiCateg.eof(); QClassiCateg.next())
        f.perClass.append({QClassiCateg.value(0).toString(), QClassiCateg.value(1).toString(),
                           number(QClassiCateg.value(2))});
    QClassiCateg.close();
    return f;
}

}  // namespace competition
