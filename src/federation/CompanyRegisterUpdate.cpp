/*
 * Brings the COMPAGNIE table into line with the first sheet of a workbook, one sheet row at a
 * time. The column table kColumns drives both halves: statement() builds the SQL from it when the
 * object is constructed, and row() walks it again to fill the parameters of the same names. run()
 * tells the layout from the number of columns, feeds the rows to row() and commits at the end. The
 * queries share m_tr, so an exception, or a No after a failed row, undoes the whole pass and
 * reaches the caller as ds::UserError.
 */
#include "CompanyRegisterUpdate.h"

#include <QVector>

#include "core/Codes.h"
#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Win1252.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/ErrorText.h"

namespace federation {

namespace {

// A register column with its width (0: not text) and its column in the full and in the short
// layout (0: not in that layout).
struct Column {
    const char* name;
    int width;
    int full;
    int brief;
};
// Sheet column 1, the company code, is not listed because row() reads it apart and binds it as
// CO_SIGLA. The short layout lacks three of these columns, so later ones shift left: CO_CITTA goes
// from 6 to 5, CO_TEL from 8 to 6, CO_CAMPO from 12 to 9. A new entry needs the right position in
// both layouts, and a width if it is text.
const QVector<Column> kColumns{
    {"CO_DESCRI", 100, 2, 2}, {"CO_COGNOME", 100, 3, 3}, {"CO_NOME", 100, 4, 4},
    {"CO_INDIRI", 100, 5, 0}, {"CO_CITTA", 50, 6, 5},    {"CO_CAP", 5, 7, 0},
    {"CO_TEL", 20, 8, 6},     {"CO_FAX", 20, 9, 7},      {"CO_TIPO", 10, 10, 8},
    {"CO_AFFIL", 0, 11, 0},   {"CO_CAMPO", 200, 12, 9},  {"CO_PALESTRA", 200, 13, 10},
    {"CO_CORSI", 0, 14, 11},  {"CO_EMAIL", 30, 15, 12},  {"CO_URL", 255, 16, 13},
};

// The statement writing the columns of one layout, as an update or an insert.
QString statement(bool full, bool insert) {
    QStringList names;
    for (const Column& c : kColumns)
        if ((full ? c.full : c.brief) > 0) names << QLatin1String(c.name);
    // The second join puts a colon before each name but the first, whose colon stands in the
    // pattern: CO_DESCRI and CO_COGNOME become ":CO_DESCRI, :CO_COGNOME".
    if (insert)
        return QStringLiteral(
                   "INSERT INTO COMPAGNIE (CO_SIGLA, CO_MODIF, %1) VALUES (:CO_SIGLA, 0, "
                   ":%2)")
            .arg(names.join(QStringLiteral(", ")), names.join(QStringLiteral(", :")));
    QStringList set;
    for (const QString& n : names) set << n + QStringLiteral(" = :") + n;
    // Columns the layout lacks are not in the SET list, so an update from the short sheet leaves
    // CO_INDIRI, CO_CAP and CO_AFFIL as they were. CO_MODIF goes back to 0, so the company no
    // longer counts as changed by hand.
    return QStringLiteral("UPDATE COMPAGNIE SET %1, CO_MODIF = 0 WHERE CO_SIGLA = :CO_SIGLA")
        .arg(set.join(QStringLiteral(", ")));
}

// A text column in a sentence, for the note that its values were cut.
QString columnWords(const QString& name) {
    // Built once, at the first call. CO_AFFIL and CO_CORSI have no words here because row() does
    // not store them as text, so they are never cut.
    static const QHash<QString, QString> words{
        {QStringLiteral("CO_DESCRI"), QStringLiteral("il nome della compagnia")},
        {QStringLiteral("CO_COGNOME"), QStringLiteral("il cognome del presidente")},
        {QStringLiteral("CO_NOME"), QStringLiteral("il nome del presidente")},
        {QStringLiteral("CO_INDIRI"), QStringLiteral("l'indirizzo")},
        {QStringLiteral("CO_CITTA"), QString::fromUtf8("la città")},
        {QStringLiteral("CO_CAP"), QStringLiteral("il CAP")},
        {QStringLiteral("CO_TEL"), QStringLiteral("il telefono")},
        {QStringLiteral("CO_FAX"), QStringLiteral("il fax")},
        {QStringLiteral("CO_TIPO"), QStringLiteral("il tipo")},
        {QStringLiteral("CO_CAMPO"), QStringLiteral("il campo")},
        {QStringLiteral("CO_PALESTRA"), QStringLiteral("la palestra")},
        {QStringLiteral("CO_EMAIL"), QStringLiteral("l'indirizzo e-mail")},
        {QStringLiteral("CO_URL"), QStringLiteral("il sito")},
    };
    return words.value(name, name);
}

}  // namespace

// The queries take m_tr, so the class must go on declaring it before them: members are initialised
// in order of declaration. There is one insert, in the full layout, and row() fills the columns a
// short sheet lacks.
CompanyRegisterUpdate::CompanyRegisterUpdate(TData& data, ui::Prompter& prompter,
                                             Progress& progress)
    : m_data(data),
      m_prompter(prompter),
      m_progress(progress),
      m_tr(data.dbTrivola, db::TxMode::ReadCommitted),
      qLookup(m_tr, QStringLiteral("SELECT CO_MODIF FROM COMPAGNIE WHERE CO_SIGLA = :CO_SIGLA")),
      qUpdateFull(m_tr, statement(true, false)),
      qUpdateShort(m_tr, statement(false, false)),
      qInsert(m_tr, statement(true, true)) {}

CompanyRegisterUpdate::Result CompanyRegisterUpdate::run(const QString& path,
                                                         ManualChanges answer) {
    Result result;
    const ImportRunning importing(m_data.ImportInProgress);
    try {
        m_progress.setLabel(QStringLiteral("Inizializzazione Excel in corso"));
        const std::unique_ptr<sheet::Workbook> book = sheet::Workbook::open(path);
        sheet::Sheet& sheet = book->sheet(1);
        const int columns = sheet.lastColumn();
        // The column count alone decides the layout here: 16 is full and 13 is short. The error
        // thrown for other counts is caught below like any failure, so it also gets the sentence
        // that nothing was saved.
        if (columns != 16 && columns != 13)
            throw ds::UserError(WrongLayoutText(path, QStringLiteral("16 o 13"), columns));
        SheetRows rows(sheet, path, kMostCompanyRows, QStringLiteral("compagnie"), m_progress);
        m_progress.setMaximum(rows.count() + 1);  // the bar counts the headings too
        // This clears the mark on the whole table, companies the sheet does not list included. It
        // runs in m_tr, so a stopped pass brings the marks back.
        if (answer == ManualChanges::Overwrite)
            db::Query(m_tr, QStringLiteral("UPDATE COMPAGNIE SET CO_MODIF=0")).exec();
        RowNotes notes;
        QStringList lines;
        const LostPass lost(m_tr);
        for (int r = rows.next(); r != 0; r = rows.next()) {
            // Counted before the row is looked at, so rows without a code are in this total but in
            // none of the others.
            ++result.rows;
            // A No from the user takes the same way out as any other ds::Abort: the first handler
            // below, which rolls back.
            if (!row(sheet, r, columns == 16, answer, result, rows, notes, lines))
                throw ds::Abort();
        }
        result.messages << lines << notes.lines() << rows.repeatedLines();
        // Must stay ahead of the commit and inside the try: an exception here still finds the
        // transaction open and rolls it back.
        lost.beforeCommit();
        m_tr.commit();
        m_progress.done();
    } catch (const ds::Abort&) {
        m_progress.done();
        if (m_tr.isActive()) m_tr.rollback();
        throw ds::UserError(
            QString::fromUtf8("L'aggiornamento delle compagnie è stato interrotto: "
                              "nessuna modifica è stata salvata."));
    } catch (const std::exception& e) {
        m_progress.done();
        // The failure may have come when the transaction was no longer active, hence the test
        // before rolling back.
        if (m_tr.isActive()) m_tr.rollback();
        throw ds::UserError(ui::errorText(e) +
                            QString::fromUtf8("\r\rL'aggiornamento delle compagnie è stato "
                                              "interrotto: nessuna modifica è stata salvata."),
                            ui::errorDetails(e));
    }
    if (!result.messages.isEmpty()) m_prompter.remind(result.messages);
    return result;
}

// False when the user stops the pass at a row's problem.
bool CompanyRegisterUpdate::row(sheet::Sheet& sheet, int r, bool full, ManualChanges answer,
                                Result& result, SheetRows& rows, RowNotes& notes,
                                QStringList& lines) {
    const QString cell = sheet.text(r, 1);
    if (cell.trimmed().isEmpty()) return true;  // an empty row is no company
    // the register's code holds 6 characters: a longer one is looked up and stored cut, so
    // that the next update finds the company again, and the reminder says so
    const QString code = codeCell(cell, 6, r, notes);
    if (const QString whole = codes::trimCode(cell); whole.size() > 6)
        lines << QString::fromUtf8(
                     "Riga %1: la sigla \"%2\" è più lunga di 6 caratteri: è stata "
                     "letta come \"%3\"")
                     .arg(r)
                     .arg(db::quotedText(whole), code);
    try {
        qLookup.setParam(QStringLiteral("CO_SIGLA"), code);
        qLookup.open();
        const bool exists = !qLookup.eof();
        // The mark is read only when a record was found, and before the query is closed. With
        // Keep, a company whose CO_MODIF is 1 is skipped; one with 0 is overwritten.
        const bool keep =
            exists && answer == ManualChanges::Keep && qLookup.value(0).toLongLong() == 1;
        qLookup.close();
        if (keep) {
            ++result.skipped;
            return true;
        }
        // A new company goes through the full insert even when the sheet is short.
        db::Query& write = !exists ? qInsert : full ? qUpdateFull : qUpdateShort;
        write.setParam(QStringLiteral("CO_SIGLA"), code);
        for (const Column& c : kColumns) {
            const int column = full ? c.full : c.brief;
            const QString name = QLatin1String(c.name);
            if (column == 0) {
                // The full insert has a parameter for each column of kColumns, so it must be set
                // to null here, or a value bound for an earlier company could be written again.
                // The short update has no such parameter, so nothing is set for it.
                if (!exists) write.setParam(name, QVariant());  // a new company leaves it empty
                continue;
            }
            const QString text = sheet.text(r, column);
            if (name == QLatin1String("CO_AFFIL")) {
                const QDate date = dateOf(text);
                // A cell that gives no valid date is stored as 1 January 1900, while a new company
                // from a short sheet gets null instead.
                write.setParam(name, date.isValid() ? date : QDate(1900, 1, 1));
            } else if (name == QLatin1String("CO_CORSI")) {
                // Only the whole word SI, in capitals or not, gives 1; other contents, an empty
                // cell included, give 0.
                write.setParam(name, text.toUpper() == QLatin1String("SI") ? 1 : 0);
            } else {
                write.setParam(name, storableCut(text, c.width, r, columnWords(name), notes));
            }
        }
        write.exec();
        // Counted after the statement has run, so a row that throws is counted as failed and not
        // here as well.
        ++(exists ? result.updated : result.inserted);
        return true;
    } catch (const std::exception& e) {
        LostPass::rowFailed(e);
        // on a broken sheet every row may fail: the user may stop at the first one, and a sheet
        // whose rows mostly fail stops by itself
        ++result.failed;
        const QString why = rowErrorText(r, e);
        rows.failed(why);
        // Yes returns true and the pass goes on without this company's data; another answer
        // returns false, and run() then drops the rows already written too.
        return m_prompter.ask(QString::fromUtf8("Si sono verificati problemi durante "
                                                "l'aggiornamento della compagnia %1:\r%2\r\r"
                                                "Continuare con le altre compagnie? Rispondendo "
                                                "No l'aggiornamento si interrompe e non viene "
                                                "salvato nulla.")
                                  .arg(db::quotedText(cell), why),
                              QStringLiteral("Errore di importazione"), ui::Icon::Error,
                              ui::Button::Yes | ui::Button::No, ui::Button::Yes) == ui::Button::Yes;
    }
}

}  // namespace federation
