#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "platform/db/Query.h"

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
