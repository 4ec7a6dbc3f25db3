#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/report/FitCheck.h"
#include "platform/report/Output.h"
#include "reports/Reports.h"
#include "scoring/ButtPhones.h"
#include "scoring/ScoringFixture.h"
#include "support/PdfText.h"

namespace {

const QString Templates = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports");

// The envelopes and labels read back as a captain reads them: the text of the PDF, and the QR
// codes of its pages as a reader of QR codes (zbarimg) sees them on the paper's picture.
class PasscodePrintoutTest : public ScoringFixture {
  protected:
    // three butts of two, three and one archers, and an entrant not on a butt yet
    void SetUp() override {
        addCompetition(1, 3, 20, 3);
        std::vector<Archer> archers;
        std::vector<Entry> entries;
        const std::pair<qint64, qint64> buttOf[] = {{101, 1}, {102, 1}, {103, 2}, {104, 2},
                                                    {105, 2}, {106, 3}, {107, -1}};
        for (const auto& [card, butt] : buttOf) {
            archers.push_back({card, QStringLiteral("C01")});
            const bool first = card == 101 || card == 103 || card == 106;
            entries.push_back({card, "SEM", "AS", 0, 0, 1, {}, butt, first ? 2 : 1});
        }
        addArchers(archers);
        addEntries(entries);
    }

    QHash<qint64, QString> passcodes() {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("select PC_PIAZZOLA, PC_CODICE from PIAZZOLE_CODICI "
                                       "where PC_GARA = 1"));
        q.open();
        QHash<qint64, QString> codes;
        for (const db::Row& r : q.fetchAll()) codes.insert(r[0].toLongLong(), r[1].toString());
        return codes;
    }

    QString pdf(const report::PreparedReport& printout) {
        const QString file = dir.filePath(QStringLiteral("stampa.pdf"));
        report::writePdf(printout, file);
        return file;
    }

    // Every QR code on the page, as its text.
    QStringList qrCodes(const QString& pdfFile, int page) {
        const QString prefix = dir.filePath(QStringLiteral("pagina%1").arg(page));
        QProcess render;
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                      QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-f"),
                      QString::number(page), QStringLiteral("-l"), QString::number(page), pdfFile,
                      prefix});
        if (!render.waitForFinished(60000) || render.exitCode() != 0) return {QStringLiteral("?")};
        QProcess reader;
        reader.start(QStringLiteral("zbarimg"),
                     {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                      QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"),
                      prefix + QStringLiteral(".png")});
        if (!reader.waitForFinished(60000)) return {QStringLiteral("?")};
        QStringList found =
            QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        found.sort();
        return found;
    }

    QTemporaryDir dir;
    reports::Reports reports{data, Templates};
};

struct QrCase {
    const char* name;
    int kind;  // 3 envelopes, 4 labels
    QString serviceUrl;
};

class PasscodeQrTest : public PasscodePrintoutTest,
                       public ::testing::WithParamInterface<QrCase> {};

}  // namespace

// Each envelope shows its own butt's passcode and a QR code of it (or of the link to the butt's
// page when the service's address is known), never another butt's; the labels likewise, one per
// archer, each with its butt's.
TEST_P(PasscodeQrTest, EachButtsOwnPasscodeIsPrintedWithAQrCodeThatReadsBackToIt) {
    const QrCase& c = GetParam();
    reports::issueMissingPasscodes(data, 1);
    const QHash<qint64, QString> codes = passcodes();
    ASSERT_EQ(codes.size(), 3);
    reports.setServiceUrl(c.serviceUrl);
    const QString file = pdf(reports.PrintButtReport(1, c.kind));
    const QStringList pages = pdfPages(file);
    auto link = [&](qint64 butt) {
        return c.serviceUrl.isEmpty() ? codes[butt]
                                      : c.serviceUrl + QStringLiteral("piazzola#") + codes[butt];
    };
    if (c.kind == 3) {
        // the entrant without a butt first, then butts 1, 2, 3: one envelope each
        ASSERT_EQ(pages.size(), 4);
        EXPECT_TRUE(pages[0].contains(QStringLiteral("—")));
        EXPECT_TRUE(qrCodes(file, 1).isEmpty());
        for (qint64 butt = 1; butt <= 3; ++butt) {
            SCOPED_TRACE(butt);
            const QString& page = pages[int(butt)];
            for (qint64 other = 1; other <= 3; ++other)
                EXPECT_EQ(page.contains(codes[other]), other == butt) << page.toStdString();
            EXPECT_EQ(qrCodes(file, int(butt) + 1), QStringList{link(butt)});
        }
    } else {
        ASSERT_EQ(pages.size(), 1);
        // a passcode printed on each archer's label: two, three and one of them
        EXPECT_EQ(pages[0].count(codes[1]), 2);
        EXPECT_EQ(pages[0].count(codes[2]), 3);
        EXPECT_EQ(pages[0].count(codes[3]), 1);
        QStringList expected{link(1), link(1), link(2), link(2), link(2), link(3)};
        expected.sort();
        EXPECT_EQ(qrCodes(file, 1), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Printouts, PasscodeQrTest,
    ::testing::Values(QrCase{"EnvelopesWithTheCodeAlone", 3, {}},
                      QrCase{"EnvelopesWithTheLinkToTheButt", 3,
                             QStringLiteral("http://192.168.100.200:8080/")},
                      QrCase{"LabelsWithTheCodeAlone", 4, {}},
                      QrCase{"LabelsWithTheLinkToTheButt", 4,
                             QStringLiteral("http://192.168.100.200:8080/")}),
    [](const ::testing::TestParamInfo<QrCase>& info) { return info.param.name; });

// The printout only reads: a butt without a passcode prints "—" and no QR code, and still has
// none afterwards; the page's button issues the missing ones first.
TEST_F(PasscodePrintoutTest, APrintoutWritesNothingAndAButtWithoutAPasscodePrintsADash) {
    for (const int kind : {3, 4}) {
        SCOPED_TRACE(kind);
        reports::ReportJob job = reports.buttReportJob(1, kind);
        job.data->open();
        const report::Dataset* butts = job.data->dataset(QStringLiteral("frdsPiazzole"));
        ASSERT_GT(butts->rowCount(), 0);
        const int code = butts->fieldIndex(QStringLiteral("PASSCODE"));
        EXPECT_EQ(butts->displayText(code), QStringLiteral("—"));
        EXPECT_TRUE(butts->value(QStringLiteral("PASSCODE_QR")).toByteArray().isEmpty());
        const report::PreparedReport printout = reports.PrintButtReport(1, kind);
        for (const auto& page : printout.pages)
            for (const auto& item : page.items)
                EXPECT_NE(item.kind, report::PreparedItem::Kind::Picture);
        EXPECT_TRUE(report::checkFit(printout).empty());
    }
    EXPECT_TRUE(passcodes().isEmpty());
}

// A new passcode for a butt: the envelope printed after it carries the new one, the old nowhere.
TEST_F(PasscodePrintoutTest, ANewPasscodeReplacesTheOldOnTheEnvelope) {
    reports::issueMissingPasscodes(data, 1);
    const QString old = passcodes()[2];
    QString fresh;
    {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        fresh = scoring::ButtPhones::IssueNew(tr, 1, 2);
        tr.commit();
    }
    const QStringList pages = pdfPages(pdf(reports.PrintButtReport(1, 3)));
    ASSERT_EQ(pages.size(), 4);
    EXPECT_TRUE(pages[2].contains(fresh));
    EXPECT_FALSE(pages.join(QString()).contains(old));
}

// What the QR code holds, and that there is a picture exactly when there is something to hold.
TEST(PasscodeQrText, IsTheLinkToTheButtsPageWhenTheServiceIsKnownElseTheCodeAlone) {
    const struct {
        const char* name;
        QString url, code, text;
    } cases[] = {
        {"no service", {}, QStringLiteral("ACDEFGHJKM"), QStringLiteral("ACDEFGHJKM")},
        {"service", QStringLiteral("http://10.0.0.2:8080/"), QStringLiteral("ACDEFGHJKM"),
         QStringLiteral("http://10.0.0.2:8080/piazzola#ACDEFGHJKM")},
        {"service without its slash", QStringLiteral("http://10.0.0.2:8080"),
         QStringLiteral("ACDEFGHJKM"), QStringLiteral("http://10.0.0.2:8080/piazzola#ACDEFGHJKM")},
        {"no passcode", QStringLiteral("http://10.0.0.2:8080/"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reports::passcodeQrText(c.url, c.code), c.text);
        EXPECT_EQ(reports::qrPicture(c.text).isEmpty(), c.text.isEmpty());
    }
}
