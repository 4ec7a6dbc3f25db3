#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

// How the ranking orders a class and category group, in one place: "Prepara classifica" stores
// the positions it gives, the results screen shows them live. Only confirmed, present entrants
// not on the waiting list, of a class and a category that exist, are ranked; they go by points,
// spots, super-spots and, when the competition counts them, arrows, best first.
namespace scoring::ranking_order {

// The statement's tables: ISCRITTI as I with its category (C) and class (L); an entry of an
// unknown class or category is left out.
QString rankedTables();
// The condition on I of who is ranked.
QString rankedEntrants();
// Who the special rankings rank: the confirmed entrants not waiting, absent ones too.
QString specialRankedEntrants();
// The condition on an entry (columns of ISCRITTI under alias, or unqualified when alias is empty)
// whose class or category the registers no longer hold: such an entry would drop out of every
// ranking, printout and export, so each of them refuses to go on while one is ranked.
QString unknownGroup(const QString& alias = {});
// The ranked entrants of competition with an unknown class or category, one line each: "1234
// ROSSI MARIO: classe "XYZ" non in archivio". Empty when there is none.
// special: among those the special rankings rank.
QStringList unknownGroupEntries(db::Transaction& tr, qint64 competition, bool special = false);
// What a ranking, its printout or its export says when it refuses for them (lines joined by \r).
QString unknownGroupRefusal(const QStringList& entries);

// The ranked entrants of competition :GA_ID as the printed ranking and the federation's export
// list them, 13 columns: IS_TESSERA, IS_PUNTI, IS_SPOT, IS_SUPER, IS_BERSAGLI, IS_CLASSIF, then
// groupCodes (the class and category, as the caller wants them spelt), AR_COGNOME, AR_NOME,
// AR_COMPAGNIA, CA_CLASS, CL_CLASSE. more: further conditions on I (" AND ..."); order: the
// ORDER BY list.
QString rankedListing(const QString& groupCodes, const QString& more, const QString& order);

// The scores compared, best first, as columns of I.
QStringList scoreColumns(bool arrows);
// The ORDER BY list: group after group, each in ranking order.
QString orderBy(bool arrows);

// Gives every row its position within its class and category, the rows coming group after group
// in ranking order: equal scores (empty ones read as 0) share a position and the next different
// result takes its row number (1, 2, 2, 4). Columns: IS_ID, IS_TESSERA, IS_CATEG, IS_CLASSE, then
// the scoreCount scores compared; any further columns are the caller's.
void rankGroups(const QVector<db::Row>& rows, int scoreCount,
                const std::function<void(const db::Row&, qint64 position)>& store);

}  // namespace scoring::ranking_order
