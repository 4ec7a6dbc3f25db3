/*
 * Takes the workbook stream of a sample apart into records, lets each case add a cell and, where
 * needed, a format or date mode, and puts the stream back into the document. The position of the
 * sheet is recomputed after the edit, because added globals push the sheet further down the
 * stream. The file is then opened through Workbook, and the text of G2, or the error naming it, is
 * compared with the case. Record fields count rows and columns from zero, while Workbook counts
 * from one.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include "platform/sheet/Workbook.h"
#include "platform/sheet/XlsTestBytes.h"
#include "platform/sheet/XlsWorkbook.h"

// A number reads as a date when its cell format (XF) shows one: a built-in date format or a
// custom code with days, months or years; the workbook's DATEMODE says where days are counted
// from. A serial no calendar holds is refused, naming the cell.

namespace {

using sheet::SheetError;
using sheet::xls::Record;
using xlstest::readAll;

enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kBoundSheet = 0x0085,
    kDateMode = 0x0022,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kNumber = 0x0203,
    kRk = 0x027E,
    kWindow2 = 0x023E,
};

const QString kSample = QStringLiteral(TRIVOLA_SAMPLES) + QStringLiteral("/arcieri.xls");

// Body of a NUMBER record, 14 bytes: row, column and XF index as 16-bit values at 0, 2 and 4, then
// the double at 6. The fields are copied in the byte order of the host, which must be
// little-endian as the format is. Row 1, column 6 is G2.
QByteArray number(int row, int column, int xf, double value) {
    QByteArray b(14, 0);
    const quint16 fields[] = {quint16(row), quint16(column), quint16(xf)};
    std::memcpy(b.data(), fields, sizeof fields);
    std::memcpy(b.data() + 6, &value, sizeof value);
    return b;
}

// The sample with records added: to the globals before their BOUNDSHEET (edit), to the sheet's
// cells before its WINDOW2. I2 holds a date (its format is the one used here); G2 is empty.
struct Change {
    const char* name;
    std::function<void(QList<Record>& globals, QList<Record>& cells, int dateXf)> edit;
    const char* expected;  // the text of G2, or nullptr when the file is refused
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

// An XF like the sample's first, showing format id.
Record xfWith(const QList<Record>& globals, int formatId) {
    // Copies the first XF whole and changes only bytes 2 and 3, the number format id with its low
    // byte first: 200 becomes C8 00. Without an XF in the list the result is an empty record.
    for (const Record& r : globals)
        if (r.type == kXf) {
            Record x = r;
            x.data[2] = char(formatId & 0xFF);
            x.data[3] = char(formatId >> 8);
            return x;
        }
    return {};
}

// XF records are numbered from zero in file order, so the count is also the index of the next one
// appended. Take it before inserting the new XF.
int xfCount(const QList<Record>& globals) {
    int n = 0;
    for (const Record& r : globals) n += r.type == kXf;
    return n;
}

// Inserts before the first record of the type, so repeated calls with the same type keep the order
// of the calls. If the type is absent nothing is inserted and nothing is reported.
void insertBefore(QList<Record>& records, quint16 type, const Record& r) {
    for (int i = 0; i < records.size(); ++i)
        if (records[i].type == type) {
            records.insert(i, r);
            return;
        }
}

// Body of a FORMAT record: id, length of the code in 16 bits, a zero flag byte for one-byte
// characters, then the code. The high byte of the length is fixed at zero, so a code may have at
// most 255 characters.
Record format(int id, const QByteArray& code) {
    QByteArray b;
    b.append(char(id & 0xFF)).append(char(id >> 8));
    b.append(char(code.size())).append(char(0)).append(char(0)).append(code);
    return {kFormat, b};
}

class XlsDates : public ::testing::TestWithParam<Change> {};

TEST_P(XlsDates, NumbersReadAsTheirFormatShowsThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("date.xls"));
    const QByteArray document = readAll(kSample);
    const QByteArray stream = sheet::xls::workbookStream(document);
    // Borrows the XF index of I2 on sheet 1, so cases can use a built-in date format without
    // adding one; a negative result stops the test.
    const int dateXf = sheet::xls::cellFormat(stream, 1, 2, 9);
    ASSERT_GE(dateXf, 0);

    QList<Record> globals, sheetRecords;
    // BOF and EOF can nest, as with a chart inside a sheet, so only a BOF at depth zero starts a
    // new part. Part 0 is the globals; everything after goes with the sheet.
    int depth = 0, part = -1;
    for (const Record& r : sheet::xls::parseRecords(stream)) {
        if (r.type == kBof && depth++ == 0) ++part;
        (part == 0 ? globals : sheetRecords).append(r);
        if (r.type == kEof) --depth;
    }
    QList<Record> cells;
    // The edit changes the globals in place but only collects new cells, which are put into the
    // sheet next.
    GetParam().edit(globals, cells, dateXf);
    for (const Record& c : cells) insertBefore(sheetRecords, kWindow2, c);
    for (Record& r : globals)
        if (r.type == kBoundSheet) {
            // The first four bytes of BOUNDSHEET hold the stream position of the sheet, which is
            // the length of the globals. Overwriting them leaves that length unchanged, so the
            // value stays right; done before the edit it would be stale.
            const quint32 at = quint32(sheet::xls::serializeRecords(globals).size());
            std::memcpy(r.data.data(), &at, 4);
        }
    {
        // The inner scope closes the file, so its content is flushed before Workbook opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sheet::xls::replaceWorkbookStream(
            document,
            sheet::xls::serializeRecords(globals) + sheet::xls::serializeRecords(sheetRecords)));
    }
    if (!GetParam().expected) {
        try {
            sheet::Workbook::open(path);
            FAIL() << "letto invece di essere rifiutato";
        } catch (const SheetError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("date.xls"))) << e.what();
            // The message must name the cell as well as the file, so that the user can find the
            // bad date.
            EXPECT_TRUE(e.message().contains(QStringLiteral("G2"))) << e.what();
        }
        return;
    }
    const auto book = sheet::Workbook::open(path);
    EXPECT_EQ(book->sheet(1).text(2, 7), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    CompanyRegister, XlsDates,
    ::testing::Values(
        Change{"BuiltInDateFormat",
               [](auto&, auto& cells, int xf) {
                   // Serial 38870 is 2 June 2006 when days are counted from 1900.
                   cells << Record{kNumber, number(1, 6, xf, 38870)};
               },
               "02/06/2006"},
        Change{"TimeAloneShowsTheTime",
               [](auto&, auto& cells, int xf) {
                   // No whole day, and three quarters of 24 hours is 18:00.
                   cells << Record{kNumber, number(1, 6, xf, 0.75)};
               },
               "18:00:00"},
        Change{"Base1904CountsFrom1904",
               [](auto& globals, auto& cells, int xf) {
                   // The length is given because the value contains a zero byte, where a plain
                   // literal would end. The 1904 base lies 1462 days later, which moves serial
                   // 38870 from 2 June 2006 to 3 June 2010.
                   insertBefore(globals, kBoundSheet, Record{kDateMode, QByteArray("\x01\x00", 2)});
                   cells << Record{kNumber, number(1, 6, xf, 38870)};
               },
               "03/06/2010"},
        Change{"CustomDateCode",
               [](auto& globals, auto& cells, int) {
                   // Read before the insertions, this is the index the new XF will have. That XF
                   // goes in just before BOUNDSHEET, behind the existing ones, so their indexes do
                   // not shift.
                   const int xf = xfCount(globals);
                   insertBefore(globals, kXf, format(200, "yyyy\\-mm\\-dd"));
                   insertBefore(globals, kBoundSheet, xfWith(globals, 200));
                   cells << Record{kNumber, number(1, 6, xf, 38870)};
               },
               "02/06/2006"},
        Change{"CustomCodeWithoutADateIsANumber",
               [](auto& globals, auto& cells, int) {
                   const int xf = xfCount(globals);
                   // The letters gg stand in quotes, so they are literal text and no date code.
                   // The expected text is the plain value, without the format's second decimal or
                   // suffix.
                   insertBefore(globals, kXf, format(201, "0.00\" gg\""));
                   insertBefore(globals, kBoundSheet, xfWith(globals, 201));
                   cells << Record{kNumber, number(1, 6, xf, 38870.5)};
               },
               "38870.5"},
        Change{"RkNumberWithADateFormat",
               [](auto&, auto& cells, int xf) {
                   // Keeps the row, column and XF index, the first six bytes, and drops the
                   // double: an RK record has a four-byte value there.
                   QByteArray b = number(1, 6, xf, 0).left(6);
                   // Bit 1 marks an integer held in the upper 30 bits: 38870 * 4 + 2 = 155482.
                   const quint32 rk = (38870u << 2) | 2u;
                   b.append(reinterpret_cast<const char*>(&rk), 4);
                   cells << Record{kRk, b};
               },
               "02/06/2006"},
        Change{"SerialPastYear9999IsRefused",
               [](auto&, auto& cells, int xf) {
                   // A finite double far beyond the range of an integer, so it has to be checked
                   // before any conversion to a day count.
                   cells << Record{kNumber, number(1, 6, xf, 1e300)};
               },
               nullptr},
        Change{"NegativeSerialIsRefused",
               [](auto&, auto& cells, int xf) {
                   cells << Record{kNumber, number(1, 6, xf, -5)};
               },
               nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
