/*
 * Exercises the .xls engine from both ends: through the Workbook and Sheet calls, and through the
 * BIFF records underneath. A typical test copies a sample to a temporary directory, may cut its
 * stream into substreams and edit records by hand, puts them back with writeStream, then lets
 * openXls read the result. What a save produced is checked by reopening the file, by decoding its
 * records here, and by LibreOffice where it is installed. Sheet calls count rows and columns from
 * 1, while the records count from 0.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include "platform/sheet/XlsTestBytes.h"
#include "platform/sheet/XlsWorkbook.h"
#include "support/Soffice.h"

namespace {

using sheet::SheetError;
using sheet::xls::Record;
using xlstest::Bytes;
using xlstest::readAll;

const QString kSamples = QStringLiteral(TRIVOLA_SAMPLES);

// Record types as they stand in the stream. The enum is unscoped on a 16-bit base, so its values
// compare with Record::type and initialise it without casts.
enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kFormula = 0x0006,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kShrFmla = 0x04BC,
};

// ASSERT leaves this helper but not the test that called it. The file is closed on return, so a
// caller can read the path straight away.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Tests that save work on such a copy, which keeps the samples the same for the tests that follow.
QString copyOf(const QTemporaryDir& dir, const QString& name) {
    const QString target = dir.filePath(name);
    writeAll(target, readAll(QDir(kSamples).filePath(name)));
    return target;
}

// Row and column are the record's own, counted from 0: cell(kNumber, 9, 6, ...) is the cell that
// text(10, 7) reads. The three leading fields are common to the single-cell records, and rest is
// what follows them.
Record cell(quint16 type, int row, int column, int xf, const Bytes& rest = {}) {
    return {type, Bytes().u16(row).u16(column).u16(xf).raw(rest.b).b};
}

// A formula =1 whose cached result is given as the 8 result bytes.
Record formula(int row, int column, const Bytes& result) {
    // After the 8 result bytes come the options, an unused field and the length of the expression,
    // 3 bytes: the token 0x1E for an integer and its 16-bit value 1. The cached result need not
    // agree with it, which shows whether the reader takes the cache.
    return cell(kFormula, row, column, 15,
                Bytes().raw(result.b).u16(0).u32(0).u16(3).u8(0x1E).u16(1));
}

// The closing 0xFFFF tells a reader that these 8 bytes are not a double. Kind 0 announces a text
// held in the STRING record that follows, kind 1 a boolean whose value is the third byte.
Bytes nonNumberResult(int kind, int value) {
    return Bytes().u8(kind).u8(0).u8(value).u8(0).u8(0).u8(0).u16(0xFFFF);
}

// The workbook stream of a file cut into substreams (globals first).
QList<QList<Record>> substreams(const QByteArray& stream) {
    QList<QList<Record>> out;
    int depth = 0;
    for (const Record& r : sheet::xls::parseRecords(stream)) {
        // The depth rises at a BOF and falls after an EOF, so a substream nested in a sheet stays
        // in that sheet's list. A new list starts just when the depth was 0, and records between
        // substreams are left out.
        if (r.type == kBof && depth++ == 0) out.append(QList<Record>());
        if (depth > 0) out.back().append(r);
        if (r.type == kEof) --depth;
    }
    return out;
}

QByteArray streamOf(const QString& path) {
    return sheet::xls::workbookStream(readAll(path));
}

// Rewrites the workbook stream of a file from its substreams, fixing the sheets' positions.
void writeStream(const QString& path, const QList<QList<Record>>& parts) {
    // Positions are replaced 4 bytes for 4, so the size of the globals is final before the loop
    // starts. With globals of 1,000 bytes and a first sheet of 500, the sheets are placed at 1000
    // and 1500. The BOUNDSHEET records must be in the order of the parts and as many as the parts
    // after the first.
    QList<Record> globals = parts.front();
    quint32 position = quint32(sheet::xls::serializeRecords(globals).size());
    int sheetIndex = 1;
    for (Record& r : globals) {
        if (r.type != kBoundSheet) continue;
        // A BOUNDSHEET record begins with the stream position of its sheet's BOF. Left stale after
        // an edit, it would send the reader into the middle of other records.
        r.data.replace(0, 4, Bytes().u32(position).b);
        position += quint32(sheet::xls::serializeRecords(parts[sheetIndex++]).size());
    }
    QByteArray stream = sheet::xls::serializeRecords(globals);
    for (int i = 1; i < parts.size(); ++i) stream += sheet::xls::serializeRecords(parts[i]);
    writeAll(path, sheet::xls::replaceWorkbookStream(readAll(path), stream));
}

// Inserts records into the first sheet's cell table, just before its WINDOW2 and what follows,
// and widens DIMENSIONS to take in rows x columns.
void addCells(const QString& path, const QList<Record>& cells, int rows, int columns) {
    QList<QList<Record>> parts = substreams(streamOf(path));
    QList<Record>& sheet = parts[1];
    // The search relies on the sheet having a WINDOW2 record. Since the new cells go after the
    // existing ones, callers pass rows that lie below them, already in order.
    int at = 0;
    while (sheet[at].type != 0x023E) ++at;  // WINDOW2
    for (int i = 0; i < cells.size(); ++i) sheet.insert(at + i, cells[i]);
    for (Record& r : sheet) {
        if (r.type != kDimensions) continue;
        // The limits are one past the last index counted from 0, so they equal counts from 1: a
        // last cell at row 9, column 12 is stored as 10 and 13. The casts to quint8 keep bytes
        // from 0x80 up from turning negative.
        const int oldRows = quint8(r.data[4]) | quint8(r.data[5]) << 8;
        const int oldColumns = quint8(r.data[10]) | quint8(r.data[11]) << 8;
        r.data = Bytes()
                     .u32(0)
                     .u32(std::max(rows, oldRows))
                     .u16(0)
                     .u16(std::max(columns, oldColumns))
                     .u16(0)
                     .b;
    }
    writeStream(path, parts);
}

// A workbook's first sheet as another program reads it (LibreOffice); empty when soffice is not
// installed, and the checks against it are then skipped.
struct OtherReader {
    // Without soffice the rows stay empty and nothing fails. A conversion that goes wrong leaves
    // them empty too, but is recorded as a failure here, so available() returning false does not
    // hide it.
    explicit OtherReader(const QString& path) {
        if (!sofficeAvailable()) return;
        QString error;
        rows = sofficeCsv(path, &error);
        EXPECT_FALSE(rows.isEmpty()) << error.toStdString();
    }
    bool available() const { return !rows.isEmpty(); }
    // Takes positions counted from 1, as Sheet does. value() gives an empty text for a row or
    // field the CSV lacks, such as the cells after the last one filled.
    QString text(int row, int column) const { return rows.value(row - 1).value(column - 1); }

    QVector<QStringList> rows;
};

// Low byte first: 34 12 gives 0x1234. The caller must make sure that at + 1 is inside the array.
quint16 le16(const QByteArray& b, qsizetype at) {
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}
quint32 le32(const QByteArray& b, qsizetype at) {
    return le16(b, at) | quint32(le16(b, at + 2)) << 16;
}

// The texts of the string table, decoded here apart from the engine: the SST after its two
// counts and its CONTINUE records, where a text cut by a record goes on after a byte that tells
// its width again.
QStringList sstTexts(const QByteArray& stream) {
    QList<QByteArray> parts;
    bool inTable = false;
    for (const Record& r : sheet::xls::parseRecords(stream)) {
        if (r.type == kSst) {
            // Skips the two 32-bit counts, so that the first part begins at the first string's
            // header.
            parts = {r.data.mid(8)};
            inTable = true;
        } else if (inTable && r.type == kContinue) {
            parts.append(r.data);
        } else {
            // Other record types may have CONTINUE records as well. Closing the table here keeps
            // those out of the parts.
            inTable = false;
        }
    }
    // The reading position: a part, which is one record's data, and an offset in it. The lambdas
    // below and the loop over the texts all move it.
    qsizetype part = 0, at = 0;
    const auto byte = [&] {
        // Crossing into the next part is silent here, as suits headers and formatting data.
        // Characters need more than that, and the loop over them handles the boundary before
        // calling this.
        while (at >= parts[part].size()) {
            ++part;
            at = 0;
        }
        return quint8(parts[part][at++]);
    };
    const auto word = [&] {
        // The low byte is taken in a statement of its own, which fixes the order of the two reads.
        const quint8 low = byte();
        return quint16(low | byte() << 8);
    };
    QStringList texts;
    // Ends when the last part is used up, not after the declared number of strings, so the result
    // can be held against that number. Without an SST there are no parts and the list comes back
    // empty.
    while (part < parts.size() && !(part == parts.size() - 1 && at >= parts[part].size())) {
        const quint16 cch = word();
        const quint8 flags = byte();
        const int runs = (flags & 0x08) ? word() : 0;
        const quint32 ext = (flags & 0x04) ? (word() | quint32(word()) << 16) : 0;
        bool wide = flags & 0x01;
        QString text;
        while (text.size() < cch) {
            // A record boundary inside the characters is followed by a new flags byte, and the
            // width may change there. If a text of 5 has 3 one-byte characters in the first record
            // and the next begins with 01, the last 2 take two bytes each. Read as a character,
            // that flags byte would shift all that follows.
            if (at >= parts[part].size()) {
                ++part;
                at = 0;
                wide = byte() & 0x01;
            }
            text.append(QChar(wide ? word() : byte()));
        }
        // Formatting runs take 4 bytes each and come after the characters, followed by the
        // extended data. Neither is text, but both must be stepped over to reach the next string.
        for (quint32 i = 0; i < 4u * runs + ext; ++i) byte();
        texts.append(text);
    }
    return texts;
}

// The number of distinct texts the string table says it holds.
quint32 sstUniqueCount(const QByteArray& stream) {
    // The first count, at offset 0, is the number of uses by cells. The second, at 4, is the
    // number of entries. A stream without a table gives 0.
    for (const Record& r : sheet::xls::parseRecords(stream))
        if (r.type == kSst) return le32(r.data, 4);
    return 0;
}

// Each EXTSST bucket must point at the header of its first string, inside the SST or one of its
// CONTINUE records: the string's length there matches the text at that index.
void expectExtSstMatchesStrings(const QString& path) {
    const QByteArray stream = streamOf(path);
    QByteArray extSst;
    for (const Record& r : sheet::xls::parseRecords(stream))
        if (r.type == 0x00FF) extSst = r.data;
    ASSERT_FALSE(extSst.isEmpty());
    const QStringList texts = sstTexts(stream);
    EXPECT_EQ(quint32(texts.size()), sstUniqueCount(stream));
    // EXTSST starts with the number of strings in a bucket, then has 8 bytes for each bucket: a
    // 32-bit stream position, a 16-bit offset inside the record and 16 unused bits.
    const int perBucket = le16(extSst, 0);
    for (int bucket = 0; 2 + 8 * bucket < extSst.size(); ++bucket) {
        const quint32 position = le32(extSst, 2 + 8 * bucket);
        const quint16 inRecord = le16(extSst, 6 + 8 * bucket);
        // The offset counts from the record's header, so the difference is where the record
        // starts. The first string of an SST at 5000 is at 5012 with offset 12, 4 bytes of header
        // and 8 of counts, and 5012 - 12 leads back to the type field at 5000.
        const quint16 type = le16(stream, position - inRecord);
        EXPECT_TRUE(type == kSst || type == kContinue) << "bucket " << bucket;
        // Bucket 3 of 8 strings each begins at text 24. The assertion stops a bucket too many from
        // indexing past the list.
        ASSERT_LT(bucket * perBucket, texts.size());
        EXPECT_EQ(le16(stream, position), texts[bucket * perBucket].size()) << "bucket " << bucket;
    }
}

struct Text {
    int row;
    int column;
    QString text;
};

void expectTexts(sheet::Sheet& s, const std::vector<Text>& cells) {
    for (const Text& c : cells)
        EXPECT_EQ(s.text(c.row, c.column), c.text) << "riga " << c.row << ", colonna " << c.column;
}

// ---- Reading --------------------------------------------------------------------------------

struct Extent {
    const char* file;
    int lastRow;
    int lastColumn;
};

// GoogleTest finds this overload through the namespace of Extent, so it has to stay beside the
// type. It makes the parameter show as a file name.
void PrintTo(const Extent& e, std::ostream* os) {
    *os << e.file;
}

class XlsSampleExtent : public ::testing::TestWithParam<Extent> {};

TEST_P(XlsSampleExtent, LastRowAndColumnHoldContent) {
    const auto book = sheet::openXls(QDir(kSamples).filePath(QString::fromLatin1(GetParam().file)));
    EXPECT_EQ(book->format(), sheet::Format::Xls);
    ASSERT_EQ(book->sheetCount(), 1);
    sheet::Sheet& s = book->sheet(1);
    EXPECT_EQ(s.lastRow(), GetParam().lastRow);
    EXPECT_EQ(s.lastColumn(), GetParam().lastColumn);
    // A row past the end reads as an empty text and is not an error.
    EXPECT_EQ(s.text(s.lastRow() + 1, 1), QString());
}

INSTANTIATE_TEST_SUITE_P(
    XlsSamples, XlsSampleExtent,
    ::testing::Values(Extent{"arcieri.xls", 203, 24}, Extent{"compagnie_16col.xls", 9, 16},
                      Extent{"compagnie_13col.xls", 9, 13}, Extent{"iscritti_11col.xls", 61, 11},
                      Extent{"iscritti_12col.xls", 61, 12}),
    [](const auto& info) {
        // Test names may hold letters, digits and underscores but no dot, so the extension goes:
        // compagnie_16col.xls becomes compagnie_16col.
        return QString::fromLatin1(info.param.file).section(u'.', 0, 0).toStdString();
    });

// text() must give what a user sees: a number without needless decimals, a date as day/month/year,
// a typed text as it is. The accented words show that the characters are decoded properly.
TEST(XlsRead, ArcherRegisterCellsReadAsTheUserSeesThem) {
    const auto book = sheet::openXls(QDir(kSamples).filePath(QStringLiteral("arcieri.xls")));
    expectTexts(book->sheet(1), {
                                    {1, 1, QStringLiteral("Tessera")},
                                    {1, 12, QStringLiteral("Città")},
                                    {2, 1, QStringLiteral("24288")},        // card typed as text
                                    {3, 1, QStringLiteral("90401")},        // card as a number
                                    {2, 9, QStringLiteral("23/03/1999")},   // date cell
                                    {5, 17, QStringLiteral("31/02/2020")},  // impossible date, text
                                    {2, 7, QString()},                      // nothing there
                                    {2, 12, QStringLiteral("FORLÌ")},
                                    {3, 3, QStringLiteral("NOÈ")},
                                    {4, 6, QStringLiteral("Vero")},
                                    {9, 1, QString()},  // the empty row
                                    {203, 1, QStringLiteral("ABC")},
                                });
}

// Spaces around a text belong to it: " SI" and " 4 " must come back untrimmed, while the number 3
// in the same column has none.
TEST(XlsRead, OtherSamplesKeepTextsNumbersAndDates) {
    const auto companies =
        sheet::openXls(QDir(kSamples).filePath(QStringLiteral("compagnie_16col.xls")));
    expectTexts(companies->sheet(1), {
                                         {2, 11, QStringLiteral("non affiliata")},
                                         {3, 11, QStringLiteral("02/06/2006")},
                                         {5, 6, QStringLiteral("L'AQUILA")},
                                         {9, 11, QString()},
                                         {2, 14, QStringLiteral(" SI")},
                                     });
    const auto entrants =
        sheet::openXls(QDir(kSamples).filePath(QStringLiteral("iscritti_12col.xls")));
    expectTexts(entrants->sheet(1), {
                                        {2, 2, QStringLiteral("44273")},
                                        {2, 11, QStringLiteral("3")},
                                        {4, 11, QStringLiteral(" 4 ")},
                                        {2, 12, QStringLiteral("€ 15 contanti")},
                                        {3, 4, QStringLiteral("JOSÉ")},
                                    });
}

// Row 10 of compagnie_13col gets one cell of each kind the samples lack.
QList<Record> everyKindOfCell() {
    // The records are in column order after their ROW. BOOLERR holds a value and a flag, where 1
    // means an error code. MULBLANK and MULRK give the row, the first column, the cells and the
    // last column. An RK number with bit 1 set is an integer shifted left by 2: 7 << 2 | 2 is 30,
    // and 30 >> 2 is 7 again. The MULRK cells have formats 16, 17 and 18, so the writing test can
    // tell which format ended up where.
    return {
        {kRow, Bytes().u16(9).u16(0).u16(13).u16(0xFF).u32(0).u16(0x100).u16(15).b},
        cell(kBoolErr, 9, 0, 15, Bytes().u8(1).u8(0)),
        cell(kBoolErr, 9, 1, 15, Bytes().u8(0).u8(0)),
        cell(kBoolErr, 9, 2, 15, Bytes().u8(0x07).u8(1)),
        formula(9, 3, Bytes().f64(42.5)),
        formula(9, 4, nonNumberResult(0, 0)),
        {kString, Bytes().u16(4).u8(0).raw("CIAO").b},
        formula(9, 5, nonNumberResult(1, 1)),
        cell(kNumber, 9, 6, 15, Bytes().f64(12345.0)),
        cell(kNumber, 9, 7, 15, Bytes().f64(3.25)),
        {kMulBlank, Bytes().u16(9).u16(8).u16(16).u16(16).u16(9).b},
        {kMulRk, Bytes()
                     .u16(9)
                     .u16(10)
                     .u16(16)
                     .u32(7 << 2 | 2)
                     .u16(17)
                     .u32(8 << 2 | 2)
                     .u16(18)
                     .u32(9 << 2 | 2)
                     .u16(12)
                     .b},
    };
}

// Booleans read as Italian words and an error as its usual sign. Formulas give their cached
// result, 42.5 or CIAO, although the expression is =1, and the two cells of the blank run read as
// empty.
TEST(XlsRead, EveryKindOfCellReadsAsText) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("compagnie_13col.xls"));
    addCells(path, everyKindOfCell(), 10, 13);
    const auto book = sheet::openXls(path);
    sheet::Sheet& s = book->sheet(1);
    expectTexts(s, {
                       {10, 1, QStringLiteral("VERO")},
                       {10, 2, QStringLiteral("FALSO")},
                       {10, 3, QStringLiteral("#DIV/0!")},
                       {10, 4, QStringLiteral("42.5")},
                       {10, 5, QStringLiteral("CIAO")},
                       {10, 6, QStringLiteral("VERO")},
                       {10, 7, QStringLiteral("12345")},
                       {10, 8, QStringLiteral("3.25")},
                       {10, 9, QString()},
                       {10, 10, QString()},
                       {10, 11, QStringLiteral("7")},
                       {10, 12, QStringLiteral("8")},
                       {10, 13, QStringLiteral("9")},
                   });
    EXPECT_EQ(s.lastRow(), 10);
    EXPECT_EQ(s.lastColumn(), 13);
}

// ---- Writing --------------------------------------------------------------------------------

TEST(XlsWrite, CellsInsideRunsAndFormulasAreReplacedKeepingTheirFormat) {
    // A cell inside a run has no record of its own. To replace it the engine must take the run
    // apart and still keep the value and format of the cells on either side.
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("compagnie_13col.xls"));
    addCells(path, everyKindOfCell(), 10, 13);
    {
        // The inner scope releases the workbook before the file is read again below.
        const auto book = sheet::openXls(path);
        sheet::Sheet& s = book->sheet(1);
        s.write(10, 12, QStringLiteral("X"));     // middle of the MULRK run
        s.write(10, 9, 5);                        // first of the MULBLANK pair
        s.write(10, 5, QStringLiteral("nuovo"));  // formula with a STRING record after it
        s.write(10, 2, qint64(1));                // BOOLERR
        book->save();
        // The open workbook must still give the new text after its save.
        EXPECT_EQ(s.text(10, 12), QStringLiteral("X"));
    }
    const QByteArray stream = streamOf(path);
    // The STRING record carried the cached text of the formula that was replaced. It has to go
    // with the formula, since it would otherwise follow a cell it does not belong to.
    for (const Record& r : sheet::xls::parseRecords(stream)) EXPECT_NE(r.type, kString);
    // Columns 11 to 13 are the old MULRK run. Its neighbours keep 16 and 18, and the X in the
    // middle takes over the 17 of the number it replaced.
    EXPECT_EQ(sheet::xls::cellFormat(stream, 1, 10, 11), 16);
    EXPECT_EQ(sheet::xls::cellFormat(stream, 1, 10, 12), 17);
    EXPECT_EQ(sheet::xls::cellFormat(stream, 1, 10, 13), 18);
    EXPECT_EQ(sheet::xls::cellFormat(stream, 1, 10, 9), 16);
    EXPECT_EQ(sheet::xls::cellFormat(stream, 1, 10, 10), 16);
    const auto book = sheet::openXls(path);
    expectTexts(book->sheet(1), {
                                    {10, 1, QStringLiteral("VERO")},
                                    {10, 2, QStringLiteral("1")},
                                    {10, 4, QStringLiteral("42.5")},
                                    {10, 5, QStringLiteral("nuovo")},
                                    {10, 6, QStringLiteral("VERO")},
                                    {10, 9, QStringLiteral("5")},
                                    {10, 10, QString()},
                                    {10, 11, QStringLiteral("7")},
                                    {10, 12, QStringLiteral("X")},
                                    {10, 13, QStringLiteral("9")},
                                });
    const OtherReader other(path);
    if (other.available()) {
        EXPECT_EQ(other.text(10, 12), QStringLiteral("X"));
        EXPECT_EQ(other.text(10, 9), QStringLiteral("5"));
    }
}

TEST(XlsWrite, TextsAndNumbersReadBackAfterSaveWithEveryOtherCellUnchanged) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("arcieri.xls"));
    // 305 characters, more than a one-byte length could tell.
    const QString longText = QString(300, u'A') + QStringLiteral(" fine");
    // Numbers are listed by the text they must read back as. Rows 2 to 4 lie in the sample's area,
    // while column 25 and row 205 are outside its 24 columns and 203 rows.
    const std::vector<Text> written{
        {2, 2, QStringLiteral("DELL'ARCO NICOLÒ – 5 €")},
        {3, 11, longText},
        {4, 24, QStringLiteral("ASSOCIATIVA")},  // already in the string table
        {2, 25, QStringLiteral("nuova colonna")},
        {2, 1, QStringLiteral("12345")},
        {205, 1, QStringLiteral("99999999")},
        {205, 2, QStringLiteral("1099511627776")},
    };
    // Opened before the save and read after it, this workbook must go on giving the old texts
    // although the file beneath it has changed.
    const auto original = sheet::openXls(path);
    const QByteArray before = streamOf(path);
    const quint32 stringsBefore = sstUniqueCount(before);
    {
        const auto book = sheet::openXls(path);
        sheet::Sheet& s = book->sheet(1);
        s.write(2, 2, written[0].text);
        s.write(3, 11, longText);
        s.write(4, 24, QStringLiteral("ASSOCIATIVA"));
        s.write(2, 25, QStringLiteral("nuova colonna"));
        s.write(2, 1, 12345);
        s.write(205, 1, qint64(99999999));
        // 2 to the 40th is 1099511627776, too large for a 32-bit integer, and must come back digit
        // for digit.
        s.write(205, 2, qint64(1) << 40);
        // The same texts are expected at three moments: while unsaved, after the save in the same
        // workbook, and after opening the file anew.
        expectTexts(s, written);
        book->save();
        expectTexts(s, written);
    }
    const auto book = sheet::openXls(path);
    sheet::Sheet& s = book->sheet(1);
    expectTexts(s, written);
    // Row 205 was written and 204 skipped, so the extent grows from 203 to 205 over an empty row,
    // and from 24 to 25 columns.
    EXPECT_EQ(s.lastRow(), 205);
    EXPECT_EQ(s.lastColumn(), 25);
    const OtherReader other(path);
    if (other.available()) {
        for (const Text& c : written)
            EXPECT_EQ(other.text(c.row, c.column), c.text) << c.row << "," << c.column;
    }
    for (int row = 1; row <= 203; ++row)
        for (int column = 1; column <= 24; ++column) {
            const bool isWritten = std::any_of(written.begin(), written.end(), [&](const Text& c) {
                return c.row == row && c.column == column;
            });
            if (!isWritten) {
                ASSERT_EQ(s.text(row, column), original->sheet(1).text(row, column))
                    << row << "," << column;
            }
        }
    const QByteArray after = streamOf(path);
    // A replaced cell keeps the format it had. Cells outside the old area had none to keep and are
    // left out here.
    for (const Text& c : written)
        if (c.row <= 203 && c.column <= 24) {
            EXPECT_EQ(sheet::xls::cellFormat(after, 1, c.row, c.column),
                      sheet::xls::cellFormat(before, 1, c.row, c.column));
        }
    // A cell in a row the sample did not have gets format 15, the default cell format of the file
    // type.
    EXPECT_EQ(sheet::xls::cellFormat(after, 1, 205, 1), 15);
    // Three new texts; "ASSOCIATIVA" reuses its entry.
    EXPECT_EQ(sstUniqueCount(after), stringsBefore + 3);
    // The entries really present must match the declared count, which a save could update without
    // adding the strings, or the reverse.
    EXPECT_EQ(quint32(sstTexts(after).size()), stringsBefore + 3);
}

TEST(XlsWrite, ALargeStringTableSpansContinueRecordsAcrossTwoSaves) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("iscritti_11col.xls"));
    // Texts with the euro sign take two bytes a character, the others one: both get split.
    auto textFor = [](int i) {
        // The thirty texts come to about 32,000 bytes: fifteen of some 720 characters at two bytes
        // and fifteen of about the same length at one. A BIFF8 record holds at most 8,224 bytes,
        // so the table must be split several times. Lengths and letters change with i, so a text
        // read from the wrong place does not match.
        const QString head = i % 2 ? QStringLiteral("%1 NICOLÒ ") : QStringLiteral("%1 € ");
        return head.arg(i) + QString(700 + i, QChar(u'a' + i % 26));
    };
    {
        const auto book = sheet::openXls(path);
        for (int i = 0; i < 30; ++i) book->sheet(1).write(2 + i, 10, textFor(i));
        book->save();
        // The second save starts from a table that the first one already split, and must extend it
        // without losing or repeating the flags bytes at the boundaries.
        book->sheet(1).write(40, 10, QStringLiteral("dopo il primo salvataggio"));
        book->save();
    }
    int continues = 0;
    for (const Record& r : sheet::xls::parseRecords(streamOf(path)))
        continues += r.type == kContinue;
    EXPECT_GE(continues, 2);
    const auto book = sheet::openXls(path);
    const OtherReader other(path);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(book->sheet(1).text(2 + i, 10), textFor(i));
        if (other.available()) EXPECT_EQ(other.text(2 + i, 10), textFor(i));
    }
    EXPECT_EQ(book->sheet(1).text(40, 10), QStringLiteral("dopo il primo salvataggio"));
    // The positions in EXTSST depend on where the records were split, so they are checked on the
    // file of the second save.
    expectExtSstMatchesStrings(path);
    // A cell that was not written still finds its string, so the old entries kept their indexes.
    EXPECT_EQ(book->sheet(1).text(2, 3), QStringLiteral("SANNA"));
}

TEST(XlsWrite, OnlyTheWrittenSheetChanges) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("compagnie_13col.xls"));
    QList<QList<Record>> parts = substreams(streamOf(path));
    int boundSheet = 0;
    while (parts[0][boundSheet].type != kBoundSheet) ++boundSheet;
    // The sample has a single sheet, so a second is made by copying this record and the whole
    // sheet substream. The new record goes right after the first and the new part at the end, the
    // matching order writeStream needs.
    Record second = parts[0][boundSheet];
    // The first 6 bytes, position and options, are kept, and writeStream corrects the position.
    // The name follows as its length 7, a 0 for one byte a character, and the letters.
    second.data = second.data.left(6) + Bytes().u8(7).u8(0).raw("Foglio2").b;
    parts[0].insert(boundSheet + 1, second);
    parts.append(parts[1]);
    writeStream(path, parts);
    // Part 0 is the globals, so index 2 is the second sheet.
    const QByteArray secondBefore = sheet::xls::serializeRecords(substreams(streamOf(path))[2]);
    {
        const auto book = sheet::openXls(path);
        ASSERT_EQ(book->sheetCount(), 2);
        book->sheet(1).write(3, 2, QStringLiteral("ARCIERI DELL'ISOLA"));
        book->sheet(1).write(12, 1, 7);
        book->save();
    }
    const QList<QList<Record>> saved = substreams(streamOf(path));
    ASSERT_EQ(saved.size(), 3);
    // The second sheet moves in the stream as the first grows, but its records must be the same
    // byte for byte.
    EXPECT_EQ(sheet::xls::serializeRecords(saved[2]), secondBefore);
    const auto book = sheet::openXls(path);
    EXPECT_EQ(book->sheet(1).text(3, 2), QStringLiteral("ARCIERI DELL'ISOLA"));
    EXPECT_EQ(book->sheet(1).text(12, 1), QStringLiteral("7"));
    EXPECT_EQ(book->sheet(2).text(3, 2), QStringLiteral("A.S.D. ARCIERI AOSTA"));
    // Row 12 was added to the first sheet. The second still ends at row 9, so the two do not share
    // their extent.
    EXPECT_EQ(book->sheet(2).lastRow(), 9);
    const OtherReader other(path);
    if (other.available()) EXPECT_EQ(other.text(3, 2), QStringLiteral("ARCIERI DELL'ISOLA"));
}

TEST(XlsWrite, IndexAndDbCellRecordsThatWouldPointAmissAreDropped) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("compagnie_13col.xls"));
    QList<QList<Record>> parts = substreams(streamOf(path));
    // INDEX and DBCELL hold stream positions and distances between records, which go stale once
    // cells change size. The sample gets one of each with made-up values: INDEX after the BOF,
    // DBCELL at the end of the cell table.
    parts[1].insert(1, Record{0x020B, Bytes().u32(0).u32(0).u32(9).u32(0).u32(4242).b});
    int window = 0;
    while (parts[1][window].type != 0x023E) ++window;
    parts[1].insert(window, Record{0x00D7, Bytes().u32(100).u16(0).b});
    writeStream(path, parts);
    {
        const auto book = sheet::openXls(path);
        book->sheet(1).write(4, 1, QStringLiteral("09ABCD"));
        book->save();
    }
    for (const Record& r : sheet::xls::parseRecords(streamOf(path))) {
        // Neither record may survive the save, and the cells read below must not depend on them.
        EXPECT_NE(r.type, 0x020B);
        EXPECT_NE(r.type, 0x00D7);
    }
    const auto book = sheet::openXls(path);
    EXPECT_EQ(book->sheet(1).text(4, 1), QStringLiteral("09ABCD"));
    EXPECT_EQ(book->sheet(1).text(9, 2), QStringLiteral("COMPAGNIA ARCIERI FORLÌ"));
}

TEST(XlsWrite, CellsBeyondTheFormatsLimitsAreRefused) {
    const auto book =
        sheet::openXls(QDir(kSamples).filePath(QStringLiteral("compagnie_13col.xls")));
    // The format ends at row 65,536 and column 256, so these are the first positions past each
    // edge. The refusal comes at write(), before any save, which is why the sample can be opened
    // in place.
    EXPECT_THROW(book->sheet(1).write(65537, 1, 1), SheetError);
    EXPECT_THROW(book->sheet(1).write(1, 257, 1), SheetError);
    EXPECT_THROW(book->sheet(2), SheetError);
}

// ---- Failures -------------------------------------------------------------------------------

struct BadFile {
    const char* name;
    // A function rather than bytes, so the content is made while the test runs and not when the
    // cases are registered. A failure while making it is then reported by the test that needed it.
    std::function<QByteArray()> content;
};

// the test list names the case, not its bytes
void PrintTo(const BadFile& f, std::ostream* os) {
    *os << f.name;
}

QByteArray sampleBytes(const char* name) {
    return readAll(QDir(kSamples).filePath(QString::fromLatin1(name)));
}

// A sample whose globals are changed by edit.
QByteArray withGlobals(const std::function<void(QList<Record>&)>& edit) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("compagnie_13col.xls"));
    QList<QList<Record>> parts = substreams(streamOf(path));
    // The edit may add or remove records as well as change them, since writeStream works out the
    // positions afterwards. The bytes are read back before the temporary directory goes.
    edit(parts[0]);
    writeStream(path, parts);
    return readAll(path);
}

// A sample whose first sheet is changed by edit.
QByteArray withSheet(const std::function<void(QList<Record>&)>& edit) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("compagnie_13col.xls"));
    QList<QList<Record>> parts = substreams(streamOf(path));
    edit(parts[1]);
    writeStream(path, parts);
    return readAll(path);
}

class XlsUnreadable : public ::testing::TestWithParam<BadFile> {};

TEST_P(XlsUnreadable, IsASheetErrorNamingTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rotto.xls"));
    writeAll(path, GetParam().content());
    // The message is examined too, so EXPECT_THROW would not do. An exception of another type is
    // not caught here and fails the test.
    try {
        sheet::openXls(path);
        FAIL() << "aperto senza errori";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("rotto.xls"))) << e.what();
    }
}

// The cases fail at different depths: no compound document at all, a signature with nonsense or
// half a file behind it, and well-formed files whose records are refused. The last one sets the
// high byte of the version in the globals' BOF to 5, where BIFF8 has 6.
INSTANTIATE_TEST_SUITE_P(
    XlsFiles, XlsUnreadable,
    ::testing::Values(
        BadFile{"Empty", [] { return QByteArray(); }},
        BadFile{"TextRenamed", [] { return QByteArray("Cognome;Nome\nROSSI;MARIO\n"); }},
        BadFile{"RandomAfterSignature",
                [] {
                    QByteArray b = QByteArray::fromHex("D0CF11E0A1B11AE1");
                    // The filler is computed, 13 and then 151 for the first two bytes, so each run
                    // gets the same content.
                    for (int i = 0; i < 4096; ++i) b.append(char((i * 7919 + 13) % 251));
                    return b;
                }},
        BadFile{"FirstHalfOfASample",
                [] {
                    const QByteArray b = sampleBytes("arcieri.xls");
                    return b.left(b.size() / 2);
                }},
        BadFile{"Encrypted",
                [] {
                    return withGlobals([](QList<Record>& g) {
                        // A FILEPASS record right after the BOF marks the stream as encrypted. The
                        // fields after it are made up, as the reader must stop at the record
                        // itself.
                        g.insert(1, Record{kFilePass, Bytes().u16(0).u16(0x1234).u16(0x5678).b});
                    });
                }},
        BadFile{"OlderBiffVersion",
                [] { return withGlobals([](QList<Record>& g) { g[0].data[1] = 0x05; }); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Some programs write a sheet's declared area wrong: its cells are read all the same.
TEST(XlsWorkbook, CellsOutsideTheDeclaredAreaAreRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("area.xls"));
    // The declared area shrinks to one row and one column, while the cell records stay where they
    // were.
    writeAll(path, withSheet([](QList<Record>& sheet) {
                 for (Record& r : sheet)
                     if (r.type == kDimensions)
                         r.data = Bytes().u32(0).u32(1).u16(0).u16(1).u16(0).b;
             }));
    const auto original =
        sheet::openXls(QDir(kSamples).filePath(QStringLiteral("compagnie_13col.xls")));
    const auto book = sheet::openXls(path);
    // A reader that relied on the declared area would stop at row 1. The extent has to come from
    // the cells and equal that of the untouched sample.
    EXPECT_EQ(book->sheet(1).lastRow(), original->sheet(1).lastRow());
    EXPECT_EQ(book->sheet(1).text(2, 2), original->sheet(1).text(2, 2));
}

TEST(XlsSave, AFailedSaveLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("compagnie_13col.xls"));
    // Kept in memory because the file is removed below and put back later.
    const QByteArray original = readAll(path);
    const auto book = sheet::openXls(path);
    book->sheet(1).write(2, 2, QStringLiteral("mai scritto"));
    // A directory where the file was: nothing can replace it.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("compagnie_13col.xls")));
    EXPECT_THROW(book->save(), SheetError);
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Shows that no temporary file of the failed save is left in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    // Put back, the same workbook saves what it holds.
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("compagnie_13col.xls")));
    writeAll(path, original);
    // The failure must not drop the pending change: the same workbook saves it once the path can
    // be written again.
    book->save();
    EXPECT_EQ(sheet::openXls(path)->sheet(1).text(2, 2), QStringLiteral("mai scritto"));
}

TEST(XlsSave, AFormulaOtherCellsShareIsNotOverwritten) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("compagnie_13col.xls"));
    // The SHRFMLA record follows the first formula of its range, which is row 9 and columns 0 to
    // 1, and is counted as used by two cells. Replacing that first cell would take the expression
    // away from the second.
    addCells(path,
             {formula(9, 0, Bytes().f64(1)),
              {kShrFmla, Bytes().u16(9).u16(9).u8(0).u8(1).u8(0).u8(2).u16(3).u8(0x1E).u16(1).b},
              formula(9, 1, Bytes().f64(1))},
             10, 2);
    const QByteArray before = readAll(path);
    const auto book = sheet::openXls(path);
    book->sheet(1).write(10, 1, QStringLiteral("no"));
    // write() accepts the value and save() is what refuses, so the file's bytes are compared to
    // show that it stopped before changing them.
    EXPECT_THROW(book->save(), SheetError);
    EXPECT_EQ(readAll(path), before);
}

// ---- Another reader -------------------------------------------------------------------------

// The rows of a CSV file LibreOffice wrote: fields split at commas, quotes around some.
QList<QStringList> csvRows(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QList<QStringList> rows;
    // Lines are cut before quotes are looked at, so the cells must hold no line break. The newline
    // at the end of the file gives one more row with a single empty field.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        QStringList fields{QString()};
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            // A doubled quote inside a quoted field stands for one, and ++i steps over the second.
            // The line "a ""b"", c",d gives the fields a "b", c and d, its first comma being
            // inside quotes.
            if (c == u'"' && quoted && i + 1 < line.size() && line[i + 1] == u'"')
                fields.back().append(line[++i]);
            else if (c == u'"')
                quoted = !quoted;
            else if (c == u',' && !quoted)
                fields.append(QString());
            else if (c != u'\r')
                fields.back().append(c);
        }
        rows.append(fields);
    }
    return rows;
}

// Every cell LibreOffice reads from the file is the one our reader gives.
void expectLibreOfficeAgrees(const QString& soffice, const QString& path) {
    const QString outDir = QFileInfo(path).dir().filePath(QStringLiteral("csv"));
    QProcess p;
    // The numbers in the filter are the character codes of the comma and the double quote, and the
    // code for UTF-8, which is what csvRows expects.
    p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                      QStringLiteral("--outdir"), outDir, path});
    // Allows three minutes, as the default wait of QProcess is far shorter than a start of
    // LibreOffice can take.
    ASSERT_TRUE(p.waitForFinished(180000));
    const QList<QStringList> rows =
        csvRows(QDir(outDir).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".csv")));
    const auto book = sheet::openXls(path);
    sheet::Sheet& s = book->sheet(1);
    // Not an equality, because the CSV can have the extra row that its closing newline makes.
    ASSERT_GE(rows.size(), s.lastRow());
    for (int row = 1; row <= s.lastRow(); ++row)
        for (int column = 1; column <= s.lastColumn(); ++column) {
            const QStringList& fields = rows[row - 1];
            // A row may have fewer fields than the sheet has columns. The ones it lacks count as
            // empty.
            const QString seen = column <= fields.size() ? fields[column - 1] : QString();
            ASSERT_EQ(seen, s.text(row, column)) << row << "," << column;
        }
}

TEST(XlsSave, LibreOfficeReadsTheSavedFiles) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Skipped rather than passed, so a run without LibreOffice shows that this comparison did not
    // take place.
    if (soffice.isEmpty()) GTEST_SKIP() << "soffice non installato";
    QTemporaryDir dir;
    const QString archers = copyOf(dir, QStringLiteral("arcieri.xls"));
    {
        const auto book = sheet::openXls(archers);
        book->sheet(1).write(2, 2, QStringLiteral("D'ANGELO NICOLÒ – 5 €"));
        book->sheet(1).write(4, 7, 4242);  // first and middle cells of a MULRK run
        book->sheet(1).write(4, 8, QStringLiteral("da verificare"));
        // A number in a row the sample lacks, and below it a text in a new column: the other
        // program must accept the widened sheet as well.
        book->sheet(1).write(205, 1, 99999999);
        book->sheet(1).write(2, 25, QStringLiteral("nuova colonna"));
        book->save();
    }
    expectLibreOfficeAgrees(soffice, archers);
    const QString entrants = copyOf(dir, QStringLiteral("iscritti_11col.xls"));
    {
        const auto book = sheet::openXls(entrants);
        // 39 texts of about 605 characters, two bytes each because of the euro sign, make some
        // 47,000 bytes. The string table then spans several records, and LibreOffice has to join
        // the split texts as our reader does.
        for (int row = 2; row <= 40; ++row)
            book->sheet(1).write(row, 10, QStringLiteral("%1 € ").arg(row) + QString(600, u'x'));
        book->save();
    }
    expectLibreOfficeAgrees(soffice, entrants);
}

}  // namespace
