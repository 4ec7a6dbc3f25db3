// Files made to hurt the readers of the zip formats (.xlsx, .ods): each is refused with a
// message that names it, or read as what it shows, within the formats' limits.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "ZipTestFiles.h"
#include "platform/sheet/GridSheet.h"
#include "platform/sheet/Workbook.h"

namespace {

using sheet::SheetError;
using sheet::Workbook;
using ziptest::odsParts;
using ziptest::Parts;
using ziptest::xlsxParts;

// Reserving the full size first avoids repeated growth, which counts for the cases that ask for
// millions of pieces.
QByteArray repeated(const QByteArray& piece, int times) {
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Both arguments are pasted in as raw XML: attributes lands inside the start tag, and paragraph
// may hold elements such as <text:s/> or an entity reference.
QByteArray odsCell(const QByteArray& attributes, const QByteArray& paragraph) {
    return "<table:table-cell office:value-type=\"string\" " + attributes + "><text:p>" +
           paragraph + "</text:p></table:table-cell>";
}

// A part that declares a document type, with an entity the part then names 200,000 times.
QByteArray withDtd(const QByteArray& xml) {
    // The root is the first "<" after the XML declaration, so the part needs a declaration.
    const qsizetype root = xml.indexOf('<', xml.indexOf("?>"));
    // The name runs up to the first space, so the root needs an attribute: "<sst xmlns=..." gives
    // "sst". The document type has to carry the root's name and stand between the declaration and
    // the root.
    const QByteArray name = xml.mid(root + 1, xml.indexOf(' ', root) - root - 1);
    return xml.left(root) + "<!DOCTYPE " + name + " [<!ENTITY a \"" + QByteArray(4000, 'a') +
           "\">]>" + xml.mid(root);
}

// One case of the table. A null refusal means the file must open and then pass the read check;
// otherwise opening must fail with that text in the message. The parts are made by a function, so
// the large ones take up memory only when their case runs.
struct Hostile {
    const char* name;
    std::function<Parts()> parts;
    // what the message says besides the file's name; empty when the file is read
    const char* refusal;
    // checks a file that is read
    std::function<void(sheet::Sheet&)> read = {};
    // the entry whose directory lies about its size, and the size it claims
    const char* claimed = nullptr;
    // Used when claimed is set. The largest claim in the table, 0x80000000, is 2,147,483,648
    // bytes, one more than a signed 32-bit integer can hold.
    quint32 claimedSize = 0;
};

// googletest prints a parameter through this operator; without it, a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Hostile& h) {
    return out << h.name;
}

// The formats end at row 1048576 and column 16384, which is XFD. A new case needs a name that
// starts with "ods" or "xlsx", since the test picks the file's extension from it, and that is
// unique and made of letters, digits and underscores, since it becomes part of the test's name.
const Hostile kHostile[] = {
    // positions past the format's limits
    {"xlsx_row_two_billion",
     [] { return xlsxParts("<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>"); },
     "la riga 2000000000"},
    {"xlsx_empty_row_past_the_last", [] { return xlsxParts("<row r=\"1048577\"/>"); },
     "la riga 1048577"},
    {"xlsx_column_letters_overflow",
     [] { return xlsxParts("<row r=\"1\"><c r=\"AAAAAAAAAAAAAAA1\"><v>1</v></c></row>"); },
     "la cella AAAAAAAAAAAAAAA1"},
    {"xlsx_column_one_past_xfd",
     [] { return xlsxParts("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"); }, "la cella XFE1"},
    {"xlsx_row_digits_overflow",
     [] { return xlsxParts("<row><c r=\"A99999999999999999999999\"><v>1</v></c></row>"); },
     "la cella A99999999999999999999999"},
    {"ods_row_repeats_overflow_int_then_text",
     [] {
         // 4294967297 is 2^32 + 1, which cut to 32 bits would be 1 and would put the text on row
         // 2. The message must instead name row 1048577, the first one past the limit.
         return odsParts(
             "<table:table-row table:number-rows-repeated=\"4294967297\"/>"
             "<table:table-row>" +
             odsCell({}, "SI") + "</table:table-row>");
     },
     "riga 1048577"},
    {"ods_column_repeats_overflow_int_with_text",
     [] {
         // The repeated cell has a text, so the run counts. Empty runs past the last column are
         // accepted further down.
         return odsParts("<table:table-row>" +
                         odsCell("table:number-columns-repeated=\"99999999999\"", "SI") +
                         "</table:table-row>");
     },
     "colonna"},
    // counts that multiply a small file
    {"ods_space_count_six_billion",
     [] {
         // 6,600,000,000 does not fit in 32 bits, and the few bytes that ask for it would unpack
         // to gigabytes of spaces.
         return odsParts("<table:table-row>" + odsCell({}, "a<text:s text:c=\"6600000000\"/>b") +
                         "</table:table-row>");
     },
     "32767 caratteri"},
    {"ods_spaces_past_a_cell_over_many_runs",
     [] {
         // Each run of 30,000 spaces is below 32,767, but the two make 60,000. The limit has to be
         // kept for the whole cell, not for one run.
         return odsParts("<table:table-row>" +
                         odsCell({}, repeated("<text:s text:c=\"30000\"/>", 2)) +
                         "</table:table-row>");
     },
     "32767 caratteri"},
    {"ods_row_with_text_repeated_a_million_times",
     [] {
         // Rows and columns are within the limits here; it is their product, 24 cells times
         // 1,000,000 rows, that gives 24 million texts.
         return odsParts("<table:table-row table:number-rows-repeated=\"1000000\">" +
                         repeated(odsCell({}, "SI"), 24) + "</table:table-row>");
     },
     "celle"},
    {"ods_cell_repeated_past_every_column_in_many_rows",
     [] {
         // Each row ends exactly at the last column, so no single row is at fault: 62 rows of
         // 16,384 cells add up to 1,015,808.
         return odsParts(repeated("<table:table-row>" +
                                      odsCell("table:number-columns-repeated=\"16384\"", "SI") +
                                      "</table:table-row>",
                                  62));
     },
     "celle"},
    {"xlsx_text_longer_than_a_cell",
     [] {
         return xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                          QByteArray(40000, 'x') + "</t></is></c></row>");
     },
     "32767 caratteri"},
    {"xlsx_a_sheet_named_two_thousand_times",
     [] {
         // All 2,000 entries point to rId1, so one small sheet part would be read over and over.
         Parts p = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
         p[QStringLiteral("xl/workbook.xml")] =
             "<workbook xmlns=\"" + ziptest::kMain +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets>" +
             repeated("<sheet r:id=\"rId1\"/>", 2000) + "</sheets></workbook>";
         return p;
     },
     "fogli"},
    // a document type, in every part read
    {"xlsx_dtd_in_shared_strings",
     [] {
         // The shared string names the entity 200,000 times at 4,000 characters each, which would
         // expand to 800 million characters.
         Parts p = xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
         p[QStringLiteral("xl/sharedStrings.xml")] =
             withDtd("<?xml version=\"1.0\"?><sst xmlns=\"" + ziptest::kMain + "\"><si><t>" +
                     repeated("&a;", 200000) + "</t></si></sst>");
         return p;
     },
     "tipo di documento"},
    {"xlsx_dtd_in_sheet",
     [] {
         // The sheet has no rows and the entity is declared but not used, so the document type
         // alone must bring the refusal. The same holds for the workbook, relationships and styles
         // cases below.
         Parts p = xlsxParts({});
         p[QStringLiteral("xl/worksheets/sheet1.xml")] =
             withDtd(p[QStringLiteral("xl/worksheets/sheet1.xml")]);
         return p;
     },
     "tipo di documento"},
    {"xlsx_dtd_in_workbook",
     [] {
         Parts p = xlsxParts({});
         p[QStringLiteral("xl/workbook.xml")] = withDtd(p[QStringLiteral("xl/workbook.xml")]);
         return p;
     },
     "tipo di documento"},
    {"xlsx_dtd_in_relationships",
     [] {
         Parts p = xlsxParts({});
         p[QStringLiteral("xl/_rels/workbook.xml.rels")] =
             withDtd(p[QStringLiteral("xl/_rels/workbook.xml.rels")]);
         return p;
     },
     "tipo di documento"},
    {"xlsx_dtd_in_styles",
     [] {
         Parts p = xlsxParts({});
         p[QStringLiteral("xl/styles.xml")] = withDtd(p[QStringLiteral("xl/styles.xml")]);
         return p;
     },
     "tipo di documento"},
    {"ods_dtd_in_content",
     [] {
         // The cell names the entity that withDtd() then declares, so the content is well formed
         // and the document type is what there is to refuse.
         Parts p = odsParts("<table:table-row>" + odsCell({}, "&a;") + "</table:table-row>");
         p[QStringLiteral("content.xml")] = withDtd(p[QStringLiteral("content.xml")]);
         return p;
     },
     "tipo di documento"},
    // parts that unpack far beyond what their archive can hold
    {"xlsx_shared_strings_of_40_mb",
     [] {
         // Each entry takes 18 bytes, so 2,500,000 of them make 45,000,000 bytes, although the
         // sheet asks for the first one alone.
         Parts p = xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
         p[QStringLiteral("xl/sharedStrings.xml")] = "<sst xmlns=\"" + ziptest::kMain + "\">" +
                                                     repeated("<si><t>SI</t></si>", 2500000) +
                                                     "</sst>";
         return p;
     },
     "MB"},
    {"ods_content_of_40_mb",
     [] {
         // At 49 bytes a row this is 41,650,000 bytes. The 850,000 rows are fewer than the format
         // allows, so the size is what must be refused.
         return odsParts(repeated("<table:table-row table:number-rows-repeated=\"1\"/>", 850000));
     },
     "MB"},
    {"xlsx_directory_claims_two_gigabytes",
     [] { return xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"); },
     "MB",
     {},
     "xl/worksheets/sheet1.xml",
     0x80000000u},
    {"xlsx_sheet_packed_with_empty_elements",
     [] {
         // The elements take 4 bytes each, about 10 MB in all and far less than the parts above,
         // so here the number of elements and not the size must bring the refusal.
         Parts p = xlsxParts({});
         p[QStringLiteral("xl/worksheets/sheet1.xml")] =
             "<worksheet xmlns=\"" + ziptest::kMain + "\"><sheetPr>" + repeated("<x/>", 2500000) +
             "</sheetPr><sheetData/></worksheet>";
         return p;
     },
     "milioni di elementi"},
    {"ods_directory_understates_a_part",
     [] {
         // 46 is the length of the mimetype text without the 40 MiB of spaces added here. The size
         // in the directory therefore looks ordinary, and the excess can only show while the part
         // is unpacked.
         Parts p = odsParts({});
         p[QStringLiteral("mimetype")] += QByteArray(40 * 1024 * 1024, ' ');
         return p;
     },
     "MB",
     {},
     "mimetype",
     46},
    // what costs nothing: empty rows and cells, wherever they end
    {"xlsx_two_hundred_thousand_empty_rows",
     [] {
         // B1 has a style but no value, so the last column stays 1.
         QByteArray rows =
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"/></row>";
         // Adds rows 2 to 200001, each with one styled cell that has no value. They must not move
         // the last row or column.
         for (int r = 2; r <= 200001; ++r)
             rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"C" + QByteArray::number(r) +
                     "\" s=\"0\"/></row>";
         return xlsxParts(rows);
     },
     nullptr,
     [](sheet::Sheet& s) {
         EXPECT_EQ(s.lastRow(), 1);
         EXPECT_EQ(s.lastColumn(), 1);
         EXPECT_EQ(s.text(1, 1), QStringLiteral("SI"));
     }},
    {"xlsx_rows_written_right_to_left",
     [] {
         // Each of the 40 rows is filled from column 16384 down to 1, the value being the column's
         // number, and then names B once more. That makes 655,360 different cells, which a reader
         // has to take in without relying on ascending columns.
         QByteArray rows;
         for (int r = 1; r <= 40; ++r) {
             rows += "<row r=\"" + QByteArray::number(r) + "\">";
             for (int c = 16384; c >= 1; --c)
                 rows += "<c r=\"" + sheet::columnName(c).toLatin1() + QByteArray::number(r) +
                         "\"><v>" + QByteArray::number(c) + "</v></c>";
             rows += "<c r=\"B" + QByteArray::number(r) + "\"><v>-2</v></c></row>";
         }
         return xlsxParts(rows);
     },
     nullptr,
     [](sheet::Sheet& s) {
         EXPECT_EQ(s.lastRow(), 40);
         EXPECT_EQ(s.lastColumn(), 16384);
         EXPECT_EQ(s.text(40, 1), QStringLiteral("1"));
         EXPECT_EQ(s.text(40, 2), QStringLiteral("-2")) << "a cell given twice is the last";
         EXPECT_EQ(s.text(40, 16384), QStringLiteral("16384"));
     }},
    {"ods_empty_runs_to_the_last_row_and_column",
     [] {
         // One cell and 16,383 empty ones end at the last column, and 1 + 1,048,575 rows end at
         // the last row. The final run goes far beyond both, which is accepted because nothing in
         // it has a text.
         return odsParts(
             "<table:table-row>" + odsCell({}, "SI") +
             "<table:table-cell table:number-columns-repeated=\"16383\"/></table:table-row>"
             "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell "
             "table:number-columns-repeated=\"16384\"/></table:table-row>"
             "<table:table-row table:number-rows-repeated=\"2000000000\"><table:table-cell "
             "table:number-columns-repeated=\"2000000000\"/></table:table-row>");
     },
     nullptr,
     [](sheet::Sheet& s) {
         EXPECT_EQ(s.lastRow(), 1);
         EXPECT_EQ(s.lastColumn(), 1);
         EXPECT_EQ(s.text(1, 1), QStringLiteral("SI"));
     }},
    {"ods_rows_with_text_repeated_up_to_the_last_row",
     [] {
         // 500,000 rows with text and 548,575 empty ones make 1,048,575, so NO falls on row
         // 1048576, the last one allowed. One row more would be past the limit.
         return odsParts("<table:table-row table:number-rows-repeated=\"500000\">" +
                         odsCell({}, "SI") +
                         "</table:table-row><table:table-row "
                         "table:number-rows-repeated=\"548575\"/><table:table-row>" +
                         odsCell({}, "NO") + "</table:table-row>");
     },
     nullptr,
     [](sheet::Sheet& s) {
         EXPECT_EQ(s.lastRow(), 1048576);
         EXPECT_EQ(s.lastColumn(), 1);
         EXPECT_EQ(s.text(500000, 1), QStringLiteral("SI"));
         EXPECT_EQ(s.text(500001, 1), QString());
         EXPECT_EQ(s.text(1048576, 1), QStringLiteral("NO"));
     }},
};

// Holds no state; it is there to hand one entry of kHostile to each run of the test.
class ZipHostileFilesTest : public testing::TestWithParam<Hostile> {};

TEST_P(ZipHostileFilesTest, IsRefusedByNameOrReadWithinTheLimits) {
    const Hostile& h = GetParam();
    QTemporaryDir dir;
    // The case's name becomes the file's name, which the message of a refusal must contain.
    const QString path = dir.filePath(QString::fromLatin1(h.name) +
                                      (QByteArray(h.name).startsWith("ods") ? ".ods" : ".xlsx"));
    ziptest::makeZip(path, h.parts());
    // The sizes are falsified in the finished archive, so this has to follow makeZip(). If the
    // entry was not patched in both places, the case stops here, since it would be trying out an
    // ordinary file.
    if (h.claimed) ASSERT_TRUE(ziptest::claimSize(path, h.claimed, h.claimedSize));
    if (!h.refusal) {
        const auto book = Workbook::open(path);
        // A case without a refusal has to supply its read check, because calling an empty
        // std::function throws.
        h.read(book->sheet(1));
        return;
    }
    try {
        Workbook::open(path);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(QFileInfo(path).fileName())) << e.message().toStdString();
        // Asks for a fragment that belongs to the case, so a file refused for some other reason
        // fails the test.
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(h.refusal)))
            << e.message().toStdString();
    }
}

// Gives each run its case's name in place of a number, so a single case can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Classes, ZipHostileFilesTest, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& info) {
                             return std::string(info.param.name);
                         });

// Cells far apart never share a place in the grid, however large their row or column.
TEST(ZipGridSheetTest, CellsFarApartKeepTheirOwnTexts) {
    // Works on the grid directly, without a file, so columns beyond the 16,384 of the formats can
    // be used.
    sheet::GridSheet grid;
    grid.write(1, 5, QStringLiteral("vicino"));
    // Column 1048581 has the same low 20 bits as column 5, so a key that kept just those bits
    // would let this text replace the first one.
    grid.write(1, 5 + (1 << 20), QStringLiteral("lontano"));
    grid.write(1 << 12, 5, QStringLiteral("in basso"));
    EXPECT_EQ(grid.text(1, 5), QStringLiteral("vicino"));
    EXPECT_EQ(grid.text(1, 5 + (1 << 20)), QStringLiteral("lontano"));
    EXPECT_EQ(grid.text(1 << 12, 5), QStringLiteral("in basso"));
    EXPECT_EQ(grid.lastRow(), 1 << 12);
    // written from right to left, one cell twice and one emptied
    for (int column = 9; column >= 1; --column) grid.write(7, column, column);
    // Column 4 already holds "4" from the loop and column 6 holds "6": the later write wins, and
    // writing an empty text empties the cell while its neighbours keep theirs.
    grid.write(7, 4, QStringLiteral("ultimo"));
    grid.write(7, 6, QString());
    EXPECT_EQ(grid.text(7, 1), QStringLiteral("1"));
    EXPECT_EQ(grid.text(7, 4), QStringLiteral("ultimo"));
    EXPECT_EQ(grid.text(7, 6), QString());
    EXPECT_EQ(grid.text(7, 9), QStringLiteral("9"));
}

// A pass over the rows visits the rows that hold something, however far down they are.
TEST(ZipGridSheetTest, NextRowSkipsEmptyRowsAndRowsEmptiedByAWrite) {
    sheet::GridSheet grid;
    grid.set(1, 1, QStringLiteral("Tessera"));
    grid.set(3, 2, QStringLiteral("x"));
    grid.set(1048576, 1, QStringLiteral("in fondo"));
    QList<int> rows;
    for (int r = grid.nextRow(0); r != 0; r = grid.nextRow(r)) rows << r;
    EXPECT_EQ(rows, (QList<int>{1, 3, 1048576}));
    grid.write(3, 2, QString());  // emptied: no longer a row of work
    grid.set(2, 4, QStringLiteral("y"));
    rows.clear();
    for (int r = grid.nextRow(1); r != 0; r = grid.nextRow(r)) rows << r;
    EXPECT_EQ(rows, (QList<int>{2, 1048576}));
}

}  // namespace
