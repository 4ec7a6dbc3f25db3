/*
 * Round-trips workbooks whose stream is small enough for the mini-stream through the engine's open
 * and save. One test saves an untouched copy of the template, the other has RankingExport fill it
 * for a competition without results. Both assert a stream of at most 4,096 bytes first, so a
 * template that outgrows the case fails here instead of quietly testing ordinary storage. Texts
 * are then compared through Workbook and cell formats through the raw stream.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/Data.h"
#include "federation/RankingExport.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/XlsWorkbook.h"
#include "support/ScriptedPrompter.h"
#include "support/Soffice.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// A workbook stream of 4,096 bytes or less lives in the compound document's mini-stream. Our own
// writer makes such files (the bare ranking template, an export with nothing ranked), and the
// program must read what it wrote.

namespace {

const QString kTemplate = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/ClassificaFiarc.xls");

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A function that returns a value cannot use ASSERT, so a failed open is recorded and the
    // caller goes on with an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QByteArray streamOf(const QString& path) {
    return sheet::xls::workbookStream(readAll(path));
}

// Every cell of the template's used area keeps its format (XF) in the file made from it.
void expectTemplateFormats(const QString& path) {
    const QByteArray before = streamOf(kTemplate), after = streamOf(path);
    const auto templ = sheet::Workbook::open(kTemplate);
    // At least 10 rows by 10 columns are compared on a sheet, even where its content ends sooner,
    // which takes in cells beyond the last text.
    for (int s = 1; s <= templ->sheetCount(); ++s)
        for (int row = 1; row <= std::max(templ->sheet(s).lastRow(), 10); ++row)
            for (int column = 1; column <= std::max(templ->sheet(s).lastColumn(), 10); ++column)
                ASSERT_EQ(sheet::xls::cellFormat(after, s, row, column),
                          sheet::xls::cellFormat(before, s, row, column))
                    << "foglio " << s << ", riga " << row << ", colonna " << column;
}

// Every cell of every sheet reads the same in both workbooks.
void expectSameTexts(sheet::Workbook& a, sheet::Workbook& b) {
    ASSERT_EQ(a.sheetCount(), b.sheetCount());
    for (int s = 1; s <= a.sheetCount(); ++s) {
        EXPECT_EQ(a.sheet(s).lastRow(), b.sheet(s).lastRow());
        EXPECT_EQ(a.sheet(s).lastColumn(), b.sheet(s).lastColumn());
        for (int row = 1; row <= a.sheet(s).lastRow(); ++row)
            for (int column = 1; column <= a.sheet(s).lastColumn(); ++column)
                EXPECT_EQ(a.sheet(s).text(row, column), b.sheet(s).text(row, column))
                    << "foglio " << s << ", riga " << row << ", colonna " << column;
    }
}

TEST(XlsSmallWorkbook, TheBareTemplateSavedUnchangedReadsBack) {
    ASSERT_LE(streamOf(kTemplate).size(), 4096) << "il modello non è più un flusso piccolo";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ClassificaFiarc.xls"));
    ASSERT_TRUE(QFile::copy(kTemplate, path));
    // Nothing is written before the save, so any difference found below comes from the saving
    // itself. The workbook is released at the end of this statement, before the path is opened
    // again.
    sheet::Workbook::open(path)->save();
    ASSERT_LE(streamOf(path).size(), 4096);
    const auto original = sheet::Workbook::open(kTemplate);
    const auto saved = sheet::Workbook::open(path);
    // A known title guards the comparison below, which two equally empty readings would also pass.
    EXPECT_EQ(saved->sheet(2).text(1, 10), QStringLiteral("Posizione"));
    expectSameTexts(*original, *saved);
    expectTemplateFormats(path);
}

class XlsEmptyRanking : public ::testing::Test {
  protected:
    // The members' order matters: database and user are declared before data, so they exist when
    // it is built and outlive it. The tables are reached through data.dbTrivola, hence the insert
    // after DataModuleCreate.
    XlsEmptyRanking() : data(database.path()) {
        data.DataModuleCreate();
        data.setPrompter(&user);
        execSql(data.dbTrivola,
                QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, GA_POSTI, "
                               "GA_NUMPIAZZ, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values "
                               "(1, 'Gara', '2024-05-05', 1, 100, 10, 0, 0, 0)"));
    }
    // Runs before the members are destroyed, while the database is still there.
    ~XlsEmptyRanking() override { data.DataModuleDestroy(); }

    TestDatabase database;
    ScriptedPrompter user;
    TData data;
    QTemporaryDir dir;
};

TEST_F(XlsEmptyRanking, AnExportWithNothingRankedReadsBackHereAndInLibreOffice) {
    const QString target = dir.filePath(QStringLiteral("classifica.xls"));
    federation::NoProgress progress;
    EXPECT_EQ(federation::RankingExport(data, user).WriteTo(1, kTemplate, target, progress), 0);
    ASSERT_LE(streamOf(target).size(), 4096) << "non è più il caso del flusso piccolo";

    const auto book = sheet::Workbook::open(target);
    ASSERT_EQ(book->sheetCount(), 2);
    EXPECT_EQ(book->sheet(1).text(3, 1), QStringLiteral("Tipo di gara"));
    // The cell may begin with other words, so its end alone is compared: the stored 2024-05-05
    // must show as 05/05/2024.
    EXPECT_TRUE(book->sheet(1).text(5, 4).endsWith(QStringLiteral("05/05/2024")));
    EXPECT_EQ(book->sheet(2).text(1, 10), QStringLiteral("Posizione"));
    EXPECT_EQ(book->sheet(2).lastRow(), 1);  // the column titles, nobody ranked
    expectTemplateFormats(target);

    if (sofficeAvailable()) {
        QString error;
        const QVector<QStringList> csv = sofficeCsv(target, &error);
        ASSERT_FALSE(csv.isEmpty()) << error.toStdString();
        // The CSV counts from 0 and the sheet from 1: value(2).value(0) is the cell read above as
        // text(3, 1). A missing row gives an empty text and a plain mismatch.
        EXPECT_EQ(csv.value(0).value(0), QStringLiteral("Classifica di gara FIARC"));
        EXPECT_EQ(csv.value(2).value(0), QStringLiteral("Tipo di gara"));
    }
}

}  // namespace
