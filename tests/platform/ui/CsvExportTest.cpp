/*
 * Checks the CSV export from single fields up to the file a spreadsheet program reads. The
 * CsvFormat tests compare the output of field(), line() and document() with exact texts, and one
 * of them has LibreOffice load such a document with formulas evaluated. The CsvGridTest tests
 * start from a grid that was rearranged and partly hidden, and run the export action with a
 * scripted prompter in place of the dialogs. Where LibreOffice takes part, it converts the CSV to
 * .xlsx and sheet::Workbook reads the result; without it those tests are skipped.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include "platform/sheet/Workbook.h"
#include "platform/ui/CsvExport.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScriptedPrompter.h"
#include "support/Soffice.h"

namespace {

// The UTF-8 byte order mark, which document() puts first unless its third argument is false.
const QByteArray kBom("\xEF\xBB\xBF");

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// A grid as a user may leave it: texts that need quoting, a column hidden, a column dragged to
// the front, a row filtered away.
class CsvGridTest : public ::testing::Test {
  protected:
    // The model starts with no rows but five columns, so the header labels have columns to go to.
    CsvGridTest() : model(0, 5) {
        model.setHorizontalHeaderLabels({utf8("Tessera"), utf8("Cognome; nome"), utf8("Città"),
                                         utf8("Nascosta"), utf8("Note")});
        addRow({utf8("101"), utf8("D'ANGELO; Niccolò"), utf8("Forlì"), utf8("x"),
                utf8("dice \"ciao\"")});
        addRow({utf8("102"), utf8("MÜLLER Jürgen"), utf8("Bolzano"), utf8("y"),
                utf8("prima riga\nseconda riga")});
        addRow({utf8("103"), utf8("filtrato"), utf8("via"), utf8("z"), utf8("non esce")});
        addRow({utf8("104"), utf8(" spazi "), {}, utf8("w"), utf8("àèéìòù €")});
        grid.setModel(&model);
        // Hides "Nascosta", column 3 of the model. moveSection() below takes visual positions, so
        // the model's columns then stand as 2, 0, 1, 3, 4, and 2, 0, 1, 4 are what remains to be
        // seen.
        grid.setColumnHidden(3, true);
        grid.horizontalHeader()->moveSection(2, 0);  // Città first
        // Hides the row of card 103, as a filter would; the model still has it.
        grid.setRowHidden(2, true);
    }
    void addRow(const QStringList& cells) {
        QList<QStandardItem*> items;
        for (const QString& c : cells) items << new QStandardItem(c);
        model.appendRow(items);
    }
    // What the user sees, in that order.
    const QVector<QStringList> shown{
        {utf8("Città"), utf8("Tessera"), utf8("Cognome; nome"), utf8("Note")},
        {utf8("Forlì"), utf8("101"), utf8("D'ANGELO; Niccolò"), utf8("dice \"ciao\"")},
        {utf8("Bolzano"), utf8("102"), utf8("MÜLLER Jürgen"), utf8("prima riga\nseconda riga")},
        {QString(), utf8("104"), utf8(" spazi "), utf8("àèéìòù €")},
    };

    // Declared before the grid, so it is destroyed after the view that shows it.
    QStandardItemModel model;
    QTableView grid;
    QTemporaryDir dir;
    ScriptedPrompter prompter;
};

// A file that cannot be opened reads as empty, so a missing file fails a comparison with expected
// content without a check of its own.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CsvFormat, FieldsAreQuotedOnlyWhereAReaderWouldSplitOrTrimThem) {
    struct Case {
        const char* text;
        const char* written;
    };
    // The separator is ";", so a comma needs no quotes. Quotes go around a field with a separator,
    // a quote, a line break, or a blank at either end, and a quote inside is doubled. Blanks in
    // the middle change nothing.
    const Case cases[] = {
        {"", ""},
        {"semplice", "semplice"},
        {"con, virgola", "con, virgola"},
        {"con;punto e virgola", "\"con;punto e virgola\""},
        {"dice \"sì\"", "\"dice \"\"sì\"\"\""},
        {"a\nb", "\"a\nb\""},
        {"a\r\nb", "\"a\r\nb\""},
        {" davanti", "\" davanti\""},
        {"dietro\t", "\"dietro\t\""},
        {"in mezzo", "in mezzo"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::csv::field(utf8(c.text)), utf8(c.written)) << c.text;
    // An empty field leaves two separators side by side, and the line ends in CR LF.
    EXPECT_EQ(ui::csv::line({utf8("a;b"), QString(), utf8("c")}), utf8("\"a;b\";;c\r\n"));
    EXPECT_EQ(ui::csv::document({utf8("é")}, {{utf8("1")}}),
              kBom + QByteArray("\xC3\xA9\r\n1\r\n"));
    // Without rows the header line still comes out, here without the byte order mark.
    EXPECT_EQ(ui::csv::document({utf8("x")}, {}, false), QByteArray("x\r\n"));
}

// Text a spreadsheet program would run as a formula gets an apostrophe in front; numbers stay.
TEST(CsvFormat, TextThatASpreadsheetWouldRunGetsAnApostropheAndNumbersStayNumbers) {
    struct Case {
        const char* name;
        const char* text;
        const char* written;
    };
    // The apostrophe is put in before the field is judged for quoting. That is why the tab case is
    // not quoted, as its blank no longer stands at the edge, while the carriage return needs
    // quotes wherever it stands. "-1+2" is not a number and gets the apostrophe, whereas "-3,5" is
    // one and stays.
    const Case cases[] = {
        {"sum", "=1+2", "'=1+2"},
        {"link", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"plus", "+1+2", "'+1+2"},
        {"minus", "-1+2", "'-1+2"},
        {"at", "@SUM(1)", "'@SUM(1)"},
        {"tab", "\t=1+2", "'\t=1+2"},
        {"carriage return", "\r=1+2", "\"'\r=1+2\""},
        {"negative number", "-1", "-1"},
        {"signed number", "+2", "+2"},
        {"decimal", "-3,5", "-3,5"},
        {"inside", "a=b", "a=b"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::csv::field(utf8(c.text)), utf8(c.written)) << c.name;
}

TEST(CsvFormat, ASpreadsheetProgramWithFormulasOnRunsNoneOfTheTextAndReadsNumbers) {
    if (!sofficeAvailable()) GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(utf8("celle.csv"));
    // The first five would be run as formulas. The last is a plain number and must reach the
    // program as such.
    const QStringList texts{utf8("=1+2"),      utf8("+1+2"),   utf8("-1+2"),
                            utf8("@SUM(1;2)"), utf8("\t=1+2"), utf8("-1")};
    QVector<QStringList> rows;
    // One text to a row: below the header in row 1 they fill rows 2 to 7, so "-1" is in A7 and the
    // added formula is in row 8.
    for (const QString& t : texts) rows << QStringList{t};
    // a formula of the test's own after the list: it doubles the -1, which only a number allows
    const QByteArray bytes = ui::csv::document({utf8("testo")}, rows) + QByteArray("=A7*2\r\n");
    {
        // The block closes the file, so its content is on disk before soffice opens it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // ';' between fields, '"' around them, UTF-8, from row 1, formulas evaluated
    QTemporaryDir profile;
    // soffice gets a profile in a temporary folder of its own, apart from the user's settings and
    // from an instance that may be running.
    QProcess soffice;
    soffice.start(utf8("soffice"),
                  {sofficeProfileOption(profile.path()), utf8("--headless"),
                   utf8("--infilter=CSV:59,34,76,1,,0,false,true,false,false,false,-1,true"),
                   utf8("--convert-to"), utf8("xlsx"), utf8("--outdir"), dir.path(), file});
    // Allows three minutes in place of Qt's default of 30 seconds. It also returns false when the
    // program could not be started.
    ASSERT_TRUE(soffice.waitForFinished(180000));
    ASSERT_EQ(soffice.exitCode(), 0) << soffice.readAllStandardError().toStdString();
    const auto book = sheet::Workbook::open(dir.filePath(utf8("celle.xlsx")));
    sheet::Sheet& first = book->sheet(1);
    // Compares the end of the cell, so it does not matter whether the apostrophe is still part of
    // the text. A formula that had been run would leave its result, 3 for "=1+2", and fail.
    for (int i = 0; i < 5; ++i) {
        const QString cell = first.text(i + 2, 1);
        EXPECT_TRUE(cell.endsWith(texts[i])) << "row " << i + 2 << ": " << cell.toStdString();
    }
    EXPECT_EQ(first.text(7, 1), utf8("-1"));
    // The counter-check for the loop above: with formulas switched off, those five texts would
    // survive even without the apostrophe. A result of -2 shows that the program did evaluate.
    EXPECT_EQ(first.text(8, 1), utf8("-2")) << "-1 was read as a number, and formulas are on";
}

TEST_F(CsvGridTest, TheGridIsReadInTheOrderAndWithTheRowsTheUserSees) {
    const ui::GridText text = ui::gridText(grid);
    // The first entry of shown is the header and the others are the rows, so both the dragged
    // column and the hidden ones must have been taken into account.
    EXPECT_EQ(text.header, shown.front());
    EXPECT_EQ(text.rows, shown.mid(1));
}

TEST_F(CsvGridTest, TheFileIsReadBackByASpreadsheetProgramAsTheGridShowsIt) {
    if (!sofficeAvailable()) GTEST_SKIP() << "LibreOffice is not installed";
    const QString file = dir.filePath(utf8("Elenco prova.csv"));
    auto* action = ui::addCsvExport(&grid, utf8("Elenco prova"), {});
    action->setPrompter(&prompter);
    // The answer to the file dialog has to be set up before the export asks for it; exportGrid()
    // then returns the path it wrote.
    prompter.expectFile(utf8("Esporta CSV"), file);
    EXPECT_EQ(action->exportGrid(), file);
    const QByteArray bytes = readAll(file);
    ASSERT_TRUE(bytes.startsWith(kBom));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Three visible rows and the header make four. The note with a line break holds a bare LF
    // inside its quotes, so it does not add to the count.
    EXPECT_EQ(bytes.count("\r\n"), 4) << "one line per row and the header; breaks inside quotes";

    // LibreOffice's own CSV import: ';' between fields, '"' around them, UTF-8, from row 1
    QTemporaryDir profile;
    QProcess soffice;
    soffice.start(utf8("soffice"), {sofficeProfileOption(profile.path()), utf8("--headless"),
                                    utf8("--infilter=CSV:59,34,76,1"), utf8("--convert-to"),
                                    utf8("xlsx"), utf8("--outdir"), dir.path(), file});
    ASSERT_TRUE(soffice.waitForFinished(180000));
    ASSERT_EQ(soffice.exitCode(), 0) << soffice.readAllStandardError().toStdString();
    const QString xlsx = dir.filePath(utf8("Elenco prova.xlsx"));
    ASSERT_TRUE(QFileInfo::exists(xlsx)) << soffice.readAllStandardOutput().toStdString();

    const auto book = sheet::Workbook::open(xlsx);
    sheet::Sheet& first = book->sheet(1);
    // shown counts its header line too, so four rows and four columns are expected; a hidden row
    // or column that slipped through would raise one of the numbers.
    EXPECT_EQ(first.lastRow(), shown.size());
    EXPECT_EQ(first.lastColumn(), shown.front().size());
    // shown counts from 0 and the sheet from 1, hence the shift by one in both directions.
    for (int row = 0; row < shown.size(); ++row)
        for (int column = 0; column < shown[row].size(); ++column)
            EXPECT_EQ(first.text(row + 1, column + 1), shown[row][column])
                << "row " << row + 1 << ", column " << column + 1;
}

TEST_F(CsvGridTest, TheProposedFileIsNamedAfterTheListAndGivingUpWritesNothing) {
    auto* action = ui::addCsvExport(&grid, utf8("Arcieri"), {});
    action->setPrompter(&prompter);
    EXPECT_EQ(action->text(), utf8("Esporta CSV…"));
    EXPECT_EQ(grid.contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(grid.actions().contains(action));
    // An empty path stands for a dialog that was given up. The export must then return an empty
    // path as well and leave the folder empty.
    prompter.expectFile(utf8("Esporta CSV"), QString());
    EXPECT_EQ(action->exportGrid(), QString());
    EXPECT_EQ(QFileInfo(prompter.suggestedName()).fileName(), utf8("Arcieri.csv"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// A file that may not or cannot be written: a message, and whatever was there stays.
TEST_F(CsvGridTest, AFileThatCannotBeWrittenIsRefusedWithAMessageAndNothingChanges) {
    // Two files with the same known content: the first is handed to the export as a path it must
    // not write to, the second is an ordinary old file.
    const QString database = dir.filePath(utf8("DB.FDB"));
    const QString existing = dir.filePath(utf8("vecchio.csv"));
    for (const QString& path : {database, existing}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("prima");
    }
    auto* action = ui::addCsvExport(&grid, utf8("Arcieri"), {database, {}});
    action->setPrompter(&prompter);

    // The database file could be written to as far as the system is concerned, so the refusal has
    // to come from the list of paths given to addCsvExport().
    prompter.expectFile(utf8("Esporta CSV"), database)
        .expectShowStartingWith(utf8("Impossibile scrivere su"), utf8("Errore"));
    EXPECT_EQ(action->exportGrid(), QString());
    EXPECT_EQ(readAll(database), QByteArray("prima"));

    // The parent folder does not exist. The message must name both the file and that folder, with
    // the platform's separators.
    prompter.expectFile(utf8("Esporta CSV"), dir.filePath(utf8("manca/elenco.csv")))
        .expectShow(utf8("Impossibile scrivere il file %1: la cartella %2 non esiste.")
                        .arg(QDir::toNativeSeparators(dir.filePath(utf8("manca/elenco.csv"))),
                             QDir::toNativeSeparators(dir.filePath(utf8("manca")))),
                    utf8("Errore"));
    EXPECT_EQ(action->exportGrid(), QString());

    // The chosen path is a folder that exists, so there is no file to write or replace.
    prompter.expectFile(utf8("Esporta CSV"), dir.path())
        .expectShowStartingWith(utf8("Impossibile scrivere su"), utf8("Errore"));
    EXPECT_EQ(action->exportGrid(), QString());

    // chosen in the dialog (which asked before replacing it): the old file gives way
    prompter.expectFile(utf8("Esporta CSV"), existing);
    EXPECT_EQ(action->exportGrid(), existing);
    // Kept for the last step, which must find exactly these bytes again. The start shows that
    // "prima" is gone and the visible order was used.
    const QByteArray written = readAll(existing);
    EXPECT_TRUE(written.startsWith(kBom + QByteArray("Citt\xC3\xA0;Tessera;"))) << written.data();

    // Some users can write into a folder in spite of its permissions; the rest would then prove
    // nothing, so it is skipped.
    const ReadOnlyFolder locked(dir.path());
    if (!locked.locked()) GTEST_SKIP() << "this user can write into any folder";
    // Hides "Tessera", so a further export would give different bytes. Otherwise an overwritten
    // file would equal the old one and the last check could not tell them apart.
    grid.setColumnHidden(0, true);
    prompter.expectFile(utf8("Esporta CSV"), existing)
        .expectShowStartingWith(utf8("Impossibile scrivere il file %1: nella cartella")
                                    .arg(QDir::toNativeSeparators(existing)),
                                utf8("Errore"));
    EXPECT_EQ(action->exportGrid(), QString());
    EXPECT_EQ(readAll(existing), written);
}

}  // namespace
