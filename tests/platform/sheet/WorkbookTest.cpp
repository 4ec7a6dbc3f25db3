/*
 * Reads sample workbooks through Workbook and checks their texts, integers and extents, with the
 * ODS version of each register as the reference for the other two formats. The write tests work on
 * temporary copies: they open, write, save and let the book go, then open the path again so that
 * only what reached the disk is compared. One of them has LibreOffice convert the result to CSV as
 * an independent reader. The remaining tests cover refused files, saving an ODS and the parsing of
 * cell addresses. Rows, columns and sheets count from one, but the CSV lists count from zero.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/sheet/Workbook.h"
#include "support/Soffice.h"

namespace {

using sheet::Format;
using sheet::SheetError;
using sheet::Workbook;

// The directory comes from a macro that the build must define as a string literal; the tests read
// the samples there and write only to copies.
const QString kSamples = QStringLiteral(TRIVOLA_SAMPLES);

QString sample(const QString& name) {
    return QDir(kSamples).filePath(name);
}

// A copy of a sample that a test may write.
QString copyOf(const QTemporaryDir& dir, const QString& name) {
    const QString target = dir.filePath(name);
    // QFile::copy does not overwrite, so a file already at the target would make it fail.
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(sample(name), target));
    // The copy takes over the permissions of the sample; without this a read-only sample would
    // give a copy that cannot be saved.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

TEST(WorkbookTest, TheSamplesReadTheSameInEveryFormat) {
    for (const char* base :
         {"arcieri", "compagnie_16col", "compagnie_13col", "iscritti_11col", "iscritti_12col"}) {
        SCOPED_TRACE(base);
        // The ODS is opened once per register and stays open while both other formats are compared
        // with it.
        const auto ods = Workbook::open(sample(QString::fromLatin1(base) + QStringLiteral(".ods")));
        EXPECT_EQ(ods->format(), Format::Ods);
        for (const char* other : {".xlsx", ".xls"}) {
            SCOPED_TRACE(other);
            const auto book =
                Workbook::open(sample(QString::fromLatin1(base) + QLatin1String(other)));
            sheet::Sheet& a = ods->sheet(1);
            sheet::Sheet& b = book->sheet(1);
            // These two stop the test on a mismatch, because the loops below use the extent of the
            // ODS for both sheets.
            ASSERT_EQ(b.lastRow(), a.lastRow());
            ASSERT_EQ(b.lastColumn(), a.lastColumn());
            // Counts each differing cell but reports only the first five, so a format that reads
            // wholly wrong does not flood the log; the count goes up only when the texts differ,
            // since && skips the increment otherwise.
            int differences = 0;
            for (int row = 1; row <= a.lastRow(); ++row)
                for (int column = 1; column <= a.lastColumn(); ++column)
                    if (a.text(row, column) != b.text(row, column) && ++differences <= 5)
                        ADD_FAILURE() << "row " << row << " column " << column << ": '"
                                      << a.text(row, column).toStdString() << "' vs '"
                                      << b.text(row, column).toStdString() << "'";
            EXPECT_EQ(differences, 0);
        }
    }
}

TEST(WorkbookTest, CellsReadAsTheProgramThatWroteThemShowsThem) {
    for (const char* name : {"arcieri.xlsx", "arcieri.ods"}) {
        SCOPED_TRACE(name);
        const auto book = Workbook::open(sample(QString::fromLatin1(name)));
        sheet::Sheet& s = book->sheet(1);
        // The same expectations hold for both files. Cards 24288 and 90401 are stored differently,
        // one as text and one as a number, yet must read alike.
        struct Case {
            const char* what;
            int row, column;
            const char* text;
        } cases[] = {
            {"heading with an accent", 1, 12, "Città"},  {"card stored as text", 2, 1, "24288"},
            {"card stored as a number", 3, 1, "90401"},  {"date cell", 2, 9, "23/03/1999"},
            {"date cell elsewhere", 4, 8, "10/02/1996"}, {"empty cell", 2, 7, ""}};
        for (const Case& c : cases)
            EXPECT_EQ(s.text(c.row, c.column).toStdString(), std::string(c.text)) << c.what;
        EXPECT_EQ(s.integer(3, 1), 90401);
        // A2 is stored as text, so integer() has to accept digits in a text cell as well as a true
        // number.
        EXPECT_EQ(s.integer(2, 1), 24288);
        // B2 holds no whole number: the call must throw rather than return zero, which a caller
        // could take for a value.
        EXPECT_THROW(s.integer(2, 2), SheetError);
        EXPECT_EQ(s.lastColumn(), 24);
    }
}

TEST(WorkbookTest, EveryKindOfCellReadsAsItsText) {
    // The files for this test lie in a directory beside the samples; only the extension is added
    // in the loop.
    const QString kinds = QStringLiteral(TRIVOLA_SAMPLES) + QStringLiteral("/../kinds/kinds");
    // Expected texts of row 2 from column 1 to 7, in order. The null string in sixth place
    // compares equal to an empty one, so it stands for a blank cell.
    const QStringList expected{QString::fromUtf8("NICOLÒ D'ANGELO €"),
                               QStringLiteral("42"),
                               QStringLiteral("3.25"),
                               QStringLiteral("31/01/2020"),
                               QStringLiteral("VERO"),
                               QString(),
                               QStringLiteral("84")};
    for (const char* format : {".xls", ".xlsx", ".ods"}) {
        SCOPED_TRACE(format);
        const auto book = Workbook::open(kinds + QLatin1String(format));
        sheet::Sheet& s = book->sheet(1);
        QStringList texts;
        // The texts are collected first and compared as one list, so a failure prints the whole
        // row.
        for (int column = 1; column <= 7; ++column) texts << s.text(2, column);
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(s.lastRow(), 2);
        EXPECT_EQ(s.lastColumn(), 7);
    }
}

TEST(WorkbookTest, AnXlsxIsWrittenInPlaceKeepingWhatWasNotWritten) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("arcieri.xlsx"));
    // Texts of the untouched sheet, row after row in one flat list; the loop at the end walks the
    // cells in the same order to find them again.
    QStringList before;
    {
        // The inner scope ends the life of this book before the path is opened again, so the
        // second one cannot share its state.
        const auto book = Workbook::open(path);
        sheet::Sheet& s = book->sheet(1);
        // This must run before the first write, or the list would hold new values. It uses the
        // sheet's own extent, which the writes below enlarge.
        for (int row = 1; row <= s.lastRow(); ++row)
            for (int column = 1; column <= s.lastColumn(); ++column) before << s.text(row, column);
        s.write(QStringLiteral("B2"), QString::fromUtf8("D'ANGELO NICOLÒ €"));
        s.write(QStringLiteral("A3"), qint64(12345));
        // A block address puts the same value in each of its cells, here G2 and H2. The spaces at
        // both ends must survive saving, although XML readers may drop them when they are not
        // marked as significant.
        s.write(QStringLiteral("G2:H2"), QStringLiteral("  con spazi  "));
        // Row 210 lies below the last row of the sample and Z1 right of its last column, so these
        // two writes must create cells and move the extent to 210 and 26.
        s.write(210, 3, QStringLiteral("riga nuova"));
        s.write(QStringLiteral("Z1"), 7);
        book->save();
    }
    const auto book = Workbook::open(path);
    sheet::Sheet& s = book->sheet(1);
    EXPECT_EQ(s.text(2, 2), QString::fromUtf8("D'ANGELO NICOLÒ €"));
    EXPECT_EQ(s.text(3, 1), QStringLiteral("12345"));
    EXPECT_EQ(s.text(2, 7), QStringLiteral("  con spazi  "));
    EXPECT_EQ(s.text(2, 8), QStringLiteral("  con spazi  "));
    EXPECT_EQ(s.text(210, 3), QStringLiteral("riga nuova"));
    EXPECT_EQ(s.text(1, 26), QStringLiteral("7"));
    EXPECT_EQ(s.lastRow(), 210);
    EXPECT_EQ(s.lastColumn(), 26);
    // every other cell as it was, the dates still dates
    int i = 0;
    // Bounds are those of the sample before the writes, 203 rows by 24 columns, and must match the
    // ones that filled the list. The index advances for written cells too, or it would drift: row
    // 2, column 1 is entry 24.
    for (int row = 1; row <= 203; ++row)
        for (int column = 1; column <= 24; ++column, ++i) {
            // B2, G2, H2 and A3 are the written cells inside the old area; row 210 and column 26
            // are outside the loop.
            const bool written = (row == 2 && (column == 2 || column == 7 || column == 8)) ||
                                 (row == 3 && column == 1);
            if (!written) EXPECT_EQ(s.text(row, column), before[i]) << row << "/" << column;
        }
}

TEST(WorkbookTest, AWrittenXlsxOpensInLibreOffice) {
    if (!sofficeAvailable()) GTEST_SKIP() << "soffice is not installed";
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("compagnie_16col.xlsx"));
    {
        const auto book = Workbook::open(path);
        // Apostrophe, comma, quotes and an accent test the escaping in the XML as well as the
        // quoting in the CSV that comes back.
        book->sheet(1).write(QStringLiteral("B2"), QString::fromUtf8("L'AQUILA, \"CITTÀ\""));
        book->sheet(1).write(QStringLiteral("C3:D3"), 42);
        book->save();
    }
    QString error;
    const QVector<QStringList> rows = sofficeCsv(path, &error);
    // Stops here with the converter's message when there is no output, since the comparisons below
    // would only hide the cause.
    ASSERT_FALSE(rows.isEmpty()) << error.toStdString();
    // B2 is entry 1 of row 1 here. value() gives an empty default for an index out of range, so
    // short output fails the comparison instead of ending the program.
    EXPECT_EQ(rows.value(1).value(1), QString::fromUtf8("L'AQUILA, \"CITTÀ\""));
    EXPECT_EQ(rows.value(2).value(2), QStringLiteral("42"));
    EXPECT_EQ(rows.value(2).value(3), QStringLiteral("42"));
    const auto book = Workbook::open(path);
    EXPECT_EQ(rows.value(0).value(0), book->sheet(1).text(1, 1));  // the rest as it was
}

TEST(WorkbookTest, AnOdsIsReadOnly) {
    QTemporaryDir dir;
    const QString path = copyOf(dir, QStringLiteral("compagnie_13col.ods"));
    const auto book = Workbook::open(path);
    // The write itself is accepted and changes only the open book; the refusal comes from save().
    book->sheet(1).write(2, 2, QStringLiteral("x"));
    EXPECT_THROW(book->save(), SheetError);
}

TEST(WorkbookTest, WhatIsNoWorkbookIsRefusedPlainly) {
    QTemporaryDir dir;
    // Writes the bytes under the given name and returns the path; the file is closed as the lambda
    // returns, so the content is on disk before a case opens it.
    auto file = [&dir](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    QFile xlsx(sample(QStringLiteral("arcieri.xlsx")));
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    // Kept in memory to derive broken files from a real one: its first half, and its first 30
    // bytes followed by filler.
    const QByteArray whole = xlsx.readAll();
    // The files are written while this table is built, before the loop. The missing one gets a
    // path only.
    struct Case {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("nessuno.xlsx"))},
        {"empty", file(QStringLiteral("vuoto.xlsx"), {})},
        {"text", file(QStringLiteral("testo.xls"), "Tessera;Cognome\n1;ROSSI\n")},
        {"truncated xlsx", file(QStringLiteral("mezzo.xlsx"), whole.left(whole.size() / 2))},
        {"zip that is no workbook",
         file(QStringLiteral("altro.xlsx"), whole.left(30) + QByteArray(200, 'x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Only SheetError is caught, so any other exception fails the test.
            Workbook::open(c.path);
            // Records the failure without leaving the function, so the remaining cases still run.
            ADD_FAILURE() << "opened";
        } catch (const SheetError& e) {
            // The user must be able to tell which file was refused, so the message has to carry
            // its name.
            EXPECT_TRUE(e.message().contains(QFileInfo(c.path).fileName()))
                << e.message().toStdString();
        }
    }
}

TEST(WorkbookTest, CellAddressesAndBlocks) {
    int row = 0, column = 0;
    EXPECT_TRUE(sheet::parseCell(QStringLiteral("A2"), row, column));
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(2, 1));
    // Dollar signs are skipped and letters count in base 26 from A = 1: AB is 1 * 26 + 2 = 28.
    EXPECT_TRUE(sheet::parseCell(QStringLiteral("$AB$12"), row, column));
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(12, 28));
    // The letters must come first, and since rows count from one, row 0 is refused.
    EXPECT_FALSE(sheet::parseCell(QStringLiteral("2A"), row, column));
    EXPECT_FALSE(sheet::parseCell(QStringLiteral("A0"), row, column));
}

}  // namespace
