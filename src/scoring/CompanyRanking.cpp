#include "scoring/CompanyRanking.h"

#include <QHash>
#include <algorithm>
#include <tuple>

#include "core/ArcherName.h"
#include "core/Codes.h"
#include "platform/db/ItalianOrder.h"
#include "platform/db/Query.h"
#include "scoring/RankingOrder.h"

namespace scoring {

namespace {

qint64 orZero(const QVariant& v) {
    return db::isNullValue(v) ? 0 : v.toLongLong();
}

// What decides between two companies, best first.
auto key(const CompanyStanding& s) {
    return std::make_tuple(s.complete, s.points, s.spots, s.super);
}

}  // namespace

int CompanyRanking::bestOf(const QVariant& stored) {
    if (db::isNullValue(stored)) return DefaultBest;
    return int(std::clamp<qint64>(stored.toLongLong(), 1, MaxBest));
}

QVector<CompanyStanding> CompanyRanking::rank(const QVector<CompanyEntry>& entries, int best) {
    best = std::clamp(best, 1, MaxBest);
    // each company's archers, compared by code as the database compares codes
    QVector<CompanyStanding> companies;
    QHash<QString, qsizetype> index;
    for (const CompanyEntry& e : entries) {
        const QString code = codes::significant(e.company).toString();
        if (code.trimmed().isEmpty()) continue;
        auto at = index.find(code);
        if (at == index.end()) {
            at = index.insert(code, companies.size());
            CompanyStanding s;
            s.company = code;
            s.name = e.companyName.trimmed().isEmpty() ? code : e.companyName;
            companies << s;
        }
        companies[*at].counted << e;
    }
    for (CompanyStanding& s : companies) {
        // the individual ranking's order picks the best; equal archers by card, for a fixed list
        std::stable_sort(s.counted.begin(), s.counted.end(),
                         [](const CompanyEntry& a, const CompanyEntry& b) {
                             return std::make_tuple(b.points, b.spots, b.super, a.card) <
                                    std::make_tuple(a.points, a.spots, a.super, b.card);
                         });
        s.complete = s.counted.size() >= best;
        if (s.counted.size() > best) s.counted.resize(best);
        for (const CompanyEntry& e : s.counted) {
            s.points += e.points;
            s.spots += e.spots;
            s.super += e.super;
        }
    }
    // equal companies by name, as a reader looks them up
    std::stable_sort(companies.begin(), companies.end(),
                     [](const CompanyStanding& a, const CompanyStanding& b) {
                         if (key(a) != key(b)) return key(a) > key(b);
                         if (const int c = db::italianCompare(a.name, b.name); c != 0) return c < 0;
                         return a.company < b.company;
                     });
    for (qsizetype i = 0; i < companies.size(); ++i)
        companies[i].position =
            i > 0 && key(companies[i]) == key(companies[i - 1]) ? companies[i - 1].position : i + 1;
    return companies;
}

int CompanyRanking::best(db::Transaction& tr, qint64 competition) {
    db::Query q(tr, QStringLiteral("select GA_MIGLIORI_COMP from GARE where GA_ID = :G"));
    q.setParam(QStringLiteral("G"), competition);
    q.open();
    return bestOf(q.eof() ? QVariant() : q.value(0));
}

QVector<CompanyEntry> CompanyRanking::rankedEntries(db::Transaction& tr, qint64 competition) {
    db::Query q(tr, QStringLiteral("SELECT A.AR_COMPAGNIA, COALESCE(NULLIF(TRIM(CO.CO_DESCRI), "
                                   "''), A.AR_COMPAGNIA), I.IS_TESSERA, %1, I.IS_PUNTI, "
                                   "I.IS_SPOT, I.IS_SUPER FROM %2 LEFT JOIN ARCIERI A ON "
                                   "A.AR_TESSERA=I.IS_TESSERA LEFT JOIN COMPAGNIE CO ON "
                                   "CO.CO_SIGLA=A.AR_COMPAGNIA WHERE I.IS_IDGARA=:G AND %3")
                        .arg(archer_name::sql(QStringLiteral("A")), ranking_order::rankedTables(),
                             ranking_order::rankedEntrants()));
    q.setParam(QStringLiteral("G"), competition);
    QVector<CompanyEntry> entries;
    for (q.open(); !q.eof(); q.next())
        entries << CompanyEntry{q.value(0).toString(),   q.value(1).toString(),
                                q.value(2).toLongLong(), q.value(3).toString(),
                                orZero(q.value(4)),      orZero(q.value(5)),
                                orZero(q.value(6))};
    q.close();
    return entries;
}

QVector<CompanyStanding> CompanyRanking::read(db::Transaction& tr, qint64 competition) {
    const int n = best(tr, competition);
    return rank(rankedEntries(tr, competition), n);
}

}  // namespace scoring
