/*
 * Keeps the ranking of one competition in memory and reads it again only when a poll finds that
 * something it depends on has changed. refresh opens one transaction, compares the version row
 * with the last one and, on a difference, hands the switches found in that row to readStandings.
 * That step splits entrants into complete and incomplete, groups both by class and category, sums
 * the companies from the complete ones and replaces the members at the end. companyGroup and
 * paginate then shape the results for the screen without touching the database.
 */
#include "scoring/Standings.h"

#include <algorithm>

#include "core/ArcherName.h"
#include "core/Codes.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "scoring/RankingOrder.h"

namespace scoring {

namespace {

// The columns after the ranking's own (IS_ID, IS_TESSERA, IS_CATEG, IS_CLASSE, the scores).
enum Extra {
    // Offsets from the first column after the scores, not absolute positions: with three score
    // columns the base is 7, so Name is r[7] and Points r[11]. The order must match the tail of
    // the select list in readStandings.
    Name,
    Company,
    ClassName,
    CategoryName,
    Points,
    Spots,
    Super,
    Arrows,
    CompanyCode,
    ExtraCount
};

// Scores start at column 4, after the id, card, category and class. Only null counts as missing; a
// typed 0 is a score.
bool allIn(const db::Row& r, int scoreCount) {
    for (int c = 4; c < 4 + scoreCount; ++c)
        if (db::isNullValue(r[c])) return false;
    return true;
}

// Groups store their codes in this form, so the final sort can compare them with plain string
// operators.
QString compared(const QString& code) {
    return codes::significant(code).toString();
}

}  // namespace

Standings::Standings(db::Connection& connection, qint64 competition)
    : m_connection(connection), m_competition(competition) {}

QString Standings::title() const {
    return m_state == RankingState::Current ? QStringLiteral("Classifica")
                                            : QStringLiteral("Classifica provvisoria");
}

bool Standings::refresh() {
    // Read committed: each statement sees every commit made before it, from any PC. The version
    // is read before the standings, so a change committed in between is read now and moves the
    // version again for the next poll: nothing is ever missed, at worst read twice.
    db::Transaction tr(m_connection, db::TxMode::ReadCommitted);
    const StandingsVersion version = readVersion(tr);
    // The flag makes the first call read the standings whatever the version holds.
    if (m_hasVersion && version == m_version) {
        tr.commit();
        return false;
    }
    // A null arrows switch counts as off. Both switches come from the version row, so the
    // standings are built with the same values that are remembered for the next comparison.
    readStandings(tr, !db::isNullValue(version.arrows) && version.arrows.toLongLong() != 0,
                  CompanyRanking::bestOf(version.companyBest));
    tr.commit();
    // Remembered only after the reading and the commit succeed: if either throws, the old version
    // stays and the next poll tries again.
    m_version = version;
    m_hasVersion = true;
    ++m_readings;
    return true;
}

// Aggregates without a group by give exactly one row even with no entrants, so the values are read
// without an eof test. Marks 5 and 9 give sum 14 and latest 9; if the 5 becomes 7, latest is still
// 9 but the sum moves to 16.
StandingsVersion Standings::readVersion(db::Transaction& tr) {
    // one row per entrant: a card has one archer, a code one company
    db::Query q(tr,
                QStringLiteral("select count(*), sum(i.IS_MODIF), max(i.IS_MODIF), "
                               "count(a.AR_TESSERA), sum(a.AR_CAMBIATO), "
                               "count(co.CO_SIGLA), sum(co.CO_CAMBIATO), "
                               "(select c.CF_CANCELLATO from CLASSIFICHE c where c.CF_GARA = :G), "
                               "(select c.CF_PREPARATA from CLASSIFICHE c where c.CF_GARA = :G), "
                               "(select g.GA_USAFRECCE from GARE g where g.GA_ID = :G), "
                               "(select g.GA_MIGLIORI_COMP from GARE g where g.GA_ID = :G) "
                               "from ISCRITTI i left join ARCIERI a on a.AR_TESSERA = i.IS_TESSERA "
                               "left join COMPAGNIE co on co.CO_SIGLA = a.AR_COMPAGNIA "
                               "where i.IS_IDGARA = :G"));
    q.setParam(QStringLiteral("G"), m_competition);
    q.open();
    // Filled by position: the select list and the fields of StandingsVersion must keep the same
    // order.
    return {q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5),
            q.value(6), q.value(7), q.value(8), q.value(9), q.value(10)};
}

void Standings::readStandings(db::Transaction& tr, bool arrows, int companyBest) {
    db::Query race(tr, QStringLiteral("select GA_DESCRI, GA_DATA from GARE where GA_ID = :G"));
    race.setParam(QStringLiteral("G"), m_competition);
    race.open();
    // A competition whose row is gone gives an empty description and a null date instead of an
    // error.
    const QString description = race.eof() ? QString() : race.value(0).toString();
    const QDate date = race.eof() ? QDate() : race.value(1).toDate();

    const QStringList scores = ranking_order::scoreColumns(arrows);
    const int scoreCount = static_cast<int>(scores.size());
    // The first four columns, then the scores, then those of Extra: allIn and the row builders
    // count on this layout. Points, spots, super-spots and arrows are selected again at the end
    // because the score columns before them vary with the arrows switch. A blank company name
    // falls back to the code.
    db::Query q(tr, QStringLiteral("SELECT I.IS_ID, I.IS_TESSERA, I.IS_CATEG, I.IS_CLASSE, %1, "
                                   "%2, COALESCE(NULLIF(TRIM(CO.CO_DESCRI), ''), A.AR_COMPAGNIA), "
                                   "L.CL_CLASSE, C.CA_CLASS, I.IS_PUNTI, I.IS_SPOT, I.IS_SUPER, "
                                   "I.IS_BERSAGLI, A.AR_COMPAGNIA FROM %3 LEFT JOIN ARCIERI A ON "
                                   "A.AR_TESSERA=I.IS_TESSERA LEFT JOIN COMPAGNIE CO ON "
                                   "CO.CO_SIGLA=A.AR_COMPAGNIA WHERE I.IS_IDGARA=:G AND %4 "
                                   "ORDER BY %5")
                        .arg(scores.join(QStringLiteral(", ")),
                             archer_name::sql(QStringLiteral("A")), ranking_order::rankedTables(),
                             ranking_order::rankedEntrants(), ranking_order::orderBy(arrows)));
    q.setParam(QStringLiteral("G"), m_competition);
    q.open();
    const QVector<db::Row> rows = q.fetchAll();

    // Only the complete results are ranked; the others follow in their group without a position.
    QVector<db::Row> complete, missing;
    // Both lists keep the order of the query, so the complete rows reach rankGroups already
    // sorted.
    for (const db::Row& r : rows) (allIn(r, scoreCount) ? complete : missing) << r;

    QVector<StandingsGroup> groups;
    auto groupOf = [&groups](const db::Row& r, int base) -> StandingsGroup& {
        // Searched from the back, as rows of one group tend to follow each other and the last
        // group made is the likeliest match. The reference returned is good only until another
        // group is appended, so callers use it at once.
        for (auto g = groups.rbegin(); g != groups.rend(); ++g)
            if (codes::sameCode(g->category, r[2].toString()) &&
                codes::sameCode(g->klass, r[3].toString()))
                return *g;
        StandingsGroup g;
        g.category = compared(r[2].toString());
        g.klass = compared(r[3].toString());
        g.heading = r[base + ClassName].toString() + QStringLiteral(" - ") +
                    r[base + CategoryName].toString();
        groups << g;
        return groups.last();
    };
    auto rowOf = [](const db::Row& r, int base, qint64 position) {
        StandingsRow row;
        row.position = position;
        row.card = r[1].toLongLong();
        row.name = r[base + Name].toString();
        row.company = r[base + Company].toString();
        // Kept as variants so that a score not typed yet stays null instead of turning into 0.
        row.points = r[base + Points];
        row.spots = r[base + Spots];
        row.super = r[base + Super];
        row.arrows = r[base + Arrows];
        return row;
    };
    const int base = 4 + scoreCount;
    // the companies sum the scores of those the screen ranks, as the printout sums the ranking's
    QVector<CompanyEntry> ranked;
    // Each ranked row goes both to its group and to the company entries, so the two rankings rest
    // on the same archers.
    ranking_order::rankGroups(complete, scoreCount, [&](const db::Row& r, qint64 position) {
        groupOf(r, base).rows << rowOf(r, base, position);
        ranked << CompanyEntry{r[base + CompanyCode].toString(),
                               r[base + Company].toString(),
                               r[1].toLongLong(),
                               r[base + Name].toString(),
                               r[base + Points].toLongLong(),
                               r[base + Spots].toLongLong(),
                               r[base + Super].toLongLong()};
    });
    QVector<CompanyStanding> companies = CompanyRanking::rank(ranked, companyBest);
    // Equal names are ordered by card number, which keeps their order steady from one reading to
    // the next.
    std::stable_sort(missing.begin(), missing.end(), [base](const db::Row& a, const db::Row& b) {
        const QString x = a[base + Name].toString(), y = b[base + Name].toString();
        return x != y ? x < y : a[1].toLongLong() < b[1].toLongLong();
    });
    // Runs after the ranked rows are in, so these land below them. A group where nobody is
    // complete is first created here, which is why the groups are sorted only afterwards.
    for (const db::Row& r : missing) groupOf(r, base).rows << rowOf(r, base, 0);

    // in the printed ranking's order: by class, then by category
    std::stable_sort(groups.begin(), groups.end(),
                     [](const StandingsGroup& a, const StandingsGroup& b) {
                         return a.klass != b.klass ? a.klass < b.klass : a.category < b.category;
                     });
    const RankingState state = rankingState(tr, m_competition);
    // all at once, after the last statement: a failure half way leaves what was shown
    m_groups = groups;
    m_companies = companies;
    m_companyBest = companyBest;
    m_arrows = arrows;
    m_state = state;
    m_description = description;
    m_date = date;
}

// The group has no class or category codes, and its rows keep card 0 and null arrows, as a company
// has neither.
StandingsGroup Standings::companyGroup() const {
    StandingsGroup group;
    group.heading =
        m_companyBest == 1
            ? QStringLiteral("Classifica per compagnie — il miglior punteggio")
            : QStringLiteral("Classifica per compagnie — somma dei migliori %1 punteggi")
                  .arg(m_companyBest);
    for (const CompanyStanding& c : m_companies) {
        StandingsRow row;
        row.position = c.position;
        row.name = c.name;
        // a company short of archers says so beside its sums
        if (!c.complete)
            row.company = QStringLiteral("solo %1 su %2").arg(c.counted.size()).arg(m_companyBest);
        row.points = c.points;
        row.spots = c.spots;
        row.super = c.super;
        group.rows << row;
    }
    return group;
}

// With 4 lines a page, a group of 5 rows fills one page with its heading and 3 rows, then takes a
// repeated heading and 2 rows on the next. One line is left there, too few for another group's
// heading and first row, so that group opens a third page.
QVector<StandingsPage> Standings::paginate(const QVector<StandingsGroup>& groups,
                                           int linesPerPage) {
    // A page of one line would be filled by its heading, and the row added after it would step
    // past the equality test below, letting the page grow without end.
    const int size = std::max(2, linesPerPage);
    QVector<StandingsPage> pages;
    StandingsPage page;
    auto turn = [&] {
        // Empty pages are dropped, so turning twice is harmless and no groups give no pages.
        if (!page.isEmpty()) pages << page;
        page.clear();
    };
    for (int g = 0; g < groups.size(); ++g) {
        const QVector<StandingsRow>& rows = groups[g].rows;
        // a heading alone at the foot of a page says nothing
        if (size - page.size() < (rows.isEmpty() ? 1 : 2)) turn();
        page << StandingsLine{g, -1, false};
        for (int r = 0; r < rows.size(); ++r) {
            if (page.size() == size) {
                turn();
                page << StandingsLine{g, -1, true};
            }
            page << StandingsLine{g, r, false};
        }
    }
    // The last page is still pending when the loop ends.
    turn();
    return pages;
}

}  // namespace scoring
