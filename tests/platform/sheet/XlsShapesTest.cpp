#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/sheet/CompoundFile.h"
#include "platform/sheet/SheetError.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/XlsWorkbook.h"
#include "support/Soffice.h"
#include "support/shapes/SheetShapes.h"

// The .xls shapes of the benchmark read for what they hold: a string table split over a record
// per string, thousands of sheet entries naming one worksheet, and containers damaged only
// outside the workbook, which LibreOffice reads and so must we, cell for cell.

namespace {

using sheet::SheetError;
using sheet::xls::Record;

shapes::Shape shapeNamed(const QString& name) {
    for (shapes::Shape& s : shapes::xlsShapes())
        if (s.name == name) return s;
    ADD_FAILURE() << "no shape " << name.toStdString();
    return {};
}

QString written(const QTemporaryDir& dir, const QByteArray& bytes,
                const QString& name = QStringLiteral("arcieri.xls")) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_EQ(f.write(bytes), bytes.size());
    return path;
}

TEST(XlsShapes, StringsSplitOverARecordEachReadInFull) {
    QTemporaryDir dir;
    const auto book = sheet::Workbook::open(
        written(dir, shapeNamed(QStringLiteral("xls_strings_over_40000_continues")).make()));
    sheet::Sheet& s = book->sheet(1);
    EXPECT_EQ(s.lastRow(), 4);
    EXPECT_EQ(s.lastColumn(), 24);
    EXPECT_EQ(s.text(1, 24), QStringLiteral("Tipo tessera"));
    EXPECT_EQ(s.text(3, 2), QStringLiteral("COGNOME1"));
    EXPECT_EQ(s.text(4, 1), QStringLiteral("10002"));
}

TEST(XlsShapes, StringCutOverARecordACharacterReadsWhole) {
    QTemporaryDir dir;
    const auto book = sheet::Workbook::open(
        written(dir, shapeNamed(QStringLiteral("xls_string_of_32767_over_a_record_each")).make()));
    EXPECT_EQ(book->sheet(1).text(2, 2), QString(32767, u'A'));
    EXPECT_EQ(book->sheet(1).text(2, 3), QStringLiteral("NOME0"));
}

TEST(XlsShapes, SheetEntriesNamingOneStreamShareItsCellsAndItsEdits) {
    QTemporaryDir dir;
    const QString path =
        written(dir, shapeNamed(QStringLiteral("xls_1000_sheets_one_stream")).make());
    {
        const auto book = sheet::Workbook::open(path);
        ASSERT_EQ(book->sheetCount(), 1000);
        EXPECT_EQ(&book->sheet(1), &book->sheet(1000));
        EXPECT_EQ(book->sheet(1000).text(1201, 2), QStringLiteral("COGNOME1199"));
        book->sheet(500).write(2, 2, QStringLiteral("ROSSI"));
        book->save();
    }
    const auto again = sheet::Workbook::open(path);
    ASSERT_EQ(again->sheetCount(), 1000);
    EXPECT_EQ(again->sheet(1).text(2, 2), QStringLiteral("ROSSI"));
    EXPECT_EQ(again->sheet(1000).text(2, 2), QStringLiteral("ROSSI"));
    EXPECT_EQ(again->sheet(1).text(3, 2), QStringLiteral("COGNOME1"));
}

// ---- A cell pointing at a string the table does not hold ------------------------------------

// An archer register of 60 archers in a sound document.
QByteArray soundDocument(const QByteArray& stream) {
    sheet::cfb::Entry workbook;
    workbook.name = QStringLiteral("Workbook");
    workbook.data = stream;
    sheet::cfb::Entry root;
    root.name = QStringLiteral("Root Entry");
    root.storage = true;
    root.children.push_back(workbook);
    return sheet::cfb::write(root);
}

QList<Record> registerRecords() {
    return sheet::xls::parseRecords(sheet::xls::workbookStream(
        shapeNamed(QStringLiteral("xls_properties_chain_short")).make()));
}

quint32 get32(const QByteArray& b, int at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 |
           quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}
void set32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The strings the register's table holds.
quint32 stringCount() {
    for (const Record& r : registerRecords())
        if (r.type == 0x00FC) return get32(r.data, 4);
    return 0;
}

// The register with its cell B2 (a LABELSST) pointing at string index, and its table claiming
// to hold claimed strings when given.
QByteArray withLabelIndex(quint32 index, quint32 claimed = 0) {
    QList<Record> records = registerRecords();
    bool pointed = false;
    for (Record& r : records) {
        if (r.type == 0x00FC && claimed) set32(r.data, 4, claimed);
        if (r.type == 0x00FD && get32(r.data, 0) == 0x00010001) {
            set32(r.data, 6, index);
            pointed = true;
        }
    }
    EXPECT_TRUE(pointed);
    return soundDocument(sheet::xls::serializeRecords(records));
}

struct MissingString {
    const char* name;
    std::function<QByteArray()> content;
};

void PrintTo(const MissingString& m, std::ostream* os) {
    *os << m.name;
}

class XlsMissingString : public testing::TestWithParam<MissingString> {};

TEST_P(XlsMissingString, IsRefusedNamingTheCell) {
    QTemporaryDir dir;
    const QString path = written(dir, GetParam().content(), QStringLiteral("iscritti.xls"));
    try {
        sheet::Workbook::open(path);
        FAIL() << "read a cell whose text is not in the file";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Il file iscritti.xls non è un foglio di calcolo leggibile: ")))
            << e.what();
        EXPECT_TRUE(
            e.message().contains(QStringLiteral("la cella B2 rimanda a un testo che non esiste")))
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    XlsShapes, XlsMissingString,
    testing::Values(
        MissingString{"OneIndexPastTheTable", [] { return withLabelIndex(stringCount()); }},
        MissingString{"FarPastTheTable", [] { return withLabelIndex(0x7FFFFFFF); }},
        // a table that claims more strings than its records hold ends where its bytes end
        MissingString{"PastWhatATableClaimingMoreHolds",
                      [] { return withLabelIndex(stringCount() + 3, stringCount() + 10); }}),
    [](const testing::TestParamInfo<MissingString>& info) { return std::string(info.param.name); });

// ---- Damaged only outside the sheet ---------------------------------------------------------

class XlsDamagedOutsideTheSheet : public testing::TestWithParam<const char*> {};

TEST_P(XlsDamagedOutsideTheSheet, IsReadAsLibreOfficeReadsIt) {
    const shapes::Shape shape = shapeNamed(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(shape.mustRead);
    const QByteArray bytes = shape.make();
    // the damage is real: the whole tree, as a save needs it, cannot be read
    EXPECT_THROW(sheet::cfb::read(bytes), sheet::cfb::Error);

    QTemporaryDir dir;
    const QString path = written(dir, bytes);
    const auto book = sheet::Workbook::open(path);
    sheet::Sheet& ours = book->sheet(1);
    EXPECT_EQ(ours.lastRow(), 61);
    EXPECT_EQ(ours.lastColumn(), 24);
    if (!sofficeAvailable()) GTEST_SKIP() << "LibreOffice non installato";
    QString error;
    const QVector<QStringList> theirs = sofficeCsv(path, &error);
    ASSERT_EQ(theirs.size(), ours.lastRow()) << error.toStdString();
    for (int r = 1; r <= ours.lastRow(); ++r)
        for (int c = 1; c <= ours.lastColumn(); ++c)
            ASSERT_EQ(ours.text(r, c), theirs[r - 1].value(c - 1))
                << "row " << r << " column " << c;
}

INSTANTIATE_TEST_SUITE_P(
    XlsShapes, XlsDamagedOutsideTheSheet,
    testing::Values("xls_properties_start_not_a_sector", "xls_properties_start_past_the_end",
                    "xls_properties_overlap_the_workbook", "xls_properties_chain_short",
                    "xls_summary_start_past_the_mini_stream", "xls_workbook_size_past_its_chain",
                    "xls_cut_200_bytes_in_the_last_table_sector"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param + 4); });

}  // namespace
