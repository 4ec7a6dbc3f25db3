/*
 * Builds the SQL fragments that select and sort ranked entries, and numbers the sorted rows. The
 * fragments share the aliases I, C and L set by rankedTables, so they fit together only in a
 * statement that uses those aliases. scoreColumns decides which scores count: orderBy sorts by
 * them, and rankGroups must be given the same number of them, in the same order, or ties would not
 * match the sorting.
 */
#include "scoring/RankingOrder.h"

#include "core/ArcherName.h"
#include "core/Codes.h"
#include "core/EntryFacts.h"

namespace scoring::ranking_order {

namespace {

qint64 orZero(const QVariant& v) {
    return v.isValid() ? v.toLongLong() : 0;
}

}  // namespace

// Inner joins, so an entry whose code is unknown or NULL disappears without an error;
// unknownGroupEntries is there to name such entries beforehand.
QString rankedTables() {
    return QStringLiteral(
        "ISCRITTI I JOIN CATEGORIE C ON C.CA_COD=I.IS_CATEG JOIN CLASSI L ON L.CL_COD=I.IS_CLASSE");
}

QString rankedEntrants() {
    return entry::sql::ranked(QStringLiteral("I"));
}

// The alias gets its dot here: "I" gives I.IS_CLASSE, an empty alias gives IS_CLASSE. A NULL code
// equals nothing, so NOT EXISTS counts it as unknown too.
QString unknownGroup(const QString& alias) {
    const QString p = alias.isEmpty() ? QString() : alias + u'.';
    return QStringLiteral(
               "(NOT EXISTS (SELECT 1 FROM CLASSI WHERE CL_COD=%1IS_CLASSE) OR NOT "
               "EXISTS (SELECT 1 FROM CATEGORIE WHERE CA_COD=%1IS_CATEG))")
        .arg(p);
}

// Reads ISCRITTI without rankedTables, whose joins would drop the very entries wanted. The archer
// comes by a left join, so an entry without one is still listed.
QStringList unknownGroupEntries(db::Transaction& tr, qint64 competition, bool special) {
    db::Query q(tr,
                QStringLiteral("SELECT I.IS_TESSERA, %1, I.IS_CLASSE, I.IS_CATEG, "
                               "(SELECT COUNT(*) FROM CLASSI WHERE CL_COD=I.IS_CLASSE), "
                               "(SELECT COUNT(*) FROM CATEGORIE WHERE CA_COD=I.IS_CATEG) "
                               "FROM ISCRITTI I LEFT JOIN ARCIERI A ON A.AR_TESSERA=I.IS_TESSERA "
                               "WHERE I.IS_IDGARA=:G AND %2 AND %3 ORDER BY I.IS_TESSERA")
                    .arg(archer_name::sql(QStringLiteral("A")),
                             special ? specialRankedEntrants() : rankedEntrants(),
                         unknownGroup(QStringLiteral("I"))));
    q.setParam(QStringLiteral("G"), competition);
    QStringList lines;
    for (q.open(); !q.eof(); q.next()) {
        QStringList what;
        // The two counts tell which code is missing. With both at 0 the line ends: classe "X" e
        // categoria "Y" non in archivio.
        if (q.value(4).toLongLong() == 0)
            what << QStringLiteral("classe \"%1\"").arg(q.value(2).toString().trimmed());
        if (q.value(5).toLongLong() == 0)
            what << QStringLiteral("categoria \"%1\"").arg(q.value(3).toString().trimmed());
        lines << QStringLiteral("%1 %2: %3 non in archivio")
                     .arg(q.value(0).toString(), q.value(1).toString(),
                          what.join(QStringLiteral(" e ")));
    }
    q.close();
    return lines;
}

// The wording assumes at least one entry, so callers test for an empty list first.
QString unknownGroupRefusal(const QStringList& entries) {
    return QString::fromUtf8(
               "Queste iscrizioni hanno una classe o una categoria che non è più in "
               "archivio e resterebbero fuori dalla classifica:\r") +
           entries.join(u'\r') +
           QString::fromUtf8(
               "\rCorreggere la classe o la categoria delle iscrizioni (o "
               "aggiungerla in Archivi) e riprovare.");
}

QString specialRankedEntrants() {
    return entry::sql::notWaiting(QStringLiteral("I")) + QStringLiteral(" AND ") +
           entry::sql::confirmed(QStringLiteral("I"));
}

// The :GA_ID parameter stays in the text for the caller to bind. more follows the entrants
// condition with no space between, so it must bring its own leading space, or be empty. groupCodes
// must hold exactly two columns, or those after it shift.
QString rankedListing(const QString& groupCodes, const QString& more, const QString& order) {
    return QStringLiteral(
               "SELECT I.IS_TESSERA, I.IS_PUNTI, I.IS_SPOT, I.IS_SUPER, I.IS_BERSAGLI, "
               "I.IS_CLASSIF, %1, %2, AR_NOME, AR_COMPAGNIA, C.CA_CLASS, L.CL_CLASSE FROM %3 "
               "LEFT JOIN ARCIERI ON AR_TESSERA=I.IS_TESSERA WHERE I.IS_IDGARA=:GA_ID AND %4%5 "
               "ORDER BY %6")
        .arg(groupCodes, archer_name::surnameSql(), rankedTables(), rankedEntrants(), more, order);
}

// The order is the order of importance: a later score decides only between entries equal in all
// the earlier ones.
QStringList scoreColumns(bool arrows) {
    QStringList columns{QStringLiteral("I.IS_PUNTI"), QStringLiteral("I.IS_SPOT"),
                        QStringLiteral("I.IS_SUPER")};
    if (arrows) columns << QStringLiteral("I.IS_BERSAGLI");
    return columns;
}

// Category and class come first because rankGroups needs each group in one unbroken run. Without
// arrows the list is I.IS_CATEG, I.IS_CLASSE, I.IS_PUNTI DESC, I.IS_SPOT DESC, I.IS_SUPER DESC.
QString orderBy(bool arrows) {
    QStringList order{QStringLiteral("I.IS_CATEG"), QStringLiteral("I.IS_CLASSE")};
    for (const QString& score : scoreColumns(arrows)) order << score + QStringLiteral(" DESC");
    return order.join(QStringLiteral(", "));
}

// One pass that compares each row with the one before it, so unsorted rows would give wrong
// positions: a group that came back later would start again from 1. store is called once per row,
// in the order of the rows.
void rankGroups(const QVector<db::Row>& rows, int scoreCount,
                const std::function<void(const db::Row&, qint64 position)>& store) {
    QString category, klass;
    // The row number within the group; 0 means that no row of the group has been counted yet.
    int n = 0;
    qint64 position = 0;
    QVector<qint64> previous;
    for (const db::Row& r : rows) {
        // the statement sorts "RI" and "RI " as one code, and so must the numbering
        if (n == 0 || !codes::sameCode(r[2].toString(), category) ||
            !codes::sameCode(r[3].toString(), klass)) {
            category = r[2].toString();
            klass = r[3].toString();
            n = 0;
        }
        QVector<qint64> scores;
        for (int c = 4; c < 4 + scoreCount; ++c) scores << orZero(r[c]);
        ++n;
        // Points 300, 280, 280, 250 make n run 1, 2, 3, 4 and position 1, 2, 2, 4. The test on n
        // comes first so that a group's first row gets 1 even when its scores equal the last ones
        // of the previous group.
        if (n == 1 || scores != previous) position = n;
        previous = scores;
        store(r, position);
    }
}

}  // namespace scoring::ranking_order
