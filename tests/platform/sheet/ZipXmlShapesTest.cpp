// The zip formats (.xlsx, .ods) against the XML shapes whose cost grows faster than their size,
// the damage a sheet can do without (its cell formats), the damage it cannot (a text that is not
// there), rows repeated, and how every refusal names the file and says why.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>

#include "ZipTestFiles.h"
#include "platform/sheet/GridSheet.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/ZipArchive.h"
#include "support/Soffice.h"
#include "support/shapes/SheetShapes.h"

namespace {

using sheet::SheetError;
using sheet::Workbook;
using sheet::XmlPart;
using ziptest::odsParts;
using ziptest::Parts;
using ziptest::xlsxParts;

QByteArray times(const QByteArray& piece, int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

QByteArray attributes(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) out += " a" + QByteArray::number(i) + "=\"\"";
    return out;
}

QByteArray declarations(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += " xmlns:n" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + "\"";
    return out;
}

// A sheet whose cell A1 says "SI", with `before` ahead of its <sheetData> and `rootAttributes`
// on its root.
Parts xlsxWith(const QByteArray& before, const QByteArray& rootAttributes = {}) {
    Parts p = xlsxParts({});
    p[QStringLiteral("xl/worksheets/sheet1.xml")] =
        "<worksheet xmlns=\"" + ziptest::kMain + "\"" + rootAttributes + ">" + before +
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
    return p;
}

// The sheet's part in UTF-16 (little-endian, with its byte-order mark), which XML allows.
Parts inUtf16(Parts p) {
    QByteArray& sheet = p[QStringLiteral("xl/worksheets/sheet1.xml")];
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    sheet = encoder.encode(QString::fromUtf8(sheet));
    return p;
}

struct Shape {
    const char* name;
    std::function<Parts()> parts;
    const char* refusal;  // what the message says; nullptr: read, A1 is "SI"
};

std::ostream& operator<<(std::ostream& out, const Shape& s) {
    return out << s.name;
}

// The sheet's root and <sheetPr> make two levels: 254 more reach the most.
const Shape kXmlShapes[] = {
    {"xlsx_element_with_the_most_attributes",
     [] { return xlsxWith("<sheetPr" + attributes(XmlPart::kMaxAttributes) + "/>"); }, nullptr},
    {"xlsx_element_with_one_attribute_too_many",
     [] { return xlsxWith("<sheetPr" + attributes(XmlPart::kMaxAttributes + 1) + "/>"); },
     "più di 64 attributi"},
    {"xlsx_row_with_160000_attributes",
     [] {
         Parts p = xlsxParts("<row r=\"1\"" + attributes(160000) + "/>");
         return p;
     },
     "più di 64 attributi"},
    {"ods_cell_with_40000_attributes",
     [] {
         return odsParts("<table:table-row><table:table-cell office:value-type=\"string\"" +
                         attributes(40000) +
                         "><text:p>SI</text:p></table:table-cell>"
                         "</table:table-row>");
     },
     "più di 64 attributi"},
    {"xlsx_nested_to_the_most_depth",
     [] {
         return xlsxWith("<sheetPr>" + times("<e>", XmlPart::kMaxDepth - 2) +
                         times("</e>", XmlPart::kMaxDepth - 2) + "</sheetPr>");
     },
     nullptr},
    {"xlsx_nested_one_level_too_deep",
     [] {
         return xlsxWith("<sheetPr>" + times("<e>", XmlPart::kMaxDepth - 1) +
                         times("</e>", XmlPart::kMaxDepth - 1) + "</sheetPr>");
     },
     "più di 256 livelli"},
    {"ods_50000_nested_table_rows",
     [] {
         return odsParts(times("<table:table-row><table:table-cell/>", 50000) +
                         times("</table:table-row>", 50000));
     },
     "più di 256 livelli"},
    {"xlsx_unclosed_extension_elements",
     [] {
         Parts p = xlsxWith({});
         QByteArray& sheet = p[QStringLiteral("xl/worksheets/sheet1.xml")];
         sheet.chop(QByteArray("</worksheet>").size());
         sheet += "<extLst>" + times("<ext uri=\"{78C0D931}\" xmlns:x14=\"urn:x14\">", 100000);
         return p;
     },
     "più di 128 spazi dei nomi"},
    {"xlsx_the_most_namespaces_in_force",
     [] {
         return xlsxWith("<sheetPr><n126:x/></sheetPr>", declarations(XmlPart::kMaxNamespaces - 1));
     },
     nullptr},
    {"xlsx_one_namespace_too_many_in_force",
     [] { return xlsxWith({}, declarations(XmlPart::kMaxNamespaces + 1)); },
     "più di 128 spazi dei nomi"},
    {"xlsx_many_namespaces_declared_one_at_a_time",
     [] { return xlsxWith(times("<sheetPr xmlns:x14=\"urn:x14\"><x14:e/></sheetPr>", 5000)); },
     nullptr},
    {"xlsx_nested_elements_each_declaring_a_prefix",
     [] {
         return xlsxWith("<sheetPr>" + times("<e xmlns:x=\"urn:x\">", 50000) +
                         times("</e>", 50000) + "</sheetPr>");
     },
     "più di 128 spazi dei nomi"},
    {"xlsx_attribute_of_the_most_bytes",
     [] {
         return xlsxWith("<sheetPr codeName=\"" + QByteArray(XmlPart::kMaxAttributeBytes, 'a') +
                         "\"/>");
     },
     nullptr},
    {"xlsx_attribute_one_byte_too_long",
     [] {
         return xlsxWith("<sheetPr codeName='" + QByteArray(XmlPart::kMaxAttributeBytes + 1, 'a') +
                         "'/>");
     },
     "attributo lungo più di 512 KB"},
    {"xlsx_text_of_the_most_bytes",
     [] { return xlsxWith("<sheetPr>" + QByteArray(XmlPart::kMaxTextBytes, 'a') + "</sheetPr>"); },
     nullptr},
    {"xlsx_text_one_byte_too_long",
     [] {
         return xlsxWith("<sheetPr>" + QByteArray(XmlPart::kMaxTextBytes + 1, 'a') + "</sheetPr>");
     },
     "testo di più di 1024 KB"},
    {"xlsx_comment_too_long",
     [] { return xlsxWith("<!--" + QByteArray(XmlPart::kMaxTextBytes + 1, 'a') + "-->"); },
     "testo di più di 1024 KB"},
    {"xlsx_sheet_in_utf16",
     [] {
         return inUtf16(xlsxWith("<sheetPr codeName=\"" + QString::fromUtf8("Città ✓").toUtf8() +
                                 "\"" + attributes(XmlPart::kMaxAttributes - 1) + ">" +
                                 times("<e/>", 2 * XmlPart::kMaxDepth) + "</sheetPr>"));
     },
     nullptr},
    {"xlsx_sheet_in_utf16_with_one_attribute_too_many",
     [] { return inUtf16(xlsxWith("<sheetPr" + attributes(XmlPart::kMaxAttributes + 1) + "/>")); },
     "più di 64 attributi"},
    // what the guard must not take for markup
    {"xlsx_markup_in_comments_cdata_and_values",
     [] {
         return xlsxWith("<!--" + times("<e a=\"1\">", 300) + "--><sheetPr codeName=\"" +
                         times("&lt;e&gt;", 300) + "\"><![CDATA[" + times("<e>", 300) +
                         "]]></sheetPr><?pi " + times("<e>", 300) + "?>");
     },
     nullptr},
};

class ZipXmlShapesTest : public testing::TestWithParam<Shape> {};

TEST_P(ZipXmlShapesTest, IsReadOrRefusedNamingWhatWasTooMuch) {
    const Shape& s = GetParam();
    QTemporaryDir dir;
    const bool ods = QByteArray(s.name).startsWith("ods");
    const QString path = dir.filePath(QString::fromLatin1(s.name) + (ods ? ".ods" : ".xlsx"));
    ziptest::makeZip(path, s.parts());
    if (!s.refusal) {
        const auto book = Workbook::open(path);
        EXPECT_EQ(book->sheet(1).text(1, 1), QStringLiteral("SI"));
        return;
    }
    try {
        Workbook::open(path);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Il file %1 ").arg(QFileInfo(path).fileName())))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(s.refusal)))
            << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ZipXmlShapesTest, testing::ValuesIn(kXmlShapes),
                         [](const testing::TestParamInfo<Shape>& info) {
                             return std::string(info.param.name);
                         });

// Every refusal: one Italian sentence that names the file (its name, never its folder), and the
// words of Qt or libzip, in English, only after it.
struct Refusal {
    const char* name;
    std::function<QByteArray(const QString& folder)> bytes;
    const char* sentence;   // the Italian sentence holds it
    const char* technical;  // the technical reason, after "Dettaglio tecnico: "
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) {
    return out << r.name;
}

QByteArray zipBytes(const QString& folder, const Parts& parts) {
    const QString path = folder + QStringLiteral("/parts.zip");
    ziptest::makeZip(path, parts);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const Refusal kRefusals[] = {
    {"tags_mismatched",
     [](const QString& folder) {
         Parts p = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></row>");
         return zipBytes(folder, p);
     },
     "la parte xl/worksheets/sheet1.xml non è un testo XML corretto", "tag mismatch"},
    {"part_cut_short",
     [](const QString& folder) {
         Parts p = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
         p[QStringLiteral("xl/worksheets/sheet1.xml")].chop(30);
         return zipBytes(folder, p);
     },
     "si interrompe prima della fine", "Premature end of document"},
    {"not_a_zip_archive",
     [](const QString&) { return QByteArray("PK\x03\x04") + QByteArray(200, 'x'); },
     "non è un archivio compresso integro", "zip"},
    {"packed_sheet_damaged",
     [](const QString& folder) {
         QByteArray rows;
         for (int r = 1; r <= 300; ++r)
             rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                     "\"><v>" + QByteArray::number(r * 7919 % 10007) + "</v></c></row>";
         QByteArray zip = zipBytes(folder, xlsxParts(rows));
         const qsizetype at = zip.indexOf("xl/worksheets/sheet1.xml") + 24;
         for (int i = 200; i < 240; ++i) zip[at + i] = char(0xFF);
         return zip;
     },
     "la parte xl/worksheets/sheet1.xml non si riesce a decomprimere", "rror"},
};

class ZipRefusalTextTest : public testing::TestWithParam<Refusal> {};

TEST_P(ZipRefusalTextTest, IsOneItalianSentenceNamingTheFileWithTheReasonAfter) {
    const Refusal& r = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iscritti.xlsx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.bytes(dir.path()));
    }
    try {
        Workbook::open(path);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        const QString text = e.message();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Il file iscritti.xlsx ")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(dir.path())) << "the folder is named: " << text.toStdString();
        const qsizetype technical = text.indexOf(QStringLiteral(". Dettaglio tecnico: "));
        ASSERT_GT(technical, 0) << text.toStdString();
        EXPECT_TRUE(text.left(technical).contains(QString::fromUtf8(r.sentence)))
            << text.toStdString();
        EXPECT_TRUE(text.mid(technical).contains(QString::fromUtf8(r.technical)))
            << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ZipRefusalTextTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

// A cell that points at a shared string the file does not have is damage, named by the cell:
// read as empty, an entrant's status or an archer's card would change what the row does, unsaid.
TEST(ZipSharedStringTest, ACellPointingPastTheSharedStringsIsRefusedByItsCell) {
    for (const QByteArray value :
         {QByteArray("1"), QByteArray("-1"), QByteArray("x"), QByteArray("99999999999")}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("iscritti.xlsx"));
        ziptest::makeZip(path, xlsxParts("<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c>"
                                         "<c r=\"B3\" t=\"s\"><v>" +
                                         value + "</v></c></row>"));
        try {
            Workbook::open(path);
            ADD_FAILURE() << "read with " << value.constData();
        } catch (const SheetError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("la cella B3")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("iscritti.xlsx")));
        }
    }
    // a cell of that kind without a value is merely empty
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iscritti.xlsx"));
    ziptest::makeZip(path, xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"/><c r=\"B1\" t=\"s\"><v>0"
                                     "</v></c></row>"));
    const auto book = Workbook::open(path);
    EXPECT_EQ(book->sheet(1).text(1, 1), QString());
    EXPECT_EQ(book->sheet(1).text(1, 2), QStringLiteral("SI"));
}

// Files whose only damage is in a part the sheet's cells do without are read, cell by cell, as
// LibreOffice reads them.
TEST(ZipDamagedOutsideTheSheetTest, IsReadAsLibreOfficeReadsIt) {
    if (!sofficeAvailable()) GTEST_SKIP() << "LibreOffice is not installed";
    int shapes = 0;
    for (const shapes::Shape& s : shapes::zipShapes()) {
        if (!s.mustRead) continue;
        ++shapes;
        SCOPED_TRACE(s.name.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(s.fileName);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(s.make());
        }
        QString error;
        const QVector<QStringList> csv = sofficeCsv(path, &error);
        ASSERT_FALSE(csv.isEmpty()) << error.toStdString();
        const auto book = Workbook::open(path);
        sheet::Sheet& sheet = book->sheet(1);
        ASSERT_EQ(sheet.lastRow(), csv.size());
        for (int r = 1; r <= csv.size(); ++r)
            for (int c = 1; c <= std::max<int>(sheet.lastColumn(), csv[r - 1].size()); ++c)
                EXPECT_EQ(sheet.text(r, c), c <= csv[r - 1].size() ? csv[r - 1][c - 1] : QString())
                    << "row " << r << " column " << c;
    }
    EXPECT_GE(shapes, 4);
}

// A damaged part that is needed is still refused, and so is one past a limit: leniency about the
// cell formats gives up no limit.
TEST(ZipDamagedOutsideTheSheetTest, TheCellFormatsPastALimitAreStillRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stili.xlsx"));
    Parts p = xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
    p[QStringLiteral("xl/styles.xml")] =
        "<styleSheet xmlns=\"" + ziptest::kMain + "\"><fonts" + attributes(300) + "/></styleSheet>";
    ziptest::makeZip(path, p);
    EXPECT_THROW(Workbook::open(path), SheetError);
}

// A row repeated is kept once and read as every copy.
TEST(ZipRepeatedRowsTest, ACopyReadsAsItsRowAndAWriteMakesItARowOfItsOwn) {
    sheet::GridSheet grid;
    grid.set(1, 1, QStringLiteral("Tessera"));
    grid.set(2, 1, QStringLiteral("24288"));
    grid.set(2, 3, QStringLiteral("ROSSI"));
    grid.repeatRow(2, 4);  // rows 3 to 6
    grid.set(9, 2, QStringLiteral("fine"));
    EXPECT_EQ(grid.lastRow(), 9);
    EXPECT_EQ(grid.text(6, 3), QStringLiteral("ROSSI"));
    EXPECT_EQ(grid.text(7, 1), QString());
    QList<int> rows;
    for (int r = grid.nextRow(0); r != 0; r = grid.nextRow(r)) rows << r;
    EXPECT_EQ(rows, (QList<int>{1, 2, 3, 4, 5, 6, 9}));
    grid.write(4, 1, QStringLiteral("11111"));
    grid.write(2, 3, QStringLiteral("BIANCHI"));
    EXPECT_EQ(grid.text(4, 1), QStringLiteral("11111"));
    EXPECT_EQ(grid.text(4, 3), QStringLiteral("ROSSI"));
    EXPECT_EQ(grid.text(2, 3), QStringLiteral("BIANCHI"));
    EXPECT_EQ(grid.text(3, 3), QStringLiteral("ROSSI")) << "a copy keeps what it read";
    EXPECT_EQ(grid.text(5, 1), QStringLiteral("24288"));
    rows.clear();
    for (int r = grid.nextRow(0); r != 0; r = grid.nextRow(r)) rows << r;
    EXPECT_EQ(rows, (QList<int>{1, 2, 3, 4, 5, 6, 9}));
}

TEST(ZipRepeatedRowsTest, AnOdsRowRepeatedUpToTheBudgetIsEveryCopyAndNoMore) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("arcieri.ods"));
    ziptest::makeZip(path, odsParts("<table:table-row><table:table-cell office:value-type="
                                    "\"string\"><text:p>Tessera</text:p></table:table-cell>"
                                    "</table:table-row><table:table-row "
                                    "table:number-rows-repeated=\"999975\"><table:table-cell "
                                    "office:value-type=\"float\" office:value=\"24288\"/>"
                                    "</table:table-row><table:table-row><table:table-cell "
                                    "office:value-type=\"string\"><text:p>fine</text:p>"
                                    "</table:table-cell></table:table-row>"));
    const auto book = Workbook::open(path);
    sheet::Sheet& s = book->sheet(1);
    EXPECT_EQ(s.lastRow(), 999977);
    EXPECT_EQ(s.text(2, 1), QStringLiteral("24288"));
    EXPECT_EQ(s.text(999976, 1), QStringLiteral("24288"));
    EXPECT_EQ(s.text(999977, 1), QStringLiteral("fine"));
    EXPECT_EQ(s.nextRow(999975), 999976);
    EXPECT_EQ(s.nextRow(999976), 999977);
    EXPECT_EQ(s.nextRow(999977), 0);
    // past the budget, however the copies are kept
    const QString over = dir.filePath(QStringLiteral("troppe.ods"));
    ziptest::makeZip(over, odsParts("<table:table-row table:number-rows-repeated=\"500001\">"
                                    "<table:table-cell office:value-type=\"float\" "
                                    "office:value=\"1\" table:number-columns-repeated=\"2\"/>"
                                    "</table:table-row>"));
    EXPECT_THROW(Workbook::open(over), SheetError);
}

}  // namespace
