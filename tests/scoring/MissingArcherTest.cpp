/*
 * Checks that an entrant whose archer is no longer in the register still takes part in lists,
 * ranking and printouts, under his card and a placeholder name. The fixture stores three entries
 * but only two archers, so card -1 has nobody behind it. The tests then follow him through the
 * score list and the butts page, through a ranking first refused and then made, and through the
 * datasets behind five printouts.
 */
#include <QSet>

#include "reports/Reports.h"
#include "scoring/ButtAssignment.h"
#include "scoring/ButtList.h"
#include "scoring/Ranking.h"
#include "scoring/ScoreEntry.h"
#include "scoring/ScoringFixture.h"

namespace {

const QString kMissing = QStringLiteral("(arciere non in archivio)");

// An archer can be deleted from the register while entered (by hand, or by an update that
// deletes the archers a sheet no longer lists, provisional cards included). His entry stays:
// card -1 here, on butt 1 with two archers the register holds.
class MissingArcherTest : public ScoringFixture {
  protected:
    // Card -1 is entered but deliberately not added to the archers, which gives the same state as
    // a deletion after entry.
    void SetUp() override {
        addCompetition(1, 2, 6, 2);
        addArchers({{1002, "07AR", 1, "ROSSI"}, {1003, "08BO", 0, "VERDI"}});
        addEntries({{-1, "SEM", "AS", 0, 0, 1, {}, 1, 0},
                    {1002, "SEM", "AS", 0, 0, 1, {}, 1, 2},
                    {1003, "SEM", "AS", 0, 0, 1, {}, 1, 0}});
    }
    // card -> archer's name as a list shows it
    static QMap<qint64, QString> names(const ds::Dataset& rows, const QString& nameField) {
        // The map sorts by card, so the comparisons do not depend on the order of the list. A card
        // listed twice would be folded into one, hence the separate count of rows in the butts
        // test.
        QMap<qint64, QString> out;
        for (int r = 0; r < rows.recordCount(); ++r)
            out.insert(rows.valueAt(r, rows.field(QStringLiteral("IS_TESSERA"))).toLongLong(),
                       rows.valueAt(r, rows.field(nameField)).toString());
        return out;
    }
};

TEST_F(MissingArcherTest, TheScoreListAndTheButtsPageShowHimUnderHisCard) {
    scoring::ScoreEntry entry(trGara, user);
    entry.open(1, 1);
    EXPECT_EQ(names(entry.tbPiazzola, QStringLiteral("ARCIERE")),
              (QMap<qint64, QString>{{-1, kMissing},
                                     {1002, QStringLiteral("ROSSI Nome")},
                                     {1003, QStringLiteral("VERDI Nome")}}));

    scoring::ButtList butts(data, trGara);
    butts.open(1, 6, 2);
    // The entrant list shows the current butt, so butt 1 has to be selected before its names are
    // read.
    ASSERT_TRUE(butts.qPiazzole.locate(QStringLiteral("IS_PIAZZOLA"), 1));
    EXPECT_EQ(names(butts.qIscrInPiazz, QStringLiteral("ARCIERE")).value(-1), kMissing);
    EXPECT_EQ(butts.qIscrInPiazz.recordCount(), 3);
}

TEST_F(MissingArcherTest, TheRankingChecksAndRanksHimByHisOwnScores) {
    // Only the two archers in the register get scores; card -1 stays without, which must block the
    // ranking.
    setScores(1002, {90, 5, 1});
    setScores(1003, {70, 2, 0});
    scoring::Ranking ranking(trGara, user);
    // his missing scores stop the ranking like anybody else's: he is not ranked first on nothing
    using scoring::Ranking;
    user.expectLines(
        {QString::fromUtf8("Prima di procedere è neccessario inserire il punteggio "
                           "ottenuto dai seguenti arcieri:"),
         QString(), QStringLiteral("-1 ") + kMissing, QString(), Ranking::LongSeparator, QString(),
         QStringLiteral("NON E' POSSIBILE PROCEDERE CON LA STESURA DELLA CLASSIFICA"), QString(),
         Ranking::LongSeparator},
        false, false);
    user.expectReminderWith(QStringLiteral("-1 ") + kMissing);
    EXPECT_FALSE(ranking.PrepareRanking(1));
    // The maximum over entries that hold no position is null, so an invalid value proves that the
    // refused ranking wrote nothing.
    EXPECT_FALSE(stored(QStringLiteral("select max(IS_CLASSIF) from ISCRITTI")).isValid());

    // With 80 points he falls between 90 and 70. All three share class and category, so they form
    // one group and he must come second.
    setScores(-1, {80, 4, 0});
    user.expectShow(QStringLiteral("Classifica generata con successo!"),
                    QStringLiteral("Trivola by QVN"));
    ASSERT_TRUE(ranking.PrepareRanking(1));
    // The inner query sorts by position first, so that the joined text comes out in ranking order.
    EXPECT_EQ(stored(QStringLiteral("select list(IS_TESSERA || ':' || IS_CLASSIF, ' ') from "
                                    "(select IS_TESSERA, IS_CLASSIF from ISCRITTI order by "
                                    "IS_CLASSIF)")),
              QStringLiteral("1002:1 -1:2 1003:3"));
}

TEST_F(MissingArcherTest, EveryPrintoutListsHimWithThePlaceholderName) {
    setScores(-1, {80, 4, 0});
    // Positions are written directly, since this test is about the names on paper and not about
    // how the ranking is made.
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_CLASSIF = 1"));
    reports::Reports reports(data, QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports"));
    // Each printout names the dataset that holds its rows, as the butt reports, the ranking and
    // the company list use different ones.
    const struct {
        const char* name;
        reports::ReportJob job;
        QString dataset;
    } printouts[] = {
        {"ranking", reports.rankingJob(1, -1), QStringLiteral("Classifica")},
        {"butt list", reports.buttReportJob(1, 1), QStringLiteral("frdsPiazzole")},
        {"entrants by name", reports.buttReportJob(1, 2), QStringLiteral("frdsPiazzole")},
        {"envelopes", reports.buttReportJob(1, 3), QStringLiteral("frdsPiazzole")},
        {"entrants by company", reports.entrantsByCompanyJob(1), QStringLiteral("frdsIscrPerComp")},
    };
    for (const auto& p : printouts) {
        SCOPED_TRACE(p.name);
        // The rows are read only after the job's data has been opened.
        p.job.data->open();
        const report::Dataset* rows = p.job.data->dataset(p.dataset);
        ASSERT_NE(rows, nullptr);
        QMap<qint64, QString> surnames;
        for (int r = 0; r < rows->rowCount(); ++r)
            surnames.insert(
                rows->row(r)[size_t(rows->fieldIndex(QStringLiteral("IS_TESSERA")))].toLongLong(),
                rows->row(r)[size_t(rows->fieldIndex(QStringLiteral("AR_COGNOME")))].toString());
        // Sorted by card, so -1 comes first. All three must be there: an entrant dropped for want
        // of an archer would shorten this list.
        EXPECT_EQ(surnames.keys(), (QList<qint64>{-1, 1002, 1003}));
        EXPECT_EQ(surnames.value(-1), kMissing);
        EXPECT_EQ(surnames.value(1002), QStringLiteral("ROSSI"));
    }
}

}  // namespace
