/*
 * Checks the printouts from the rows they select to the pages and the PDF they end in. The fixture
 * stores a competition with entrants in different states. The tests open the job methods directly
 * to see which cards they list, run the Print methods on the shipped templates, and finally drive
 * the printouts through the form's buttons with scripted answers. A job's rows can be read only
 * after open(). Building a special ranking job also leaves its name in the shared data, where jobs
 * built later pick it up.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "shell/GaraForm.h"
#include "platform/report/Output.h"
#include "reports/PrintsPage.h"
#include "reports/Reports.h"
#include "scoring/ScoringFixture.h"
#include "support/PdfText.h"

namespace {

const QString Templates = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports");

// One class and category, entrants in every state the printouts tell apart; competition 2
// holds an entry that must never show.
class ReportsTest : public ScoringFixture {
  protected:
    void SetUp() override {
        addCompetition(1, 4, 6, 3, /*arrows*/ 1, /*special1*/ 1);
        addCompetition(2, 4, 6, 3);
        // The doubled apostrophe is SQL's escape, so the stored name is Trofeo dell'Orso. The PDF
        // test looks for that name and for this date written as 17/05/2026.
        execSql(data.dbTrivola, QStringLiteral("update GARE set GA_DESCRI = 'Trofeo dell''Orso', "
                                               "GA_DATA = '2026-05-17' where GA_ID = 1"));
        execSql(data.dbTrivola, QStringLiteral("update IMPOSTAZIONI set IM_COMPAGNIA = "
                                               "'Arcieri della Valle'"));
        std::vector<Archer> archers;
        for (qint64 card = 101; card <= 111; ++card) archers.push_back({card, QStringLiteral("C01")});
        // An apostrophe and accented letters, to be found again in the text of the PDF. Archers
        // given no surname print as ARCIERE and the card in four digits, such as ARCIERE0104.
        archers[0].surname = QStringLiteral("D'Àgostino");
        archers[1].surname = QStringLiteral("Niccolò");
        addArchers(archers);
        // The values run card, class, category, waiting, absent, confirmed, head, butt, role (2
        // captain, 1 marker) and competition. A butt of -1 means none assigned.
        addEntries({
            {101, "SEM", "AS", 0, 0, 1, {}, 1, 2},   // captain of butt 1, first
            {102, "SEM", "AS", 0, 0, 1, {}, 1, 1},   // marker of butt 1, tied first
            {103, "SEM", "AS", 0, 0, 1, {}, 2},      // third
            {104, "SEM", "AS", 0, 0, 1, {}, 2},      // fourth
            {105, "SEM", "AS", 0, 0, 1, {}, 2},      // tied fourth
            {106, "SEM", "AS", 1, 0, 1, {}, -1},     // waiting
            {107, "SEM", "AS", 0, 1, 1, {}, 2},      // absent
            {108, "SEM", "AS", 0, 0, 0, {}, 2},      // unconfirmed
            {109, "SEM", "AS", 0, 0, 1, {}, 2},      // confirmed, not ranked yet
            {110, "SEM", "AS", 0, 0, 1, {}, -1},     // no butt yet
            {111, "SEM", "AS", 0, 0, 1, {}, 1, 0, 2},  // the other competition
        });
        // 109 is missing here so that he has no position, and 107 gets only a special one further
        // down. 108 holds position 2, so in a ranking cut at three only his missing confirmation
        // can keep him out.
        const std::pair<qint64, int> positions[] = {{101, 1}, {102, 1}, {103, 3}, {104, 4},
                                                    {105, 4}, {110, 6}, {111, 1},
                                                    {108, 2}};  // ranked before his presence was withdrawn
        // Points fall as the position number grows: position 1 gives 399 points and 49 special
        // points, position 4 gives 396 and 46. Two values are enough because the position fills
        // all four uses of :P.
        for (const auto& [card, position] : positions)
            execSql(data.dbTrivola,
                    QStringLiteral("update ISCRITTI set IS_CLASSIF = :P, IS_CLASSIF_1 = :P, "
                                   "IS_PUNTI = 400 - :P, IS_SPEC_1 = 50 - :P where IS_TESSERA = :T"),
                    {position, card});
        // Only the special columns are set for the absent 107, who is expected in the special
        // ranking and not in the general one.
        execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_CLASSIF_1 = 2, IS_SPEC_1 = 9 "
                                               "where IS_TESSERA = 107"));
    }

    // The cards of a printout's rows, in order, and the dataset they came from.
    QList<qint64> cards(reports::ReportJob&& job, const QString& dataset) {
        // The rows are there only once the job's data is open. The dataset belongs to the job, so
        // the card numbers are copied out and no pointer leaves this function.
        job.data->open();
        const report::Dataset* rows = job.data->dataset(dataset);
        QList<qint64> out;
        for (int r = 0; r < rows->rowCount(); ++r)
            out << rows->row(r)[size_t(rows->fieldIndex(QStringLiteral("IS_TESSERA")))].toLongLong();
        return out;
    }
    // Drops order and repeats, for checks on who is listed. Where the order counts, the tests
    // compare the lists themselves.
    static QSet<qint64> set(const QList<qint64>& list) { return {list.begin(), list.end()}; }

    // Constructed before SetUp stores anything, so the rows must be read when a job is built or
    // opened, not here.
    reports::Reports reports{data, Templates};
};

}  // namespace

TEST_F(ReportsTest, EachPrintoutListsWhomItShould) {
    const QString ranking = QStringLiteral("Classifica");
    // A limit of -1 means no limit: 109 without a position is listed too. Missing are 106
    // (waiting), 107 (absent), 108 (unconfirmed) and 111 (other competition).
    EXPECT_EQ(set(cards(reports.rankingJob(1, -1), ranking)),
              (QSet<qint64>{101, 102, 103, 104, 105, 109, 110}));
    // The limit is on the position, not on the number of rows: positions 1, 1 and 3 fit under 3,
    // while at 4 both archers tied fourth come in. 109 has no position and drops out of any
    // limited list.
    EXPECT_EQ(set(cards(reports.rankingJob(1, 3), ranking)), (QSet<qint64>{101, 102, 103}));
    EXPECT_EQ(set(cards(reports.rankingJob(1, 4), ranking)), (QSet<qint64>{101, 102, 103, 104, 105}));
    // Zero is a real limit and gives an empty list; it must not be taken for "no limit", and 109
    // must not slip in as position zero.
    EXPECT_TRUE(cards(reports.rankingJob(1, 0), ranking).isEmpty());
    // absent but confirmed entrants are ranked in a special ranking
    EXPECT_EQ(set(cards(reports.specialRankingJob(1, 1), QStringLiteral("ClassificaSpec"))),
              (QSet<qint64>{101, 102, 103, 104, 105, 107, 109, 110}));

    const QString butts = QStringLiteral("frdsPiazzole");
    for (int kind : {1, 3, 4}) {
        SCOPED_TRACE(kind);
        // unassigned first, then butt by butt with the captain, then the marker
        EXPECT_EQ(cards(reports.buttReportJob(1, kind), butts),
                  (QList<qint64>{110, 101, 102, 103, 104, 105, 108, 109}));
    }
    // Kind 2 lists the same people, but its order is left open here. 108 is in although
    // unconfirmed; 106 and 107 are out although one waits without a butt and the other has butt 2.
    EXPECT_EQ(set(cards(reports.buttReportJob(1, 2), butts)),
              (QSet<qint64>{101, 102, 103, 104, 105, 108, 109, 110}));
    EXPECT_EQ(set(cards(reports.entrantsByCompanyJob(1), QStringLiteral("frdsIscrPerComp"))),
              (QSet<qint64>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110}));
    // admitted entrants first within the company
    EXPECT_EQ(cards(reports.entrantsByCompanyJob(1), QStringLiteral("frdsIscrPerComp")).last(), 106);
}

TEST_F(ReportsTest, ClassSummaryCountsAbsentAndOnRequestTheWaitingList) {
    // Ten entrants belong to competition 1. Without the waiting 106 the count is 9, which still
    // includes the absent 107 and the unconfirmed 108.
    for (const auto& [waiting, count] : {std::pair{false, 9}, std::pair{true, 10}}) {
        reports::ReportJob job = reports.classSummaryJob(1, waiting);
        job.data->open();
        const report::Dataset* rows = job.data->dataset(QStringLiteral("frdsRiepilogo"));
        // They share one class and category, so a single row has to hold the whole count.
        ASSERT_EQ(rows->rowCount(), 1);
        EXPECT_EQ(rows->value(QStringLiteral("NUM")).toInt(), count);
    }
}

TEST_F(ReportsTest, TheSpecialRankingNameStaysForLaterPrintouts) {
    // Must be built before the special ranking job below, while the shared name is still empty.
    reports::ReportJob before = reports.rankingJob(1, -1);
    EXPECT_EQ(before.data->variable(QStringLiteral("ClassSpeciale")).toString(), QString());
    // The returned job is dropped on purpose: building it, without opening or printing, is enough
    // to set the name.
    reports.specialRankingJob(1, 1);
    EXPECT_EQ(data.SpecialRankingName, QStringLiteral("Roving"));
    reports::ReportJob after = reports.buttReportJob(1, 1);
    EXPECT_EQ(after.data->variable(QStringLiteral("ClassSpeciale")).toString(), QStringLiteral("Roving"));
    EXPECT_FALSE(after.data->variable(QStringLiteral("Versione")).isNull());
}

TEST_F(ReportsTest, EveryShippedTemplatePrints) {
    // each template against its own data: a name it gets wrong is a fault here, not on the day
    const std::pair<const char*, std::function<report::PreparedReport()>> printouts[] = {
        {"complete ranking", [&] { return reports.PrintRanking(1, -1); }},
        {"awards ranking", [&] { return reports.PrintRanking(1, 3); }},
        {"special ranking", [&] { return reports.PrintSpecialRanking(1, 1); }},
        {"butt list", [&] { return reports.PrintButtReport(1, 1); }},
        {"entrants with butts", [&] { return reports.PrintButtReport(1, 2); }},
        {"envelopes", [&] { return reports.PrintButtReport(1, 3); }},
        {"labels", [&] { return reports.PrintButtReport(1, 4); }},
        {"entrants by company", [&] { return reports.PrintEntrantsByCompany(1); }},
        {"class summary", [&] { return reports.PrintClassSummary(1, true); }},
    };
    // Each printout runs inside the loop, so the trace names the template when one of them fails.
    for (const auto& [name, print] : printouts) {
        SCOPED_TRACE(name);
        const report::PreparedReport printout = print();
        EXPECT_FALSE(printout.pages.empty());
    }
    // one envelope per butt, the unassigned entrants on one of their own
    EXPECT_EQ(reports.PrintButtReport(1, 3).pages.size(), 3u);
    EXPECT_EQ(reports.PrintButtReport(1, 3).pages[0].size, QSizeF(229, 162));
}

TEST_F(ReportsTest, AMissingTemplateIsNamed) {
    // The folder need not exist: the error has to give the full path of the template that was
    // looked for.
    reports::Reports elsewhere(data, QDir::tempPath() + QStringLiteral("/nessuna-cartella"));
    try {
        elsewhere.PrintRanking(1, -1);
        FAIL() << "printed without a template";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Modello di stampa non trovato: ") +
                      QDir::tempPath() + QStringLiteral("/nessuna-cartella/Classifica.rep"));
    }
}

TEST_F(ReportsTest, TheRankingPdfReadsBackWithItsNamesAndPageNumbers) {
    // enough entrants for three pages
    std::vector<Archer> archers;
    std::vector<Entry> entries;
    // A hundred more entrants of the same class and category, so one group runs over several pages
    // and its heading has to be repeated.
    for (qint64 card = 200; card < 300; ++card) {
        archers.push_back({card, QStringLiteral("C02")});
        entries.push_back({card, "SEM", "AS", 0, 0, 1, {}, 3});
    }
    addArchers(archers);
    addEntries(entries);
    const report::PreparedReport printout = reports.PrintRanking(1, -1);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("classifica.pdf"));
    report::writePdf(printout, file);

    const QStringList pages = pdfPages(file);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Arcieri della Valle")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Trofeo dell'Orso")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("17/05/2026")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Frecce")));  // the competition counts arrows
    const QString all = pages.join(QString());
    EXPECT_TRUE(all.contains(QStringLiteral("D'Àgostino Nome"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Niccolò Nome")));
    EXPECT_FALSE(all.contains(QStringLiteral("ARCIERE0106")));  // waiting
    // The total is known only after the last page is laid out, yet page 2 already has to show it.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Pagina 2 di 3")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Seniores Maschile - Arco Storico")));  // again
}

namespace {

// Gathers the text of a printout page by page. The line break between items keeps the end of one
// and the start of the next from forming a match that is not on paper.
QString allText(const report::PreparedReport& printout) {
    QStringList texts;
    for (const report::PreparedPage& page : printout.pages)
        for (const report::PreparedItem& item : page.items) texts << item.text;
    return texts.join(u'\n');
}

}  // namespace

TEST_F(ReportsTest, ThePrintButtonsCheckTheRolesAndOpenTheirPrintout) {
    QTemporaryDir programDir;
    // The settings file goes into a temporary folder, so the form starts without stored settings
    // and leaves none behind.
    TGaraForm form(data, 1, nullptr, &user, &random,
                   programDir.filePath(QStringLiteral("GaraForm.ini")));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.PageControl1->setCurrentIndex(TGaraForm::Stampe);
    PrintsPage* page = form.printing;
    page->setTemplateDir(Templates);
    std::vector<report::PreparedReport> shown;
    // Takes the place of the preview: each finished printout is kept, and the size of the list
    // tells whether a click printed anything.
    page->onPreview = [&](report::PreparedReport&& printout) { shown.push_back(std::move(printout)); };

    // the competition uses its first special ranking only
    EXPECT_TRUE(page->BitBtn26->isVisibleTo(page));
    EXPECT_EQ(page->BitBtn26->text(), QStringLiteral("Stampa classifica Roving"));
    EXPECT_FALSE(page->BitBtn27->isVisibleTo(page));
    EXPECT_EQ(page->UpDown3->value(), 3);
    EXPECT_EQ(page->UpDown3->maximum(), 1000);

    // Butt 1 has captain 101 and one marker, 102, where two are wanted. Butt 2 has neither captain
    // nor marker, so it appears under both headings.
    const QStringList problems{
        QStringLiteral("Le seguenti piazzole non hanno caposquadra:"), QStringLiteral("2"),
        scoring::ButtRoles::Separator,
        QStringLiteral("Le seguenti piazzole hanno un numero eccessivo o insufficiente di marcatori:"),
        QStringLiteral("1"), QStringLiteral("2"), scoring::ButtRoles::Separator};
    // The last argument is the user's answer. With false the printing stops and the same problems
    // come back as a reminder; with true, further down, the printout follows and no reminder is
    // expected.
    user.expectLines(problems + QStringList{QStringLiteral("CONTINUARE?")}, true, false);
    user.expectReminder(problems);
    page->BitBtn8->click();
    EXPECT_TRUE(shown.empty());  // stopped at the check: nothing printed
    user.expectLines(problems + QStringList{QStringLiteral("CONTINUARE?")}, true, true);
    page->BitBtn8->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back().name, QStringLiteral("BusteScore"));
    // One envelope for the unassigned 110, one for butt 1 and one for butt 2. Butts 3 and 4 are
    // empty and get none.
    EXPECT_EQ(shown.back().pages.size(), 3u);

    page->BitBtn10->click();
    EXPECT_TRUE(allText(shown.back()).contains(QStringLiteral("ARCIERE0104")));
    page->BitBtn28->click();  // up to the third position
    EXPECT_EQ(shown.back().name, QStringLiteral("Classifica"));
    EXPECT_TRUE(allText(shown.back()).contains(QStringLiteral("ARCIERE0103")));
    EXPECT_FALSE(allText(shown.back()).contains(QStringLiteral("ARCIERE0104")));

    // The box sits on the reservations page but decides what the summary button here counts: with
    // the waiting 106 the total rises from 9 to 10.
    form.reservations->cbIncludiAttesa->setChecked(true);
    page->BitBtn19->click();
    EXPECT_TRUE(allText(shown.back()).contains(QStringLiteral("Totale iscritti: 10")));
    page->BitBtn26->click();
    EXPECT_TRUE(allText(shown.back()).contains(QStringLiteral("Classifica Roving")));

    const size_t before = shown.size();
    QTemporaryDir empty;
    // An existing folder without templates. The page must catch the error and show it, and hand
    // nothing to the preview.
    page->setTemplateDir(empty.path());
    user.expectShow(QStringLiteral("Si è verificato un errore:\rModello di stampa non trovato: ") +
                        empty.filePath(QStringLiteral("IscrittiPerCompagnia.rep")),
                    QStringLiteral("Errore"));
    page->BitBtn15->click();
    EXPECT_EQ(shown.size(), before);
}
