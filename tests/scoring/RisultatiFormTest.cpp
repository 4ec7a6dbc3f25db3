#include <QFontMetrics>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <algorithm>

#include "platform/db/Connection.h"
#include "scoring/Ranking.h"
#include "scoring/RisultatiForm.h"
#include "scoring/ScoringFixture.h"
#include "scoring/Standings.h"
#include "shell/GaraForm.h"

namespace {

using scoring::Standings;
using scoring::StandingsGroup;
using scoring::StandingsPage;

const QString kPlain = QStringLiteral("Trivola by QVN");
const QString kDone = QStringLiteral("Classifica generata con successo!");
const QString kProvisional = QStringLiteral("Classifica provvisoria");

// card -> position shown (0: listed without one), over every group
QMap<qint64, qint64> shownPositions(const Standings& s) {
    QMap<qint64, qint64> out;
    for (const StandingsGroup& g : s.groups())
        for (const scoring::StandingsRow& r : g.rows) out.insert(r.card, r.position);
    return out;
}

// "heading: card card …" per group, in the order shown
QStringList shownGroups(const Standings& s) {
    QStringList out;
    for (const StandingsGroup& g : s.groups()) {
        QStringList cards;
        for (const scoring::StandingsRow& r : g.rows)
            cards << (r.position > 0 ? QStringLiteral("%1.%2").arg(r.position).arg(r.card)
                                     : QStringLiteral("-.%1").arg(r.card));
        out << g.heading + QStringLiteral(": ") + cards.join(u' ');
    }
    return out;
}

class ResultsScreenTest : public ScoringFixture {
  protected:
    Standings standings{data.dbTrivola, 1};
};

// The live positions are those "Prepara classifica" stores, for every way results can tie.
TEST_F(ResultsScreenTest, LivePositionsAreThoseThePreparedRankingStores) {
    struct Case {
        const char* name;
        int arrows;
        std::vector<Scores> scores;  // of cards 1, 2, …
        QList<qint64> expected;
    } cases[] = {
        {"ties on every score", 0, {{100, 10, 5}, {100, 10, 5}, {90, 12, 8}}, {1, 1, 3}},
        {"one, two, two, four",
         0,
         {{90, 1, 1}, {100, 10, 5}, {80, 0, 0}, {90, 1, 1}},
         {2, 1, 4, 2}},
        {"spots decide", 0, {{100, 9, 9}, {100, 10, 0}, {100, 8, 9}}, {2, 1, 3}},
        {"super-spots decide", 0, {{100, 10, 4}, {100, 10, 5}, {90, 12, 8}}, {2, 1, 3}},
        {"arrows decide when used",
         1,
         {{100, 10, 5, 20}, {100, 10, 5, 22}, {100, 10, 5, 22}},
         {3, 1, 1}},
        // shown before "Prepara classifica" has overwritten the arrows of such a competition
        {"arrows ignored when not used",
         0,
         {{100, 10, 5, 20}, {100, 10, 5, 22}, {99, 0, 0, 0}},
         {1, 1, 3}},
        {"zero is a score", 0, {{0, 0, 0}, {1, 0, 0}}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompetitionDay day;
        day.addCompetition(1, 4, 6, 3, c.arrows);
        std::vector<Archer> archers;
        std::vector<Entry> entries;
        for (qint64 card = 1; card <= qint64(c.scores.size()); ++card) {
            archers.push_back({card, "A"});
            entries.push_back({card});
        }
        day.addArchers(archers);
        day.addEntries(entries);
        for (qint64 card = 1; card <= qint64(c.scores.size()); ++card)
            day.setScores(card, c.scores[card - 1]);
        Standings live(day.data.dbTrivola, 1);
        ASSERT_TRUE(live.refresh());
        EXPECT_EQ(live.title(), kProvisional);
        QList<qint64> shown;
        for (qint64 card = 1; card <= qint64(c.scores.size()); ++card)
            shown << shownPositions(live).value(card, -1);
        EXPECT_EQ(shown, c.expected);

        day.user.expectShow(kDone, kPlain);
        ASSERT_TRUE(scoring::Ranking(day.trGara, day.user).PrepareRanking(1));
        QList<qint64> stored;
        for (qint64 card = 1; card <= qint64(c.scores.size()); ++card)
            stored << day.stored(QStringLiteral("select IS_CLASSIF from ISCRITTI where "
                                                "IS_TESSERA = :T"),
                                 {card})
                          .toLongLong();
        EXPECT_EQ(stored, c.expected);
        ASSERT_TRUE(live.refresh());
        EXPECT_EQ(live.title(), QStringLiteral("Classifica"));
        EXPECT_EQ(shownPositions(live).values(), QList<qint64>(stored.begin(), stored.end()));
    }
}

TEST_F(ResultsScreenTest, GroupsGoByClassAndCategoryWithEntrantsWithoutScoresLast) {
    addCompetition(1, 4, 6, 3);
    addCompetition(2, 4, 6, 3);
    addArchers({{1, "A", 0, "ROSSI"},
                {2, "B", 0, "BIANCHI"},
                {3, "C", 0, "VERDI"},
                {4, "D", 0, "NERI"},
                {5, "E", 0, "GIALLI"},
                {6, "F", 0, "BLU"},
                {7, "G", 0, "ZETA"},
                {8, "H", 0, "ALFA"},
                {9, "I", 0, "BETA"},
                {10, "L", 0, "GAMMA"}});
    addEntries({{1, "SEM", "AS"},
                {2, "SEF", "AS"},
                {3, "SEM", "LB"},
                {4, "SEM", "AS", 1},        // waiting
                {5, "SEM", "AS", 0, 1},     // absent
                {6, "SEM", "AS", 0, 0, 0},  // not confirmed
                {7, "SEM", "AS"},           // no scores yet
                {8, "SEM", "AS"},           // only the points typed
                {9, "SEM", "AS "},          // an older database's padded code: the same group
                {10, "SEM", "XX"},          // a category that does not exist
                {1, "SEF", "LB", 0, 0, 1, {}, -1, 0, 2}});
    for (qint64 card : {1, 2, 3, 4, 5, 6, 10}) setScores(card, {100 - card, 1, 1});
    setScores(8, {200, {}, {}});
    setScores(9, {98, 1, 1});
    setScores(1, {50, 1, 1}, 2);
    ASSERT_TRUE(standings.refresh());
    EXPECT_EQ(shownGroups(standings),
              (QStringList{QStringLiteral("Seniores Femminile - Arco Storico: 1.2"),
                           QStringLiteral("Seniores Maschile - Arco Storico: 1.1 2.9 -.8 -.7"),
                           QStringLiteral("Seniores Maschile - Longbow: 1.3")}));
    const scoring::StandingsRow& rossi = standings.groups()[1].rows[0];
    EXPECT_EQ(rossi.name, QStringLiteral("ROSSI Nome"));
    EXPECT_EQ(rossi.points, 99);
    const scoring::StandingsRow& alfa = standings.groups()[1].rows[2];
    EXPECT_EQ(alfa.points, 200);  // what is typed shows, without a position
    EXPECT_FALSE(alfa.spots.isValid());
    EXPECT_EQ(standings.description(), QStringLiteral("Gara"));
}

std::vector<StandingsGroup> groupsOf(std::initializer_list<int> sizes) {
    std::vector<StandingsGroup> groups;
    for (int size : sizes) {
        StandingsGroup g;
        g.rows.resize(size);
        groups.push_back(g);
    }
    return groups;
}

// "A a0 a1 | A+ a2": A the first group's heading, A+ repeated, a0 its first row; | a new page
QString describe(const QVector<StandingsPage>& pages) {
    QStringList out;
    for (const StandingsPage& page : pages) {
        QStringList lines;
        for (const scoring::StandingsLine& l : page) {
            const QChar letter(u'A' + l.group);
            lines << (l.row < 0 ? QString(letter) + (l.continued ? QStringLiteral("+") : QString())
                                : QString(letter.toLower()) + QString::number(l.row));
        }
        out << lines.join(u' ');
    }
    return out.join(QStringLiteral(" | "));
}

TEST(ResultsScreenPages, GroupsShareAPageAndALongOneGoesOnUnderItsHeading) {
    struct Case {
        const char* name;
        std::initializer_list<int> sizes;
        int lines;
        const char* expected;
    } cases[] = {
        {"small groups share a page", {2, 1}, 6, "A a0 a1 B b0"},
        {"a page exactly full", {3}, 4, "A a0 a1 a2"},
        {"a long group goes on under its heading", {5}, 4, "A a0 a1 a2 | A+ a3 a4"},
        {"longer than two pages", {7}, 3, "A a0 a1 | A+ a2 a3 | A+ a4 a5 | A+ a6"},
        {"no heading alone at the foot", {2, 2}, 4, "A a0 a1 | B b0 b1"},
        {"a heading and one row still start there", {1, 3}, 4, "A a0 B b0 | B+ b1 b2"},
        {"a group ending with the page", {3, 1}, 4, "A a0 a1 a2 | B b0"},
        {"too small a page is taken as two lines", {2}, 0, "A a0 | A+ a1"},
        {"nobody", {}, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<StandingsGroup> groups = groupsOf(c.sizes);
        EXPECT_EQ(describe(Standings::paginate(
                      QVector<StandingsGroup>(groups.begin(), groups.end()), c.lines)),
                  QString::fromLatin1(c.expected));
    }
}

// Another PC saves scores: a second connection to the same database, as through a server.
TEST_F(ResultsScreenTest, WhatAnotherConnectionCommitsShowsAfterAPollAndNothingElseIsRead) {
    addCompetition(1, 4, 6, 3);
    addArchers({{1, "A"}, {2, "B"}, {3, "C"}});
    addEntries({{1}, {2}, {3}});
    for (qint64 card : {1, 2, 3}) setScores(card, {10 * card, 1, 1});
    db::Connection otherPc;
    otherPc.setDatabase(database.path());
    auto saveOn = [](db::Transaction& tr, qint64 card, int points) {
        db::Query q(tr, QStringLiteral("update ISCRITTI set IS_PUNTI = :P where IS_TESSERA = :T"));
        q.setParam(QStringLiteral("P"), points);
        q.setParam(QStringLiteral("T"), card);
        q.exec();
    };

    ASSERT_TRUE(standings.refresh());
    EXPECT_EQ(standings.readings(), 1);
    EXPECT_EQ(shownPositions(standings), (QMap<qint64, qint64>{{1, 3}, {2, 2}, {3, 1}}));
    EXPECT_FALSE(standings.refresh());
    EXPECT_EQ(standings.readings(), 1);

    // not yet committed: not seen, not read
    db::Transaction late(otherPc, db::TxMode::ReadCommitted);
    saveOn(late, 1, 100);
    EXPECT_FALSE(standings.refresh());
    EXPECT_EQ(standings.readings(), 1);

    // a later save committed first, then the earlier one: its mark is below the latest, and it
    // still shows
    {
        db::Transaction quick(otherPc, db::TxMode::ReadCommitted);
        saveOn(quick, 2, 50);
        quick.commit();
    }
    EXPECT_TRUE(standings.refresh());
    EXPECT_EQ(shownPositions(standings), (QMap<qint64, qint64>{{1, 3}, {2, 1}, {3, 2}}));
    late.commit();
    EXPECT_TRUE(standings.refresh());
    EXPECT_EQ(shownPositions(standings), (QMap<qint64, qint64>{{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(standings.readings(), 3);

    // an entrant deleted over there leaves the screen
    execSql(otherPc, QStringLiteral("delete from ISCRITTI where IS_TESSERA = 2"));
    EXPECT_TRUE(standings.refresh());
    EXPECT_EQ(shownPositions(standings), (QMap<qint64, qint64>{{1, 1}, {3, 2}}));
    EXPECT_FALSE(standings.refresh());
    EXPECT_EQ(standings.readings(), 4);
}

// A name or a company corrected in the registers (here on another PC) shows at the next poll,
// with no score saved; a change of nothing the screen shows reads nothing.
TEST_F(ResultsScreenTest, ACorrectedNameOrCompanyShowsAtTheNextPoll) {
    addCompetition(1, 4, 6, 3);
    for (const char* company : {"'C1', 'Arcieri del Lago'", "'C2', 'Compagnia Due'"})
        execSql(data.dbTrivola,
                QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values (%1)")
                    .arg(QString::fromLatin1(company)));
    addArchers({{1, "C1"}, {2, "C2"}});
    addEntries({{1}, {2}});
    db::Connection otherPc;
    otherPc.setDatabase(database.path());
    ASSERT_TRUE(standings.refresh());

    struct Case {
        const char* name;
        const char* sql;
        const char* archer1;
        const char* company1;
    };
    const Case cases[] = {
        {"surname", "update ARCIERI set AR_COGNOME = 'ROSSI' where AR_TESSERA = 1",
         "ROSSI Nome", "Arcieri del Lago"},
        {"first name", "update ARCIERI set AR_NOME = 'Anna' where AR_TESSERA = 1", "ROSSI Anna",
         "Arcieri del Lago"},
        {"company's name", "update COMPAGNIE set CO_DESCRI = 'Arcieri del Monte' where "
         "CO_SIGLA = 'C1'", "ROSSI Anna", "Arcieri del Monte"},
        {"archer's company", "update ARCIERI set AR_COMPAGNIA = 'C2' where AR_TESSERA = 1",
         "ROSSI Anna", "Compagnia Due"},
        {"archer deleted", "delete from ARCIERI where AR_TESSERA = 1",
         "(arciere non in archivio)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int readings = standings.readings();
        execSql(otherPc, QString::fromUtf8(c.sql));
        EXPECT_TRUE(standings.refresh());
        EXPECT_EQ(standings.readings(), readings + 1);
        const auto& rows = standings.groups().value(0).rows;
        const auto one = std::find_if(rows.begin(), rows.end(),
                                      [](const scoring::StandingsRow& r) { return r.card == 1; });
        ASSERT_NE(one, rows.end());
        EXPECT_EQ(one->name, QString::fromUtf8(c.archer1));
        EXPECT_EQ(one->company, QString::fromUtf8(c.company1));
    }

    // what the screen does not show: no reading
    const int readings = standings.readings();
    execSql(otherPc, QStringLiteral("update ARCIERI set AR_CS = 1 where AR_TESSERA = 2"));
    execSql(otherPc, QStringLiteral("update COMPAGNIE set CO_CITTA = 'Lucca' where CO_SIGLA = 'C2'"));
    EXPECT_FALSE(standings.refresh());
    EXPECT_EQ(standings.readings(), readings);
}

TEST_F(ResultsScreenTest, TheTitleSaysWhetherThePreparedRankingIsShown) {
    addCompetition(1, 4, 6, 3);
    addArchers({{1, "A"}, {2, "B"}});
    addEntries({{1}, {2}});
    for (qint64 card : {1, 2}) setScores(card, {10 * card, 1, 1});
    ASSERT_TRUE(standings.refresh());
    EXPECT_EQ(standings.title(), kProvisional);  // never prepared

    user.expectShow(kDone, kPlain);
    ASSERT_TRUE(scoring::Ranking(trGara, user).PrepareRanking(1));
    ASSERT_TRUE(standings.refresh());
    EXPECT_EQ(standings.title(), QStringLiteral("Classifica"));

    setScores(1, {30, 1, 1});  // a score corrected afterwards
    ASSERT_TRUE(standings.refresh());
    EXPECT_EQ(standings.title(), kProvisional);
    EXPECT_EQ(shownPositions(standings), (QMap<qint64, qint64>{{1, 1}, {2, 2}}));
}

class ResultsScreenWindowTest : public ScoringFixture {
  protected:
    ResultsScreenWindowTest() {
        addCompetition(1, 2, 4, 2);
        std::vector<Archer> archers;
        std::vector<Entry> entries;
        for (qint64 card = 1; card <= 40; ++card) {
            archers.push_back({card, "A"});
            entries.push_back({card, card % 2 ? QStringLiteral("SEM") : QStringLiteral("SEF")});
        }
        addArchers(archers);
        addEntries(entries);
        for (qint64 card = 1; card <= 40; ++card) setScores(card, {card, 0, 0});
    }
    QTemporaryDir programDir;
};

TEST_F(ResultsScreenWindowTest, OpensFromTheButtsPageFullScreenAndEscapeClosesIt) {
    TGaraForm form(data, 1, nullptr, &user, &random,
                   programDir.filePath(QStringLiteral("GaraForm.ini")));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.PageControl1->setCurrentIndex(TGaraForm::Piazzole);
    ButtsPage* page = form.butts;
    EXPECT_EQ(page->btnRisultati->text(), QStringLiteral("Schermo risultati"));
    page->btnRisultati->click();
    QPointer<TRisultatiForm> screen = page->resultsScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(screen->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(screen->lblTitolo->text(), kProvisional);
    EXPECT_EQ(screen->lblGara->text(), QStringLiteral("Gara"));
    EXPECT_TRUE(screen->lblAggiornato->text().startsWith(QStringLiteral("Aggiornato alle ")));
    EXPECT_TRUE(screen->tmPoll->isActive());
    EXPECT_TRUE(screen->tmPagina->isActive());

    // while it is open the desk's button closes it, and then opens a new one
    EXPECT_EQ(page->btnRisultati->text(), QStringLiteral("Chiudi schermo risultati"));
    page->btnRisultati->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen);
    EXPECT_EQ(page->btnRisultati->text(), QStringLiteral("Schermo risultati"));
    page->btnRisultati->click();
    screen = page->resultsScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(page->btnRisultati->text(), QStringLiteral("Chiudi schermo risultati"));

    // Escape on the screen closes it too, and the button says so
    QTest::keyClick(screen.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen);
    EXPECT_EQ(page->btnRisultati->text(), QStringLiteral("Schermo risultati"));
}

TEST_F(ResultsScreenWindowTest, PagesTurnRoundAndASavedScoreShowsAfterAPoll) {
    TRisultatiForm screen(data, 1);
    screen.setAttribute(Qt::WA_DeleteOnClose, false);
    screen.resize(1280, 720);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    const int pages = screen.pageCount();
    ASSERT_GE(pages, 2);  // 40 archers in two groups on a 720-line screen
    for (const StandingsPage& p : screen.pages()) EXPECT_LE(p.size(), screen.linesPerPage());
    EXPECT_EQ(screen.lblPagina->text(), QStringLiteral("Pagina 1 di %1").arg(pages));
    screen.nextPage();
    EXPECT_EQ(screen.currentPage(), 1);
    EXPECT_EQ(screen.lblPagina->text(), QStringLiteral("Pagina 2 di %1").arg(pages));
    for (int i = 1; i < pages; ++i) screen.nextPage();
    EXPECT_EQ(screen.currentPage(), 0);

    // a score saved on this PC's competition window: the first of its group after the poll,
    // and the page shown stays where it is
    screen.nextPage();
    const int readings = screen.standings().readings();
    screen.poll();
    EXPECT_EQ(screen.standings().readings(), readings);
    setScores(2, {500, 0, 0});
    screen.poll();
    EXPECT_EQ(screen.standings().readings(), readings + 1);
    EXPECT_EQ(screen.currentPage(), 1);
    EXPECT_EQ(screen.standings().groups()[0].rows[0].card, 2);  // SEF comes before SEM
}

// A wide screen shows two columns of groups: twice the lines on a page, so half the pages, and
// each column with the room for a name that a single column would give at that type.
TEST_F(ResultsScreenWindowTest, AWideScreenShowsTwoColumnsOfGroups) {
    struct Case {
        const char* name;
        QSize size;
        int columns;
    };
    const Case cases[] = {
        {"1920x1080", {1920, 1080}, 2},
        {"2560x1440", {2560, 1440}, 2},
        {"1280x1024", {1280, 1024}, 1},  // not wide: one column in large type
        {"1280x720", {1280, 720}, 1},    // two would make the type too small
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRisultatiForm::Layout fit = TRisultatiForm::layoutFor(c.size);
        EXPECT_EQ(fit.columns, c.columns);
        if (fit.columns == 2) EXPECT_GE(fit.unit, TRisultatiForm::SmallestTwoColumnType);
    }

    TRisultatiForm screen(data, 1);
    screen.setAttribute(Qt::WA_DeleteOnClose, false);
    screen.tmPagina->stop();
    screen.resize(1920, 1080);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSERT_EQ(screen.columns(), 2);
    const int columnPages = static_cast<int>(screen.pages().size());
    EXPECT_EQ(screen.pageCount(), (columnPages + 1) / 2);
    for (const StandingsPage& p : screen.pages()) EXPECT_LE(p.size(), screen.linesPerPage());
    // the 40 archers and their two headings fill the first column and go on in the second
    ASSERT_GE(columnPages, 2);
    EXPECT_EQ(screen.pages()[1].first().continued, true);
    EXPECT_EQ(screen.lblPagina->text(), QStringLiteral("Pagina 1 di %1").arg(screen.pageCount()));
    // a name of 24 capitals fits its column whole
    QFont type = screen.font();
    type.setPixelSize(TRisultatiForm::layoutFor(screen.size()).unit);
    EXPECT_GE(screen.nameWidth(),
              QFontMetrics(type).horizontalAdvance(QStringLiteral("MONTEMAGGIORI GUENDALINA")));
}

// The database out of reach (a server gone): a line on the screen, no message box, and the
// screen comes back by itself once it can read again.
TEST_F(ResultsScreenWindowTest, ALostDatabaseIsSaidOnTheScreenAndTriedAgain) {
    TRisultatiForm screen(data, 1);
    screen.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(screen.lblProblema->text().isEmpty());
    EXPECT_EQ(screen.standings().readings(), 1);

    screen.connection().close();
    screen.connection().setDatabase(programDir.filePath(QStringLiteral("altrove.fdb")));
    screen.poll();
    EXPECT_EQ(screen.lblProblema->text(), TRisultatiForm::lostConnectionText());
    screen.poll();
    EXPECT_EQ(screen.lblProblema->text(), TRisultatiForm::lostConnectionText());
    EXPECT_EQ(screen.standings().readings(), 1);

    // back, with a score saved meanwhile
    setScores(2, {500, 0, 0});
    screen.connection().setDatabase(database.path());
    screen.poll();
    EXPECT_TRUE(screen.lblProblema->text().isEmpty());
    EXPECT_EQ(screen.standings().readings(), 2);
    EXPECT_EQ(screen.standings().groups()[0].rows[0].card, 2);
}

}  // namespace

namespace {

// The companies sum the scores the screen ranks: an archer whose scores are not all in counts for
// none yet. A change of how many scores are summed shows at the next poll.
TEST_F(ResultsScreenTest, TheCompanyRankingSumsTheRankedScoresAndFollowsItsSetting) {
    addCompetition(1, 2, 4, 2);
    addArchers({{1, "AAA"}, {2, "AAA"}, {3, "BBB"}, {4, "BBB"}, {5, "BBB"}, {6, {}}});
    addEntries({{1}, {2}, {3}, {4}, {5}, {6}});
    setScores(1, {300, 5, 1});
    setScores(2, {290, 4, 1});
    setScores(3, {200, 1, 0});
    setScores(4, {200, 1, 0});
    setScores(5, {400, QVariant(), 0});  // the spots not typed yet
    setScores(6, {999, 9, 9});           // no company
    ASSERT_TRUE(standings.refresh());
    const auto lines = [&] {
        QStringList out;
        const StandingsGroup g = standings.companyGroup();
        out << g.heading;
        for (const scoring::StandingsRow& r : g.rows)
            out << QStringLiteral("%1 %2 %3/%4/%5 %6")
                       .arg(r.position)
                       .arg(r.name)
                       .arg(r.points.toLongLong())
                       .arg(r.spots.toLongLong())
                       .arg(r.super.toLongLong())
                       .arg(r.company)
                       .trimmed();
        return out;
    };
    EXPECT_EQ(lines(), (QStringList{
                           QString::fromUtf8("Classifica per compagnie — somma dei migliori 3 "
                                             "punteggi"),
                           QStringLiteral("1 AAA 590/9/2 solo 2 su 3"),
                           QStringLiteral("2 BBB 400/2/0 solo 2 su 3"),
                       }));

    execSql(data.dbTrivola, QStringLiteral("update GARE set GA_MIGLIORI_COMP = 1"));
    ASSERT_TRUE(standings.refresh());
    EXPECT_EQ(lines(), (QStringList{
                           QString::fromUtf8("Classifica per compagnie — il miglior punteggio"),
                           QStringLiteral("1 AAA 300/5/1"),
                           QStringLiteral("2 BBB 200/1/0"),
                       }));
}

// The company ranking is the screen's last page, on a page of its own.
TEST_F(ResultsScreenWindowTest, TheLastPageShowsTheCompanyRanking) {
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        TRisultatiForm screen(data, 1);
        screen.setAttribute(Qt::WA_DeleteOnClose, false);
        screen.tmPagina->stop();
        screen.resize(size);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        EXPECT_EQ(screen.columns(), size.width() == 1920 ? 2 : 1);
        const QVector<StandingsPage>& pages = screen.pages();
        ASSERT_FALSE(pages.isEmpty());
        const int companies = static_cast<int>(screen.groups().size()) - 1;
        EXPECT_TRUE(screen.groups()[companies].heading.startsWith(
            QStringLiteral("Classifica per compagnie")));
        ASSERT_EQ(screen.groups()[companies].rows.size(), 1);
        EXPECT_EQ(screen.groups()[companies].rows[0].points.toLongLong(), 40 + 39 + 38);
        // the last screen page's columns hold the company ranking and nothing else
        const int first = (screen.pageCount() - 1) * screen.columns();
        ASSERT_LT(first, pages.size());
        for (int i = first; i < pages.size(); ++i)
            for (const scoring::StandingsLine& line : pages[i]) EXPECT_EQ(line.group, companies);
        for (int i = 0; i < first; ++i)
            for (const scoring::StandingsLine& line : pages[i]) EXPECT_NE(line.group, companies);
    }
}

}  // namespace
