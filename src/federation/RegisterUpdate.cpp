/*
 * Common groundwork for reading federation spreadsheets into the database. A pass builds a
 * SheetRows, which counts the rows first, then takes row numbers from next() until it answers 0
 * and reports bad rows through failed(). Cell text is composed, fitted to Windows-1252 and cut to
 * its width on the way, and what changed is noted for the user's report. LostPass keeps a broken
 * connection from passing for a bad row or for a finished job.
 */
#include "RegisterUpdate.h"

#include <QFileInfo>
#include <QLocale>

#include "core/Codes.h"
#include "core/Data.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Win1252.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/ErrorText.h"

namespace federation {

ManualChanges AskKeepManualChanges(TData& data, ui::Prompter& prompter, Register which) {
    const bool archers = which == Register::Archers;
    db::Query count(data.trTrivolaMain,
                    archers ? QStringLiteral("SELECT COUNT(AR_TESSERA) AS NUM FROM ARCIERI WHERE "
                                             "AR_MODIF=1")
                            : QStringLiteral("SELECT COUNT(CO_SIGLA) AS NUM FROM COMPAGNIE WHERE "
                                             "CO_MODIF=1"));
    // With no row marked as changed by hand there is nothing to protect, so the update overwrites
    // without a question.
    if (count.scalar().toLongLong() <= 0) return ManualChanges::Overwrite;
    const QString text = archers
                             ? QStringLiteral(
                                   "I dati di alcuni arcieri sono stati modificati manualmente: "
                                   "Mantenere le modifiche manuali?\rRispondendo No i dati degli "
                                   "arcieri verranno aggiornati con quelli presenti nel database "
                                   "FIARC.")
                             : QStringLiteral(
                                   "I dati di alcune compagnie sono stati modificati manualmente: "
                                   "Mantenere le modifiche manuali?\rRispondendo No i dati delle "
                                   "compagnie verranno aggiornati con quelli presenti nel database "
                                   "FIARC.");
    const ui::Button answer = prompter.ask(
        KeepManualChanges, text,
        archers ? QStringLiteral("Aggiornamento arcieri")
                : QStringLiteral("Aggiornamento compagnie"),
        ui::Icon::Question, ui::Button::Yes | ui::Button::No | ui::Button::Cancel, ui::Button::Yes);
    if (answer == ui::Button::Yes) return ManualChanges::Keep;
    if (answer == ui::Button::No) return ManualChanges::Overwrite;
    // Whatever is neither Yes nor No counts as Cancel, so manual changes are overwritten only on
    // an explicit No.
    return ManualChanges::Cancel;
}

QString SpreadsheetFilter() {
    return QStringLiteral(
        "File di Microsoft Excel (*.xls);;Fogli di calcolo (*.xls *.xlsx *.ods);;"
        "Tutti i file (*)");
}

QString fileLabel(const QString& path) {
    return QFileInfo(path).fileName();
}

QString WrongLayoutText(const QString& path, const QString& expected, int found) {
    return QString::fromUtf8(
               "Attenzione, il file %1 non è nel formato atteso: il foglio della federazione ha "
               "%2 colonne, questo ne ha %3.")
        .arg(fileLabel(path), expected)
        .arg(found);
}

namespace {

// Italian grouping whatever the system's language: 12500 becomes "12.500".
QString number(int n) {
    return QLocale(QLocale::Italian).toString(n);
}

}  // namespace

SheetRows::SheetRows(sheet::Sheet& sheet, const QString& path, int mostRows, const QString& what,
                     Progress& progress)
    : m_sheet(sheet),
      m_file(fileLabel(path)),
      m_what(what),
      m_progress(progress),
      m_columns(sheet.lastColumn()) {
    // counted before anything is written, and no further than one past the bound
    for (int r = sheet.nextRow(1); r != 0 && m_count <= mostRows; r = sheet.nextRow(r)) ++m_count;
    // With mostRows at 3 and ten rows in the sheet, the count stops at 4, which is enough to
    // refuse it. The true total is then unknown, so the message names only the bound.
    if (m_count > mostRows)
        throw ds::UserError(
            QString::fromUtf8("Il file %1 ha più di %2 righe: un elenco di %3 della federazione "
                              "ne ha molte meno. Controllare di aver scelto il file giusto.")
                .arg(m_file, number(mostRows), m_what));
}

// Compares the text of every column up to the last one found at construction; one differing cell
// makes the row a new one.
bool SheetRows::sameAsPrevious(int row) const {
    if (row < 3) return false;  // row 2 follows the headings
    for (int c = 1; c <= m_columns; ++c)
        if (m_sheet.text(row, c) != m_sheet.text(row - 1, c)) return false;
    return true;
}

// Answers the next row to handle, or 0 at the end. Repeats of the row directly above are passed
// over and remembered as runs. If rows 5, 6 and 7 are equal, 5 is answered, 6 opens a run with 5
// as its original, and 7 extends that run.
int SheetRows::next() {
    for (;;) {
        // Tested before each move, so a stop clicked during the last row still aborts the pass
        // instead of letting it end normally.
        if (m_progress.stopRequested()) throw ds::Abort();
        const int previous = m_row;
        m_row = m_sheet.nextRow(m_row);
        if (m_row == 0) return 0;
        m_progress.advance();
        // Only rows with no gap between them are compared. After a skipped repeat, previous is
        // that repeat, which has the same text as the original.
        if (m_row == previous + 1 && sameAsPrevious(m_row)) {
            if (!m_runs.empty() && m_runs.back().last == previous)
                m_runs.back().last = m_row;
            else
                m_runs.push_back({previous, m_row, m_row});
            continue;
        }
        // Repeats are left out of this count, which is what failed() measures the failures
        // against.
        ++m_read;
        return m_row;
    }
}

// Belongs to the row next() answered last, since m_row is taken as the failing one. Once
// kFailuresBeforeStop is reached, more than half of the rows read must have failed to end the
// pass: 50 out of 100 goes on, 51 stops.
void SheetRows::failed(const QString& why) {
    if (m_failed++ == 0) {
        m_firstFailure = why;
        m_firstFailedRow = m_row;
    }
    // a sheet whose rows mostly fail is no sheet of the federation: one message, not one a row
    if (m_failed >= kFailuresBeforeStop && m_failed * 2 > m_read)
        throw ds::UserError(
            QString::fromUtf8("Il file %1 non sembra un elenco di %2 della federazione: %3 delle "
                              "prime %4 righe non sono state lette. La prima, riga %5: %6")
                .arg(m_file, m_what, number(m_failed), number(m_read))
                .arg(m_firstFailedRow)
                .arg(m_firstFailure));
}

// The runs come out in sheet order, because next() appends them as it moves down.
QStringList SheetRows::repeatedLines() const {
    QStringList out;
    for (const Run& run : m_runs)
        out << (run.first == run.last
                    ? QString::fromUtf8("Riga %1: è uguale alla riga %2 ed è stata letta una "
                                        "volta sola")
                          .arg(run.first)
                          .arg(run.original)
                    : QString::fromUtf8("Righe da %1 a %2: sono uguali alla riga %3 e sono state "
                                        "lette una volta sola")
                          .arg(run.first)
                          .arg(run.last)
                          .arg(run.original));
    return out;
}

// Folds notes with the same key into one: the first row and its text are kept, later ones only
// raise the count. m_index holds positions in m_notes, so notes must not be removed or reordered.
void RowNotes::add(const QString& key, int row, const QString& text) {
    if (const auto it = m_index.constFind(key); it != m_index.cend()) {
        ++m_notes[*it].more;
        return;
    }
    m_index.insert(key, m_notes.size());
    m_notes.push_back({row, 0, text});
}

// A note first made at row 4 and met again at rows 9 and 12 reads "Riga 4 e altre 2". The text is
// never filled in ahead of another value, so a "%1" inside a cell is not taken for a placeholder.
QStringList RowNotes::lines() const {
    QStringList out;
    for (const Note& n : m_notes)
        out << (n.more == 0 ? QStringLiteral("Riga %1: %2").arg(n.row).arg(n.text)
                            : QStringLiteral("Riga %1 e altre %2: %3")
                                  .arg(n.row)
                                  .arg(number(n.more), n.text));
    return out;
}

// Accepts 05/03/2024 and 5/3/2024, day first. Anything else, an impossible day such as 31/02/2024
// included, gives a null date that the caller must test for.
QDate dateOf(const QString& text) {
    const QString t = text.trimmed();
    for (const char* format : {"dd/MM/yyyy", "d/M/yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid()) return d;
    }
    return {};
}

namespace {

QString unstorableNote(const QString& text, const QString& stored) {
    return QString::fromUtf8(
               "il testo \"%1\" contiene caratteri che il database non può conservare (%2): è "
               "stato salvato come \"%3\"")
        .arg(db::quotedText(text), db::describeCharacters(db::outsideWin1252(text)),
             db::quotedText(stored));
}

// The text as stored, its note (if any) in notes.
QString storableNoted(const QString& text, int row, RowNotes& notes) {
    // The note's key is the text itself, so the same unstorable text in many rows makes one line
    // of the report.
    if (db::fitsWin1252(text)) return db::composed(text);
    const QString stored = db::closestWin1252(text);
    notes.add(QStringLiteral("testo\n") + text, row, unstorableNote(text, stored));
    return stored;
}

}  // namespace

// Adds a line to the report at each occurrence, unlike the variants that take RowNotes.
QString storable(const QString& input, int row, QStringList& report) {
    const QString text = db::composed(input);
    if (db::fitsWin1252(text)) return text;
    const QString stored = db::closestWin1252(text);
    report << QStringLiteral("Riga %1: ").arg(row) + unstorableNote(text, stored);
    return stored;
}

QString storableCut(const QString& input, int width, int row, const QString& column,
                    RowNotes& notes) {
    // composed first: a letter and its accent written apart count as the one letter they are
    const QString text = db::composed(input);
    // Keyed by column, so a column that is too long in hundreds of rows is reported once with a
    // count. The prefix keeps these keys apart from those of unstorable texts.
    if (text.size() > width)
        notes.add(QStringLiteral("taglio\n") + column, row,
                  QString::fromUtf8("%1 ha più di %2 caratteri: ne sono stati salvati i primi "
                                    "%2")
                      .arg(column)
                      .arg(width));
    // cut before and after: a letter may become two ("Ĳ" → "IJ")
    return cut(storableNoted(cut(text, width), row, notes), width);
}

// Trimmed before the cut, so that what trimCode removes takes up none of the width.
QString codeCell(const QString& text, int width, int row, QStringList& report) {
    return cut(codes::trimCode(storable(text, row, report)), width);
}

// A width of 6 lets 88 characters through the first cut, which also keeps a huge cell from being
// quoted whole in a note.
QString codeCell(const QString& text, int width, int row, RowNotes& notes) {
    // a code is short: whatever its cell holds past a few times its width is no part of it
    return cut(codes::trimCode(storableNoted(cut(text, 4 * width + 64), row, notes)), width);
}

// A lost connection is no fault of the row and would fail the following ones too, so it is thrown
// on to end the pass. For other errors this returns and the caller can go on with the next row.
void LostPass::rowFailed(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const db::Error*>(&error);
        failure && failure->isConnectionLost())
        throw *failure;
}

// A different generation means the transaction is no longer the one the pass was working in.
// Throwing here keeps a commit from storing just the part written since.
void LostPass::beforeCommit() const {
    if (m_tr.generation() != m_generation)
        throw ds::UserError(QString::fromUtf8(
            "Il collegamento al database si è interrotto durante il lavoro (server riavviato o "
            "rete interrotta)."));
}

QString rowErrorText(int row, const std::exception& error) {
    // a line of the report the user reads: the engine's words go to the log
    if (const QString details = ui::errorDetails(error); !details.isEmpty())
        qWarning("Riga %d del file: %s", row, qUtf8Printable(details));
    // Only database errors get the row number put in front; the text of other errors is returned
    // without it.
    if (const auto* failure = dynamic_cast<const db::Error*>(&error))
        return failure->withLead(QStringLiteral("Riga %1 del file.").arg(row)).sentence();
    return ui::errorText(error);
}

}  // namespace federation
