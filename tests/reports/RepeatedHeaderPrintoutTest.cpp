/*
 * Prints competitions whose groups do not fit on one page, writes them to a PDF and searches the
 * text of each page. Every test first stores archers and then their entries, since the reports
 * read the database. The checks are about what a continued page repeats: the butt and envelope
 * number in one report, the class name in the other.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/report/Output.h"
#include "reports/Reports.h"
#include "scoring/ScoringFixture.h"
#include "support/PdfText.h"

namespace {

const QString Templates = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports");

// Printouts whose groups run over more than one page or envelope, read back from the PDF.
class RepeatedHeaderPrintoutTest : public ScoringFixture {
  protected:
    // The entries and the reports below all refer to competition 1, so it has to exist first.
    void SetUp() override { addCompetition(1, 4, 20, 3); }

    // Each call overwrites the same file, so the pages are read back at once, one string for each
    // page.
    QStringList pdf(const report::PreparedReport& printout) {
        const QString file = dir.filePath(QStringLiteral("stampa.pdf"));
        report::writePdf(printout, file);
        return pdfPages(file);
    }

    // Must match the name the fixture gives an archer added without a surname: card 101 becomes
    // "ARCIERE0101 Nome". The fixed four digits keep one name from being found inside another.
    static QString name(qint64 card) {
        return QStringLiteral("ARCIERE%1 Nome").arg(card, 4, 10, QLatin1Char('0'));
    }

    QTemporaryDir dir;
    reports::Reports reports{data, Templates};
};

}  // namespace

TEST_F(RepeatedHeaderPrintoutTest, ACrowdedButtsEnvelopesEachNameTheButtAndCountWithinIt) {
    // 18 archers on butt 1 (thirteen fit on an envelope), 2 on butt 2
    std::vector<Archer> archers;
    std::vector<Entry> entries;
    for (qint64 card = 101; card <= 120; ++card) {
        archers.push_back({card, QStringLiteral("C01")});
        // Cards 101 to 118 go to butt 1 and the last two to butt 2.
        const qint64 butt = card <= 118 ? 1 : 2;
        const int role = card == 101 || card == 119 ? 2 : card == 102 ? 1 : 0;
        entries.push_back({card, "SEM", "AS", 0, 0, 1, {}, butt, role});
    }
    addArchers(archers);
    addEntries(entries);

    const QStringList pages = pdf(reports.PrintButtReport(1, 3));
    // 18 archers are 13 and 5, so butt 1 takes two envelopes and butt 2 one, each on its own page.
    // Stopping on another count also keeps the loop within the three expected rows.
    ASSERT_EQ(pages.size(), 3);
    const struct {
        const char* butt;
        const char* envelope;
        qint64 firstCard, lastCard;
    } expected[] = {
        {"PIAZZOLA 1", "Piazzola 1 — busta 1 di 2", 101, 113},
        {"PIAZZOLA 1", "Piazzola 1 — busta 2 di 2", 114, 118},
        {"PIAZZOLA 2", "Piazzola 2 — busta 1 di 1", 119, 120},
    };
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const QString& page = pages[p];
        const auto& e = expected[p];
        EXPECT_TRUE(page.contains(QString::fromUtf8(e.butt))) << page.toStdString();
        // big on top beside the butt, and in the footer with the butt named
        const QString envelope = QString::fromUtf8(e.envelope);
        EXPECT_TRUE(page.contains(envelope.section(QStringLiteral(" — "), 1)));
        EXPECT_TRUE(page.contains(envelope)) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Cognome e nome")));  // the column heads again
        // Each card is looked for on each page, and must be absent where it does not belong, so an
        // archer lost or printed on two envelopes is caught.
        for (qint64 card = 101; card <= 120; ++card)
            EXPECT_EQ(page.contains(name(card)), card >= e.firstCard && card <= e.lastCard) << card;
    }
}

TEST_F(RepeatedHeaderPrintoutTest, TheClassSummaryOpensItsSecondPageWithTheClassItContinues) {
    // one class with 45 categories: more rows than a page holds
    std::vector<Archer> archers;
    std::vector<Entry> entries;
    // One archer for each category gives every category a row and makes the class total 45. The
    // sort keys run from 11 to 55, in the order of the codes K01 to K45.
    for (int i = 1; i <= 45; ++i) {
        const QString code = QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'));
        execSql(data.dbTrivola,
                QStringLiteral(
                    "insert into CATEGORIE (CA_COD, CA_CLASS, CA_ORDINE) values (:C, :N, :O)"),
                {code, QStringLiteral("Categoria %1").arg(code), i + 10});
        archers.push_back({qint64(300 + i), QStringLiteral("C01")});
        // The class is left at the entry's default, the same for all 45, so they form a single
        // group.
        Entry entry{qint64(300 + i)};
        entry.category = code;
        entries.push_back(entry);
    }
    addArchers(archers);
    addEntries(entries);

    const QStringList pages = pdf(reports.PrintClassSummary(1, false));
    ASSERT_EQ(pages.size(), 2);
    const QString second = pages[1];
    EXPECT_TRUE(second.contains(QStringLiteral("Categoria K45"))) << second.toStdString();
    const qsizetype klass = second.indexOf(QStringLiteral("Seniores Maschile"));
    ASSERT_GE(klass, 0) << second.toStdString();
    // above the first category of the page, below the column heads
    EXPECT_GT(klass, second.indexOf(QStringLiteral("Iscritti")));
    // indexOf finds the first category on the page, so the class name has to come before all of
    // them.
    EXPECT_LT(klass, second.indexOf(QStringLiteral("Categoria K")));
    EXPECT_TRUE(second.contains(QStringLiteral("Totale classe: 45")));
}
