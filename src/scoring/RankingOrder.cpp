/*
 * Supplies the SQL pieces of the ranking statement and numbers its rows, comparing each row just
 * with the one before, so they must arrive sorted by group and then by score.
 */
#include "scoring/RankingOrder.h"

#include "core/Codes.h"

namespace scoring::ranking_order {

namespace {

qint64 orZero(const QVariant& v) {
    return v.isValid() ? v.toLongLong() : 0;
}

}  // namespace

QString rankedTables() {
    return QStringLiteral(
        "ISCRITTI I JOIN CATEGORIE C ON C.CA_COD=I.IS_CATEG JOIN CLASSI L ON L.CL_COD=I.IS_CLASSE");
}

QString rankedEntrants() {
    return QStringLiteral("I.IS_INATTESA=0 AND I.IS_ASSENTE=0 AND I.IS_CONFERMATO=1");
}

// The order of this list is the order of the tie-breaks, for the ORDER BY and for the comparison
// in rankGroups alike.
QStringList scoreColumns(bool arrows) {
    QStringList columns{QStringLiteral("I.IS_PUNTI"), QStringLiteral("I.IS_SPOT"),
                        QStringLiteral("I.IS_SUPER")};
    if (arrows) columns << QStringLiteral("I.IS_BERSAGLI");
    return columns;
}

QString orderBy(bool arrows) {
    QStringList order{QStringLiteral("I.IS_CATEG"), QStringLiteral("I.IS_CLASSE")};
    for (const QString& score : scoreColumns(arrows)) order << score + QStringLiteral(" DESC");
    return order.join(QStringLiteral(", "));
}

void rankGroups(const QVector<db::Row>& rows, int scoreCount,
                const std::function<void(const db::Row&, qint64 position)>& store) {
    QString category, klass;
    int n = 0;
    qint64 position = 0;
    QVector<qint64> previous;
    for (const db::Row& r : rows) {
        // the statement sorts "RI" and "RI " as one code, and so must the numbering
        if (n == 0 || !codes::sameCode(r[2].toString(), category) ||
            !codes::sameCode(r[3].toString(), klass)) {
            category = r[2].toString();
            klass = r[3].toString();
            // The count restarts with the group, so its first row gets 1 even if its scores equal
            // those of the row before.
            n = 0;
        }
        QVector<qint64> scores;
        for (int c = 4; c < 4 + scoreCount; ++c) scores << orZero(r[c]);
        ++n;
        // On a tie position stands still while n goes on: 50, 40, 40, 30 give 1, 2, 2, 4.
        if (n == 1 || scores != previous) position = n;
        previous = scores;
        store(r, position);
    }
}

}  // namespace scoring::ranking_order
