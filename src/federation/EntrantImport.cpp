/*
 * Enters the archers of a sign-up sheet into ISCRITTI for one competition. ImportEntrants() opens
 * the workbook, settles the question of extra columns and passes each row to row(), which checks
 * it against the registers in m_data and inserts at most one entry. Problems with single rows are
 * gathered in the report and the pass goes on; an exception that gets out of row() undoes
 * everything. The transaction belongs to the caller, so it is committed or rolled back in the
 * retaining form, which leaves it usable. MayImport() is a separate step to call first, since
 * ImportEntrants() does not repeat its check.
 */
#include "EntrantImport.h"

#include <limits>

#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Win1252.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/ErrorText.h"

namespace federation {

namespace {

// Both words must stay in capitals, because row() compares them with the status cell turned to
// upper case.
const QString kConfirmed = QStringLiteral("CONFERMATO");
const QString kReserved = QStringLiteral("PRENOTATO");
// the note is a text of any length: it keeps what a cell can hold
constexpr int kNoteWidth = 32767;

}  // namespace

// The transaction, prompter and random source are held by reference and must outlive this object.
// IS_CONFERMATO is written as 0 even for a row marked CONFERMATO: the sheet's status shows only in
// the payment and waiting-list columns. The id comes from the database generator.
EntrantImport::EntrantImport(TData& data, db::Transaction& trGara, ui::Prompter& prompter,
                             competition::RandomSource& random)
    : m_data(data),
      m_tr(trGara),
      m_prompter(prompter),
      m_random(random),
      qInsert(trGara,
              QStringLiteral("INSERT INTO ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                             "IS_CATEG, IS_AGGREGATO, IS_PIAZZOLA, IS_PAGATO, IS_CONFERMATO, "
                             "IS_INATTESA, IS_PRIORITA, IS_ORD, IS_CAPOSQ, IS_NOTE, IS_ASSENTE) "
                             "VALUES (GEN_ID(GEN_ISCRITTI_ID, 1), :GARA, :TESSERA, :CLASSE, "
                             ":CATEG, :AGGREGATO, :PIAZZOLA, :PAGATO, 0, :INATTESA, :PRIORITA, "
                             ":ORD, 0, :NOTE, 0)")) {}

// Counts the competition's entries inside the shared transaction, so entries made there and not
// yet committed also block the import.
bool EntrantImport::MayImport(qint64 competition) {
    db::Query count(m_tr, QStringLiteral("SELECT COUNT(IS_TESSERA) AS NUM from ISCRITTI WHERE "
                                         "IS_IDGARA=:G"));
    count.setParam(QStringLiteral("G"), competition);
    if (count.scalar().toLongLong() <= 0) return true;
    m_prompter.show(QString::fromUtf8("Ci sono già iscritti alla gara. per importare il file FIARC "
                                      "prima eliminare tutti gli arcieri già iscritti\rcol "
                                      "pulsante presente nella pagina \"Stampe\""),
                    QStringLiteral("Importazione iscritti"), ui::Icon::Error);
    return false;
}

EntrantImport::Result EntrantImport::ImportEntrants(qint64 competition, const QString& path,
                                                    const ImportOptions& options,
                                                    Progress& progress) {
    Result result;
    const ImportRunning importing(m_data.ImportInProgress);
    // An object used for a second import must not remember the first one's cards, or they would be
    // reported as repeated and left out.
    m_entered.clear();
    try {
        const std::unique_ptr<sheet::Workbook> book = sheet::Workbook::open(path);
        sheet::Sheet& sheet = book->sheet(1);
        // With 11 columns or fewer there is no question and columns 11 and 12 are not read; from
        // 12 columns on, row() takes the butt and the note from them.
        const bool extra = sheet.lastColumn() > 11;
        // the question before the progress window, which stays on top of everything
        if (extra &&
            m_prompter.ask(ExtraColumns,
                           QString::fromUtf8("Il file %1 non sembra nel formato originale FIARC: "
                                             "ha %2 colonne invece di 11. Verificare che i primi "
                                             "undici campi coincidano con quelli originali "
                                             "FIARC\rContinuare l'importazione?")
                               .arg(fileLabel(path))
                               .arg(sheet.lastColumn()),
                           QStringLiteral("Verifica formato file"), ui::Icon::Warning,
                           ui::Button::Yes | ui::Button::No, ui::Button::No) != ui::Button::Yes)
            return result;
        progress.setLabel(QStringLiteral("Inizializzazione Excel in corso"));
        SheetRows rows(sheet, path, kMostEntrantRows, QStringLiteral("iscritti"), progress);
        progress.setMaximum(rows.count() + 1);  // the bar counts the headings too
        RowNotes notes;
        const LostPass lost(m_tr);
        for (int r = rows.next(); r != 0; r = rows.next()) {
            ++result.rows;
            row(sheet, r, competition, extra, options, result, rows, notes);
        }
        result.report << notes.lines() << rows.repeatedLines();
        lost.beforeCommit();
        // Retaining keeps the competition window's transaction open after the save. Other changes
        // pending in that transaction are committed along with the entrants, and the rollbacks
        // below likewise drop them.
        m_tr.commitRetaining();
        progress.done();
    } catch (const ds::Abort&) {
        progress.done();
        m_tr.rollbackRetaining();
        throw ds::UserError(QString::fromUtf8("L'importazione è stata interrotta: nessun arciere "
                                              "è stato iscritto."));
    } catch (const std::exception& e) {
        progress.done();
        m_tr.rollbackRetaining();
        throw ds::UserError(ui::errorText(e) +
                            QString::fromUtf8("\r\rL'importazione è stata interrotta: nessun "
                                              "arciere è stato iscritto."),
                            ui::errorDetails(e));
    }
    // Set only once the commit has gone through. The early return after a declined question leaves
    // it false, with nothing written.
    result.done = true;
    if (!result.report.isEmpty()) m_prompter.remind(result.report);
    return result;
}

void EntrantImport::row(sheet::Sheet& sheet, int r, qint64 competition, bool extra,
                        const ImportOptions& options, Result& result, SheetRows& rows,
                        RowNotes& notes) {
    // a card is a short number: what a cell holds past that is quoted, not copied whole
    const QString card = db::quotedText(sheet.text(r, 2));
    try {
        // an empty card is an empty row: nothing to say about it
        if (card.trimmed().isEmpty()) return;
        const QString status = sheet.text(r, 1).toUpper();
        // This comes before the status test, so an unknown card is reported even if its status
        // would have left the row out.
        if (!m_data.ArcherExists(card.trimmed())) {
            result.report << QString::fromUtf8(
                                 "L'arciere con tessera N°%1 non è presente del "
                                 "database FIARC: non è stato possibile iscriverlo")
                                 .arg(card);
            return;
        }
        const bool confirmed = status == kConfirmed;
        const bool reserved = status == kReserved;
        // A row with another status is left out without a line in the report. It is not remembered
        // either, so a later row for the same card can still be entered.
        if (!confirmed && !reserved && !options.othersWaiting) return;
        // Repeats are found by number and not by text, so 00123 and 123 are the same archer.
        const qint64 cardNumber = card.trimmed().toLongLong();
        // the same archer twice would be entered twice, which no window allows
        if (m_entered.contains(cardNumber)) {
            result.report << QString::fromUtf8(
                                 "L'arciere con tessera N°%1 compare più volte nel "
                                 "file (righe %2 e %3): è stato iscritto una volta "
                                 "sola")
                                 .arg(card)
                                 .arg(m_entered.value(cardNumber))
                                 .arg(r);
            return;
        }

        // CONFERMATO never waits. PRENOTATO waits when reservedAs is 1 and is entered unpaid when
        // it is 0. Other statuses get this far only with othersWaiting, and they do wait.
        const bool waiting = (reserved && options.reservedAs == 1) || (!confirmed && !reserved);
        int paid = confirmed && options.confirmedPaid ? 1 : 0;
        const QString klass = codeCell(sheet.text(r, 6), 3, r, notes);
        const QString category = codeCell(sheet.text(r, 7), 3, r, notes);
        // An unknown class or category is only reported: the archer is still entered with the code
        // from the sheet.
        if (!m_data.ClassExists(klass))
            result.report << QString::fromUtf8(
                                 "L'arciere con tessera N°%1 è iscritto nella classe "
                                 "%2 Che non esiste nell'elenco classi FIARC "
                                 "verificare prima di stilare la classifica")
                                 .arg(card, klass);
        if (!m_data.CategoryExists(category))
            result.report << QString::fromUtf8(
                                 "L'arciere con tessera N°%1 è iscritto nella "
                                 "categoria %2 Che non esiste nell'elenco classi "
                                 "FIARC verificare prima di stilare la classifica")
                                 .arg(card, category);
        // Stays null, which stores no partner, unless the cell passes the checks below.
        QVariant partner;
        const QString partnerText = sheet.text(r, 8).trimmed();
        if (!partnerText.isEmpty()) {
            // a partner cell that holds no card number names no archer: the entry is made
            // without partner, as for a card the register lacks
            bool isCard = false;
            const qint64 partnerCard = partnerText.toLongLong(&isCard);
            // The tests run in this order so that the register is asked only about a number that
            // fits 32 bits. A cell with 3000000000 reads as a number but exceeds 2147483647, so it
            // is reported and the entry has no partner.
            const bool known = isCard && partnerCard >= std::numeric_limits<qint32>::min() &&
                               partnerCard <= std::numeric_limits<qint32>::max() &&
                               m_data.ArcherExists(partnerText);
            if (known)
                partner = partnerCard;
            else
                result.report << QString::fromUtf8(
                                     "L'arciere con tessera N°%1 accoppiato "
                                     "all'arciere tessera N°%2 non è presente del "
                                     "database FIARC: non è stato possibile "
                                     "rispettare l'accoppiamento")
                                     .arg(db::quotedText(partnerText), card);
        }
        // The value -1 is stored unless an extended sheet has something in column 11; the blank
        // test keeps an empty cell from being read as a number.
        qint64 butt = -1;
        QVariant note;
        if (extra) {
            if (!sheet.text(r, 11).trimmed().isEmpty()) butt = sheet.integer(r, 11);
            const QString noteText =
                storableCut(sheet.text(r, 12), kNoteWidth, r, QStringLiteral("la nota"), notes);
            // A note that is not blank marks the entry as paid whatever its status, even for an
            // archer on the waiting list or with confirmedPaid off.
            if (!noteText.trimmed().isEmpty()) paid = 1;
            note = noteText;
        }
        qInsert.setParam(QStringLiteral("GARA"), competition);
        qInsert.setParam(QStringLiteral("TESSERA"), cardNumber);
        qInsert.setParam(QStringLiteral("CLASSE"), klass.left(3));
        qInsert.setParam(QStringLiteral("CATEG"), category.left(3));
        qInsert.setParam(QStringLiteral("AGGREGATO"), partner);
        qInsert.setParam(QStringLiteral("PIAZZOLA"), butt);
        qInsert.setParam(QStringLiteral("PAGATO"), paid);
        qInsert.setParam(QStringLiteral("INATTESA"), waiting ? 1 : 0);
        // Waiting archers are numbered from 1 in sheet order, and the others get null. The counter
        // goes up only after a successful insert, so after two waiting entries a failed third
        // leaves priority 3 to the next one.
        qInsert.setParam(QStringLiteral("PRIORITA"),
                         waiting ? QVariant(result.waiting + 1) : QVariant());
        qInsert.setParam(QStringLiteral("ORD"), m_random.bounded(10000));
        qInsert.setParam(QStringLiteral("NOTE"), note);
        qInsert.exec();
        if (waiting) ++result.waiting;
        ++result.entered;
        // Remembered only after the insert, so if this row had failed, a later row with the same
        // card would still get its chance. The row number is what the message about repeats
        // quotes.
        m_entered.insert(cardNumber, r);
    } catch (const std::exception& e) {
        LostPass::rowFailed(e);
        const QString why = rowErrorText(r, e);
        // Two report lines are added, one naming the card and one giving the cause. Unlike the
        // company update, the user is not asked whether to go on.
        result.report << QString::fromUtf8(
                             "Si è verificato un errore inatteso durante "
                             "l'importazione della tessera N°%1: L'arciere non è "
                             "stato iscritto")
                             .arg(card)
                      << QStringLiteral("Errore:") + why;
        // Called last, when the row is already in the report. An exception from here is outside
        // the try above, so it leaves row() and makes ImportEntrants() roll back.
        rows.failed(why);
    }
}

}  // namespace federation
