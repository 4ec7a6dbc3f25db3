/*
 * Checks the workbook reader and writer on .xlsx files whose XML is legal but unusual. The first
 * test rewrites a sample so that its elements carry a prefix, opens it, edits three cells, saves
 * it, and inspects both the raw XML and the texts read back. The other two build small archives
 * from ziptest::xlsxParts() and look at what a cell's text is made of and at which date serials
 * are accepted. Files go into a temporary folder, so the samples themselves are not changed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ZipTestFiles.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/ZipArchive.h"
#include "support/Soffice.h"

namespace {

using sheet::SheetError;
using sheet::Workbook;

// Every element of the main namespace under the prefix "x:" (no default namespace), as some
// programs save a workbook; the sheet gets an extension of its own ("x14:") at its end.
QByteArray prefixed(QByteArray xml, bool sheet) {
    // The declaration has to match kMain byte for byte. The same URI then belongs to "x:", and the
    // elements stay in the main namespace once the tags below carry that prefix.
    xml.replace("xmlns=\"" + ziptest::kMain + "\"", "xmlns:x=\"" + ziptest::kMain + "\"");
    // Takes "<" or "</", then a plain name that must end at a space, "/" or ">". So "<row r="
    // becomes "<x:row r=" and "</row>" becomes "</x:row>", while a name that already has a prefix
    // stops at its colon and is left alone, and "<?xml" does not start with a letter.
    static const QRegularExpression unprefixed(
        QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)(?=[\\s/>])"));
    QString text = QString::fromUtf8(xml);
    text.replace(unprefixed, QStringLiteral("<\\1x:\\2"));
    // Has to follow the prefixing, because it looks for the closing tag in its prefixed form.
    if (sheet)
        text.replace(
            QStringLiteral("</x:worksheet>"),
            QStringLiteral("<x:extLst><x:ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
                           "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/"
                           "2009/9/main\"><x14:conditionalFormattings/></x:ext></x:extLst>"
                           "</x:worksheet>"));
    return text.toUtf8();
}

// A sample saved again with every spreadsheet part prefixed.
QString prefixedSample(const QTemporaryDir& dir, const QString& name) {
    const QString samplePath = QDir(QStringLiteral(TRIVOLA_SAMPLES)).filePath(name);
    sheet::ZipArchive sample(samplePath, sheet::ZipArchive::Mode::Read);
    ziptest::Parts parts;
    // These parts are copied as they are. Their default namespaces are not kMain, so prefixed()
    // would put "x:" on their elements without declaring it.
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                             "docProps/core.xml", "xl/_rels/workbook.xml.rels"})
        parts[QString::fromLatin1(part)] = sample.read(QString::fromLatin1(part));
    // The comparison goes through QByteArray to compare the characters; two const char pointers
    // would be compared by address.
    for (const char* part :
         {"xl/workbook.xml", "xl/styles.xml", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"})
        parts[QString::fromLatin1(part)] = prefixed(sample.read(QString::fromLatin1(part)),
                                                    QByteArray(part) == "xl/worksheets/sheet1.xml");
    const QString path = dir.filePath(QStringLiteral("prefissi-") + name);
    ziptest::makeZip(path, parts);
    return path;
}

// Lists the texts row by row from cell (1, 1), with an entry for empty cells too, so two sheets
// give equal lists only when their texts stand at the same places in that walk.
QStringList allTexts(sheet::Sheet& s) {
    QStringList texts;
    for (int row = 1; row <= s.lastRow(); ++row)
        for (int column = 1; column <= s.lastColumn(); ++column) texts << s.text(row, column);
    return texts;
}

TEST(XlsxWorkbookTest, APrefixedWorkbookIsReadAndSavedWithItsPrefixes) {
    QTemporaryDir dir;
    const QString path = prefixedSample(dir, QStringLiteral("compagnie_16col.xlsx"));
    // Stays open for the whole test as the reference: the prefixed copy must show the same texts,
    // before and after saving.
    const auto original =
        Workbook::open(QDir(QStringLiteral(TRIVOLA_SAMPLES)).filePath("compagnie_16col.xlsx"));
    const QStringList before = allTexts(original->sheet(1));
    {
        // The scope ends the book's life before the saved archive is opened again by other
        // readers.
        const auto book = Workbook::open(path);
        ASSERT_EQ(allTexts(book->sheet(1)), before);
        // Cells are named in two ways here: "B2" is row 2, column 2, and (40, 2) is B40. The first
        // two go into the upper rows, the last into a row that has to be created.
        book->sheet(1).write(QStringLiteral("B2"), QString::fromUtf8("L'AQUILA CITTÀ"));
        book->sheet(1).write(QStringLiteral("C3"), 42);
        book->sheet(1).write(40, 2, QStringLiteral("riga nuova"));
        book->save();
    }
    const QString saved = QString::fromUtf8(
        sheet::ZipArchive(path, sheet::ZipArchive::Mode::Read).read("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(saved.contains(QStringLiteral("<x:worksheet xmlns:x=\"")));
    EXPECT_TRUE(saved.contains(QStringLiteral("<x14:conditionalFormattings")));
    // The row is compared in one piece, from its start tag to its end tag, so row 40 must hold B40
    // and nothing else, and the new elements must carry the prefix as the old ones do.
    EXPECT_TRUE(
        saved.contains(QStringLiteral("<x:row r=\"40\"><x:c r=\"B40\" t=\"inlineStr\">"
                                      "<x:is><x:t>riga nuova</x:t></x:is></x:c></x:row>")));
    // A prefixed tag such as "<x:row " cannot match, since the name has to follow "<" directly.
    // Without a default namespace, an unprefixed "<row " would no longer be an element of the
    // spreadsheet.
    EXPECT_FALSE(
        saved.contains(QRegularExpression(QStringLiteral("<(row|c|v|is|t|sheetData)[ >]"))))
        << "an element lost its prefix";

    const auto book = Workbook::open(path);
    sheet::Sheet& s = book->sheet(1);
    EXPECT_EQ(s.text(2, 2), QString::fromUtf8("L'AQUILA CITTÀ"));
    EXPECT_EQ(s.text(3, 3), QStringLiteral("42"));
    EXPECT_EQ(s.text(40, 2), QStringLiteral("riga nuova"));
    EXPECT_EQ(s.text(1, 1), original->sheet(1).text(1, 1));

    // Skipping leaves the test here; the checks above have run by then and do not depend on
    // soffice.
    if (!sofficeAvailable()) GTEST_SKIP() << "soffice is not installed";
    QString error;
    const QVector<QStringList> rows = sofficeCsv(path, &error);
    ASSERT_FALSE(rows.isEmpty()) << error.toStdString();
    // The CSV rows count from 0, so B40 is value(39).value(1). QVector::value() gives an empty
    // default past the end, which turns a short result into a failed comparison and not a crash.
    EXPECT_EQ(rows.value(0).value(0), original->sheet(1).text(1, 1));
    EXPECT_EQ(rows.value(1).value(1), QString::fromUtf8("L'AQUILA CITTÀ"));
    EXPECT_EQ(rows.value(2).value(2), QStringLiteral("42"));
    EXPECT_EQ(rows.value(39).value(1), QStringLiteral("riga nuova"));
}

// Of a cell only its value and its inline text count: its formula, its extensions and the
// phonetic guide of a string never become its text.
TEST(XlsxWorkbookTest, OnlyACellsValueIsItsText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("contenuto.xlsx"));
    ziptest::Parts parts = ziptest::xlsxParts(
        "<row r=\"1\">"
        "<c r=\"A1\" t=\"str\"><f>\"S\"&amp;\"I\"</f><v>SI</v>"
        "<extLst><ext uri=\"u\" xmlns:x14=\"urn:x14\"><x14:v>NO</x14:v></ext></extLst></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>S</t></r><r><t>I</t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>NO</t></rPh><phoneticPr fontId=\"1\"/></is></c>"
        "<c r=\"C1\" t=\"s\"><v>0</v></c>"
        "<c r=\"D1\"><f>1+1</f></c>"
        "</row>");
    // Replaces the plain shared string of xlsxParts() with one in two runs and a phonetic guide,
    // so C1 puts the shared strings to the same trial as B1 does the inline text.
    parts[QStringLiteral("xl/sharedStrings.xml")] =
        "<sst xmlns=\"" + ziptest::kMain +
        "\"><si><r><t>S</t></r><r><t>I</t></r><rPh sb=\"0\" eb=\"1\"><t>NO</t></rPh></si></sst>";
    ziptest::makeZip(path, parts);
    const auto book = Workbook::open(path);
    sheet::Sheet& s = book->sheet(1);
    EXPECT_EQ(s.text(1, 1), QStringLiteral("SI"));
    EXPECT_EQ(s.text(1, 2), QStringLiteral("SI"));
    EXPECT_EQ(s.text(1, 3), QStringLiteral("SI"));
    EXPECT_EQ(s.text(1, 4), QString()) << "a formula without a result is no text";
    // The row has four cells, but D1 has no text and so does not count towards the last column.
    EXPECT_EQ(s.lastColumn(), 3);
}

// A date serial past the last day a spreadsheet shows is refused plainly, never read as empty.
TEST(XlsxWorkbookTest, DateSerialsUpToTheLastDayAndNoFurther) {
    // The border lies between 2958465.5, which is noon of the last day and still shows that day,
    // and 2958466, where the next day would begin.
    struct Case {
        const char* name;
        const char* serial;
        const char* text;  // nullptr: refused
    } cases[] = {
        {"first day", "1", "01/01/1900"},
        {"the last day", "2958465", "31/12/9999"},
        {"the last day at noon", "2958465.5", "31/12/9999"},
        {"the day after the last", "2958466", nullptr},
        {"far past the last", "1e300", nullptr},
        {"before the first", "-1", nullptr},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("data.xlsx"));
        // The file name is the same for all cases, so the archive of the previous one has to go
        // before the next is created.
        QFile::remove(path);
        // Style 1 is the second entry of cellXfs in xlsxParts(), the date format; without it the
        // value would be a plain number.
        ziptest::makeZip(path, ziptest::xlsxParts("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>" +
                                                  QByteArray(c.serial) + "</v></c></row>"));
        if (c.text) {
            EXPECT_EQ(Workbook::open(path)->sheet(1).text(1, 1), QString::fromLatin1(c.text));
            continue;
        }
        // The refusal must come from open() itself, before a cell is asked for. Reaching
        // ADD_FAILURE means the file was accepted.
        try {
            Workbook::open(path);
            ADD_FAILURE() << "read";
        } catch (const SheetError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("data.xlsx")));
            // The serial must appear as the file writes it, for example "1e300" and not a long row
            // of digits.
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.serial)))
                << e.message().toStdString();
        }
    }
}

}  // namespace
