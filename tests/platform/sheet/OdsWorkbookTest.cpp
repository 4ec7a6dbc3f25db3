/*
 * Writes a one-row ODS archive for each case, opens it through Workbook and compares both cells of
 * the row with the text expected. The first cell holds the XML of the case. The second is the same
 * in each file, a number with its own comment, so it also shows that markup in the first cell does
 * not disturb its neighbour. Rows, columns and sheets count from one.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ZipTestFiles.h"
#include "platform/sheet/Workbook.h"

namespace {

// What a cell shows is its paragraphs: a comment on the cell, a drawing anchored in it or a note
// in its text is no part of it.
TEST(OdsWorkbookTest, CommentsAndDrawingsAreNoPartOfACellsText) {
    struct Case {
        const char* name;
        // Raw XML put into the archive unescaped, so each value must be well formed once it stands
        // between the cell's tags.
        QByteArray cell;  // inside <table:table-cell>
        const char* text;
    } cases[] = {
        {"comment before the text",
         "<office:annotation><dc:creator>Mario</dc:creator><dc:date>2024-01-01T00:00:00</dc:date>"
         "<text:p>controllare</text:p><text:p>il certificato</text:p></office:annotation>"
         "<text:p>SI</text:p>",
         "SI"},
        {"comment inside the paragraph",
         "<text:p>S<office:annotation><text:p>nota</text:p></office:annotation>I</text:p>", "SI"},
        {"comment alone", "<office:annotation><text:p>nota</text:p></office:annotation>", ""},
        {"drawing with a text box",
         "<draw:frame svg:width=\"1cm\" svg:height=\"1cm\"><draw:text-box><text:p>NO</text:p>"
         "</draw:text-box></draw:frame><text:p>SI</text:p>",
         "SI"},
        {"note in the text",
         "<text:p>SI<text:note "
         "text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
         "<text:note-body><text:p>NO</text:p></text:note-body></text:note></text:p>",
         "SI"},
        {"spans, spaces and lines kept",
         "<text:p><text:span>S</text:span>I<text:s text:c=\"2\"/>X</text:p><text:p>Y</text:p>",
         "SI  X\nY"},
    };
    // All cases write to one file name in this directory, which is deleted with its content when
    // the test ends.
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("nota.ods"));
        // Clears the archive of the case before, so that no old part can be read in its place; on
        // the first pass there is nothing to remove and the result is ignored.
        QFile::remove(path);
        ziptest::makeZip(path, ziptest::odsParts("<table:table-row><table:table-cell "
                                                 "office:value-type=\"string\">" +
                                                 c.cell +
                                                 "</table:table-cell><table:table-cell "
                                                 "office:value-type=\"float\" office:value=\"7\">"
                                                 "<office:annotation><text:p>8</text:p>"
                                                 "</office:annotation><text:p>7</text:p>"
                                                 "</table:table-cell></table:table-row>"));
        const auto book = sheet::Workbook::open(path);
        EXPECT_EQ(book->sheet(1).text(1, 1), QString::fromUtf8(c.text));
        // The comment says 8 and the paragraph 7, so a reader that took the comment, or joined the
        // two, would fail here.
        EXPECT_EQ(book->sheet(1).text(1, 2), QStringLiteral("7"));
    }
}

}  // namespace
