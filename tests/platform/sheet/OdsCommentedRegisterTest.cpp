// A register saved by LibreOffice with comments on its cells updates the archers as the cells
// show, comments apart.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ZipTestFiles.h"
#include "core/Data.h"
#include "federation/ArcherRegisterUpdate.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// The comment is a paragraph of the same kind as the cell's text and stands before it, so a reader
// that gathers every paragraph would see "verificare il corso" joined to "SI". Both strings go
// into the XML unescaped, so they must not hold markup characters.
QByteArray textCell(const QByteArray& text, const QByteArray& comment = {}) {
    return "<table:table-cell office:value-type=\"string\">" +
           (comment.isEmpty() ? QByteArray()
                              : "<office:annotation><dc:creator>Segreteria</dc:creator><text:p>" +
                                    comment + "</text:p></office:annotation>") +
           "<text:p>" + text + "</text:p></table:table-cell>";
}

// This comment carries no creator, unlike the one in textCell, so both shapes are read. The number
// stands in the value attribute and again as shown text.
QByteArray numberCell(int n, const QByteArray& comment) {
    return "<table:table-cell office:value-type=\"float\" office:value=\"" + QByteArray::number(n) +
           "\"><office:annotation><text:p>" + comment + "</text:p></office:annotation><text:p>" +
           QByteArray::number(n) + "</text:p></table:table-cell>";
}

TEST(OdsCommentedRegisterTest, AFlagWithACommentIsReadAsItsText) {
    TestDatabase database;
    ScriptedPrompter user;
    TData data(database.path());
    data.DataModuleCreate();
    data.setPrompter(&user);

    QByteArray heading = "<table:table-row>";
    // The heading is as wide as the archer's row: 5 cells, 9 empty ones, the 3 of the
    // qualification, 6 empty ones and the card type make 24.
    for (int c = 1; c <= 24; ++c) heading += textCell("Colonna " + QByteArray::number(c));
    heading += "</table:table-row>";
    // card, surname, name, class, company; the qualification of captain (columns 15-17) "SI"
    // with comments on the flag and on its number; the card type last
    QByteArray archer = "<table:table-row>" + numberCell(101, "tessera nuova") + textCell("ROSSI") +
                        textCell("MARIO") + textCell("SEM") + textCell("07ARCO") +
                        "<table:table-cell table:number-columns-repeated=\"9\"/>" +
                        textCell("SI", "verificare il corso") + numberCell(12, "dal 2019") +
                        textCell("05/06/2019") +
                        "<table:table-cell table:number-columns-repeated=\"6\"/>" +
                        textCell("ASSOCIATIVA") + "</table:table-row>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("arcieri.ods"));
    ziptest::makeZip(path, ziptest::odsParts(heading + archer));

    federation::NoProgress progress;
    const auto result = federation::ArcherRegisterUpdate(data, user, progress)
                            .run(path, federation::ManualChanges::Overwrite);
    // One row inserted, so the heading was not taken for an archer.
    EXPECT_EQ(result.inserted, 1);
    // Joining with a null gives null in SQL, so the two columns that may be empty are replaced by
    // "-" and a failure shows which one was lost. "SI" is stored as 1, and 05/06/2019 is read day
    // first, as 5 June.
    EXPECT_EQ(storedValue(data.dbTrivola,
                          QStringLiteral("select AR_COGNOME || '|' || AR_CS || '|' || "
                                         "coalesce(AR_NCS, '-') || '|' || coalesce(AR_DATACS, '-') "
                                         "from ARCIERI where AR_TESSERA = 101"))
                  .toString(),
              QStringLiteral("ROSSI|1|12|2019-06-05"));
}

}  // namespace
