/*
 * Feeds damaged or oversized spreadsheets to the archer update, run as a separate command-line
 * process. Each parameter pairs a file suffix with a function that writes one such file; the test
 * then expects exit status 1, the file's name in the error output, and the same register contents
 * before and after. The fixture's database is shared with that process through its path, so the
 * connection here is closed before the process starts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "platform/sheet/XlsWorkbook.h"
#include "platform/sheet/ZipTestFiles.h"
#include "support/CliProcess.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// A hostile spreadsheet handed to the archer update with "delete the missing": one of each class
// the readers refuse. Whatever the file, the register stays as it was, to the last field.
struct HostileFile {
    const char* name;
    const char* suffix;
    std::function<void(const QString& path)> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HostileFile. Failures then show the name instead of the raw bytes of the struct.
void PrintTo(const HostileFile& h, std::ostream* os) {
    *os << h.name;
}

QByteArray sampleBytes(const QString& name) {
    QFile f(QDir(QStringLiteral(TRIVOLA_SAMPLES)).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A failed ASSERT leaves only this function. The test goes on, already marked as failed.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The archers' sample with the first worksheet's DIMENSIONS record given twice.
void xlsWithTwoDimensions(const QString& path) {
    const QByteArray document = sampleBytes(QStringLiteral("arcieri.xls"));
    QList<sheet::xls::Record> records =
        sheet::xls::parseRecords(sheet::xls::workbookStream(document));
    // The break is essential: the copy goes in at i + 1, so without it the loop would meet the
    // copy next, copy that too, and never end.
    for (int i = 0; i < records.size(); ++i)
        if (records[i].type == 0x0200) {
            records.insert(i + 1, records[i]);
            break;
        }
    writeBytes(path,
               sheet::xls::replaceWorkbookStream(document, sheet::xls::serializeRecords(records)));
}

void xlsxWithEntities(const QString& path) {
    ziptest::Parts parts =
        ziptest::xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
    QByteArray refs;
    // The references take 600,000 bytes, but each stands for 1,000 characters: expanded, the
    // single string would be 200 million characters long.
    for (int i = 0; i < 200000; ++i) refs += "&e;";
    parts[QStringLiteral("xl/sharedStrings.xml")] =
        "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY e \"" + QByteArray(1000, 'x') +
        "\">]><sst xmlns=\"" + ziptest::kMain + "\"><si><t>" + refs + "</t></si></sst>";
    ziptest::makeZip(path, parts);
}

void xlsxClaimingTwoGigabytes(const QString& path) {
    ziptest::makeZip(path, ziptest::xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    // The workbook is a small ordinary one until the part's declared size is changed to
    // 2,147,483,647 bytes. The assertion makes sure the change was made, since the test would
    // otherwise run on a harmless file.
    ASSERT_TRUE(ziptest::claimSize(path, "xl/sharedStrings.xml", 0x7FFFFFFF));
}

void xlsxRowPastTheLimit(const QString& path) {
    // An xlsx sheet ends at row 1,048,576. The cell holds the card of the archer in the fixture.
    ziptest::makeZip(path, ziptest::xlsxParts("<row r=\"2000000000\"><c><v>74307</v></c></row>"));
}

void odsWithHugeSpaceCount(const QString& path) {
    // One short element stands for two billion spaces in a single cell.
    ziptest::makeZip(path, ziptest::odsParts("<table:table-row><table:table-cell><text:p><text:s "
                                             "text:c=\"2000000000\"/></text:p></table:table-cell>"
                                             "</table:table-row>"));
}

void odsRowRepeatedAMillionTimes(const QString& path) {
    QByteArray cells;
    // 24 cells in a row repeated 1,000,000 times come to 24 million cells from a few lines of XML.
    for (int c = 0; c < 24; ++c)
        cells += "<table:table-cell office:value-type=\"float\" office:value=\"7\"/>";
    ziptest::makeZip(
        path, ziptest::odsParts("<table:table-row table:number-rows-repeated=\"1000000\">" + cells +
                                "</table:table-row>"));
}

// The two archers have opposite AR_MODIF and AR_UPDATED flags, so an update that only reset the
// flags before failing would show in the comparison.
class HostileRegisterFiles : public ::testing::TestWithParam<HostileFile> {
  protected:
    HostileRegisterFiles() {
        execSql(database.connection(),
                QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, "
                               "AR_INSERT, AR_MODIF, AR_UPDATED) values (74307, 'MORELLI', "
                               "'PIETRO', 0, 0, 1, 1)"));
        // left not updated by an earlier update whose deletion was answered No
        execSql(database.connection(),
                QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, AR_INSERT, "
                               "AR_MODIF, AR_UPDATED) values (1, 'NON IN ELENCO', 0, 0, 0, 0)"));
    }
    // Every field of every archer, in card order.
    QString registerContents() {
        // Gives one string: "1|NON IN ELENCO|-|0|0/74307|MORELLI|PIETRO|1|1". Without the
        // coalesce, the missing first name would make archer 1's text null, and list() skips
        // nulls, so losing that archer would go unnoticed.
        return storedValue(database.connection(),
                           QStringLiteral("select list(r, '/') from (select AR_TESSERA || '|' || "
                                          "AR_COGNOME || '|' || coalesce(AR_NOME, '-') || '|' || "
                                          "AR_MODIF || '|' || AR_UPDATED as r from ARCIERI order "
                                          "by AR_TESSERA)"))
            .toString();
    }
    TestDatabase database;
    QTemporaryDir dir;
};

TEST_P(HostileRegisterFiles, AreRefusedByNameAndTheRegisterStaysAsItWas) {
    const QString path =
        dir.filePath(QStringLiteral("arcieri.") + QLatin1String(GetParam().suffix));
    GetParam().make(path);
    const QString before = registerContents();
    database.connection().close();  // the embedded engine: one process holds the file

    // With both switches on, an update that went ahead could overwrite the archer changed by hand
    // and delete the one missing from the file.
    const CliOutcome r = runCliProcess(
        {QStringLiteral("update-archers"), path, QStringLiteral("--overwrite"),
         QStringLiteral("--delete-missing"), QStringLiteral("--database"), database.path()});
    EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QFileInfo(path).fileName())) << r.err.toStdString();
    EXPECT_EQ(registerContents(), before);
}

// The names become part of the test names, so they must be unique and made of letters and digits,
// without spaces.
INSTANTIATE_TEST_SUITE_P(
    Classes, HostileRegisterFiles,
    ::testing::Values(HostileFile{"XlsWithTwoDimensionRecords", "xls", xlsWithTwoDimensions},
                      HostileFile{"XlsxWithAnEntityDeclaration", "xlsx", xlsxWithEntities},
                      HostileFile{"XlsxPartClaimingTwoGigabytes", "xlsx", xlsxClaimingTwoGigabytes},
                      HostileFile{"XlsxRowPastTheLastRow", "xlsx", xlsxRowPastTheLimit},
                      HostileFile{"OdsWithTwoBillionSpaces", "ods", odsWithHugeSpaceCount},
                      HostileFile{"OdsRowRepeatedAMillionTimes", "ods",
                                  odsRowRepeatedAMillionTimes}),
    [](const ::testing::TestParamInfo<HostileFile>& info) { return std::string(info.param.name); });

}  // namespace
