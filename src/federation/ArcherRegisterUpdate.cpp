/*
 * Brings the archers' register, the table ARCIERI, in line with a workbook, one row per archer.
 * run() does the import in a single transaction: pass() walks the rows, row() updates, inserts or
 * skips one archer, and qualification() reads each of its three blocks. A row that fails is
 * reported and the rest go on, while a failure outside the rows undoes the whole import.
 * AR_UPDATED links the two halves: it is cleared before the rows, set by each write, and read by
 * offerDeletion() after the commit to find the archers the sheet did not bring.
 */
#include "ArcherRegisterUpdate.h"

#include <QSet>
#include <array>
#include <limits>

#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Win1252.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/ErrorText.h"

namespace federation {

namespace {

// The sheet must have exactly this many columns. Cells are read by fixed position, the card in
// column 1 and the card type in column 24, so another layout would put values in the wrong fields.
constexpr int kColumns = 24;

// The qualification blocks: flag, number and date columns of the sheet, the register's
// columns, and the word the messages use.
struct Block {
    // Sheet positions, counted from 1 like the card's column. The register's names below lack the
    // AR_ prefix, which is added where they are used.
    int flag, number, date;
    const char* flagColumn;
    const char* numberColumn;
    const char* dateColumn;
    const char* word;
};
constexpr std::array<Block, 3> kBlocks{{
    {6, 7, 8, "CC", "NCC", "DATACC", "capocaccia"},
    {15, 16, 17, "CS", "NCS", "DATACS", "caposquadra"},
    {18, 19, 20, "IS", "NIS", "DATAIS", "istruttore"},
}};

// A card cell as the register's card number; false when it holds none.
bool cardOf(const QString& text, qint64& card) {
    // The text is read as 64 bits and then held to 32: " 1234 " gives 1234, "12a" and an empty
    // cell fail to parse, and 3000000000 parses but is above 2147483647 and is refused. card is
    // overwritten even on failure, so it counts only when the answer is true.
    bool ok = false;
    card = text.trimmed().toLongLong(&ok);
    return ok && card >= std::numeric_limits<qint32>::min() &&
           card <= std::numeric_limits<qint32>::max();
}

// Case and outer spaces do not matter, so " si " is a yes. Any other text, an empty cell included,
// is a no, which clears the qualification rather than failing the row.
bool isYes(const QString& text) {
    const QString t = text.trimmed().toUpper();
    return t == QLatin1String("SI") || t == QLatin1String("VERO") || t == QLatin1String("TRUE");
}

// INSERT pairs this list with kValuesList by position, so a column added here goes at the same
// place there, and row() must give it a value. The separator has to stay a comma and one space,
// because updateStatement() splits on it.
const QString kColumnsList = QStringLiteral(
    "AR_COGNOME, AR_NOME, AR_LASTCLA, AR_COMPAGNIA, AR_CC, AR_NCC, AR_DATACC, AR_CS, AR_NCS, "
    "AR_DATACS, AR_IS, AR_NIS, AR_DATAIS, AR_TIPOTESS");
const QString kValuesList = QStringLiteral(
    ":AR_COGNOME, :AR_NOME, :AR_LASTCLA, :AR_COMPAGNIA, :AR_CC, :AR_NCC, :AR_DATACC, :AR_CS, "
    ":AR_NCS, :AR_DATACS, :AR_IS, :AR_NIS, :AR_DATAIS, :AR_TIPOTESS");

// Builds the SET part from the column list, so AR_NOME becomes "AR_NOME = :AR_NOME". IS DISTINCT
// FROM also lets a null AR_MODIF through when KEEP is 1. A count of 0 rows therefore means either
// that the card is not in the register or that the archer is kept; row() looks it up to tell
// which.
QString updateStatement() {
    QStringList set;
    for (const QString& c : kColumnsList.split(QStringLiteral(", ")))
        set << c + QStringLiteral(" = :") + c;
    // an archer kept as changed by hand is not touched (KEEP 1)
    return QStringLiteral(
               "UPDATE ARCIERI SET %1, AR_MODIF = 0, AR_UPDATED = 1 WHERE AR_TESSERA = "
               ":AR_TESSERA AND (:KEEP = 0 OR AR_MODIF IS DISTINCT FROM 1)")
        .arg(set.join(QStringLiteral(", ")));
}

}  // namespace

// One archer's columns as the row leaves them.
struct ArcherRegisterUpdate::Archer {
    // Keyed by the full column name, which is also the parameter's name in both write statements,
    // so binding is a plain walk over the hash.
    QHash<QString, QVariant> values;
    QSet<QString> fromSheet;  // the qualification columns the sheet gave
};

// The three row queries share m_tr, so what they write becomes permanent only with the commit in
// run(). An inserted archer gets AR_UPDATED 1 just as an updated one does, and so is not offered
// for deletion.
ArcherRegisterUpdate::ArcherRegisterUpdate(TData& data, ui::Prompter& prompter, Progress& progress)
    : m_data(data),
      m_prompter(prompter),
      m_progress(progress),
      m_tr(data.dbTrivola, db::TxMode::ReadCommitted),
      qLookup(m_tr, QStringLiteral("SELECT AR_MODIF, AR_NCC, AR_DATACC, AR_NCS, AR_DATACS, AR_NIS, "
                                   "AR_DATAIS FROM ARCIERI WHERE AR_TESSERA = :AR_TESSERA")),
      qUpdate(m_tr, updateStatement()),
      qInsert(m_tr, QStringLiteral("INSERT INTO ARCIERI (AR_TESSERA, AR_INSERT, AR_MODIF, "
                                   "AR_UPDATED, %1) VALUES (:AR_TESSERA, 1, 0, 1, %2)")
                        .arg(kColumnsList, kValuesList)) {}

// An interruption by the user is reported with the fixed sentence alone; any other exception keeps
// its own text and details in front of it. Both leave as a ds::UserError, after the rollback.
ArcherRegisterUpdate::Result ArcherRegisterUpdate::run(const QString& path, ManualChanges answer) {
    Result result;
    QSet<qint64> listed;
    try {
        // These two guards live only as long as the try block, so both are gone before the
        // question about deletion is asked.
        const ImportRunning importing(m_data.ImportInProgress);
        const LostPass lost(m_tr);
        m_progress.setLabel(QStringLiteral("Inizializzazione Excel in corso"));
        const std::unique_ptr<sheet::Workbook> book = sheet::Workbook::open(path);
        sheet::Sheet& sheet = book->sheet(1);
        if (sheet.lastColumn() != kColumns)
            throw ds::UserError(WrongLayoutText(path, QString::number(kColumns),
                                                sheet.lastColumn()));
        SheetRows rows(sheet, path, kMostArcherRows, QStringLiteral("arcieri"), m_progress);
        m_progress.setMaximum(rows.count() + 1);  // the bar counts the headings too
        pass(sheet, rows, answer, result, listed);
        // Stands before the commit so that an exception thrown here still takes the rollback path
        // below.
        lost.beforeCommit();
        m_tr.commit();
        m_progress.done();
    } catch (const ds::Abort&) {
        m_progress.done();
        if (m_tr.isActive()) m_tr.rollback();
        throw ds::UserError(QString::fromUtf8("L'aggiornamento degli arcieri è stato interrotto: "
                                              "nessuna modifica è stata salvata."));
    } catch (const std::exception& e) {
        m_progress.done();
        if (m_tr.isActive()) m_tr.rollback();
        throw ds::UserError(ui::errorText(e) +
                            QString::fromUtf8("\r\rL'aggiornamento degli arcieri è stato "
                                              "interrotto: nessuna modifica è stata salvata."),
                            ui::errorDetails(e));
    }
    // Outside the try on purpose of its effect: the import is already committed, so a failure here
    // must not be reported as "nothing was saved". The messages are shown afterwards because the
    // deletion adds its own lines to them.
    offerDeletion(result, listed);
    if (!result.messages.isEmpty()) m_prompter.remind(result.messages);
    return result;
}

void ArcherRegisterUpdate::pass(sheet::Sheet& sheet, SheetRows& rows, ManualChanges answer,
                                Result& result, QSet<qint64>& listed) {
    // (only the rows that change: the others already hold 0)
    if (answer == ManualChanges::Overwrite)
        db::Query(m_tr, QStringLiteral("UPDATE ARCIERI SET AR_MODIF=0 WHERE AR_MODIF IS DISTINCT "
                                       "FROM 0"))
            .exec();
    // Has to follow the statement above: after Overwrite every AR_MODIF is 0, so each archer but
    // card 0 loses the mark. Otherwise archers whose AR_MODIF is 1 or null keep the AR_UPDATED
    // they had.
    db::Query(m_tr, QStringLiteral("UPDATE ARCIERI SET AR_UPDATED=0 WHERE AR_MODIF=0 AND "
                                   "AR_TESSERA<>0"))
        .exec();
    RowNotes notes;
    QStringList lines;  // the rows' own lines, in their order
    for (int r = rows.next(); r != 0; r = rows.next()) {
        ++result.rows;
        // Each row has its own try, so one bad row becomes two lines in the report and the loop
        // goes on with the next.
        try {
            // a card the sheet lists is never offered for deletion, even when its row fails
            if (qint64 card = 0; cardOf(sheet.text(r, 1), card)) listed.insert(card);
            row(sheet, r, answer, result, notes, lines);
        } catch (const std::exception& e) {
            // Called before the row is counted as failed: an exception thrown from here leaves the
            // loop and reaches run(), which undoes the whole import.
            LostPass::rowFailed(e);
            ++result.failed;
            const QString why = rowErrorText(r, e);
            lines << QString::fromUtf8(
                         "Si è verificato un errore inatteso durante "
                         "l'importazione della tessera N°%1: I dati "
                         "dell'arciere potrebbero non essere aggiornati")
                         .arg(db::quotedText(sheet.text(r, 1)))
                  << QStringLiteral("Errore:") + why;
            rows.failed(why);
        }
    }
    result.messages << lines << notes.lines() << rows.repeatedLines();
}

// Ends in one of four ways: updated, inserted, skipped because the archer is kept as changed by
// hand, or an exception that pass() reports. The counters change only after the write has
// succeeded.
void ArcherRegisterUpdate::row(sheet::Sheet& sheet, int r, ManualChanges answer, Result& result,
                               RowNotes& notes, QStringList& lines) {
    const QString cardText = sheet.text(r, 1).trimmed();
    qint64 card = 0;
    if (!cardOf(cardText, card))
        throw ds::UserError(QString::fromUtf8("'%1' non è un numero di tessera")
                                .arg(db::quotedText(cardText)));

    Archer archer;
    for (const Block& b : kBlocks) {  // what a failing qualification keeps, unless read below
        // A failed block may leave its number or date unread. The null still gives the statement a
        // value for that parameter, which matters for a new archer, who has nothing held to copy.
        // It goes into values only, not into fromSheet, so that a held value can replace it.
        archer.values.insert(QStringLiteral("AR_") + QLatin1String(b.numberColumn), QVariant());
        archer.values.insert(QStringLiteral("AR_") + QLatin1String(b.dateColumn), QVariant());
    }
    archer.values.insert(QStringLiteral("AR_COGNOME"),
                         storableCut(sheet.text(r, 2), 100, r, QStringLiteral("il cognome"), notes));
    archer.values.insert(QStringLiteral("AR_NOME"),
                         storableCut(sheet.text(r, 3), 100, r, QStringLiteral("il nome"), notes));
    archer.values.insert(QStringLiteral("AR_LASTCLA"), codeCell(sheet.text(r, 4), 3, r, notes));
    archer.values.insert(QStringLiteral("AR_COMPAGNIA"), codeCell(sheet.text(r, 5), 6, r, notes));
    QStringList problems;
    // Indexes into kBlocks. All three blocks are tried even when one fails, since each stands on
    // its own.
    QSet<int> failed;
    for (int block = 0; block < 3; ++block)
        if (!qualification(sheet, r, block, archer, problems, db::quotedText(cardText)))
            failed.insert(block);
    archer.values.insert(QStringLiteral("AR_TIPOTESS"),
                         storableCut(sheet.text(r, 24), 20, r, QStringLiteral("il tipo di tessera"),
                                     notes));

    // Serves both statements, as they take the same parameters except KEEP, which only the update
    // has and which is set separately.
    auto bind = [&](db::Query& q) {
        q.setParam(QStringLiteral("AR_TESSERA"), card);
        for (auto it = archer.values.cbegin(); it != archer.values.cend(); ++it)
            q.setParam(it.key(), it.value());
    };
    const bool keep = answer == ManualChanges::Keep;
    // A failed block needs the held values first, so such a row cannot take this short way and
    // goes through the lookup.
    if (failed.isEmpty()) {
        // most rows are archers the register holds: one statement for them
        bind(qUpdate);
        qUpdate.setParam(QStringLiteral("KEEP"), keep ? 1 : 0);
        if (qUpdate.exec() == 1) {
            ++result.updated;
            return;
        }
    }
    qLookup.setParam(QStringLiteral("AR_TESSERA"), card);
    qLookup.open();
    const bool exists = !qLookup.eof();
    // Column 0 of the lookup is AR_MODIF. Leaving here also drops the row's qualification
    // problems, as nothing of this archer was going to be written.
    if (exists && keep && qLookup.value(0).toLongLong() == 1) {
        qLookup.close();
        ++result.skipped;
        return;
    }
    // a qualification that failed keeps what the archer held
    if (exists) {
        for (int block : failed) {
            const Block& b = kBlocks[block];
            for (const char* column : {b.numberColumn, b.dateColumn}) {
                const QString name = QStringLiteral("AR_") + QLatin1String(column);
                // With a good date and the number "12x", the date is in fromSheet and stays as the
                // sheet has it, while the number is taken back from the register. With a bad date
                // the number is not read at all, so both come from the register.
                if (!archer.fromSheet.contains(name))
                    archer.values.insert(name, qLookup.value(name));
            }
        }
    }
    qLookup.close();
    lines << problems;
    db::Query& write = exists ? qUpdate : qInsert;
    bind(write);
    // The archers to keep have already returned above, so the update no longer has to filter them.
    // The value must be set again because the short way may have left 1 in it.
    if (exists) write.setParam(QStringLiteral("KEEP"), 0);
    write.exec();
    ++(exists ? result.updated : result.inserted);
}

// Reads one block into archer and answers false when its date or number cannot be used. A block
// that is not a yes counts as read: it sets the flag to 0 and empties number and date, whatever
// the register held.
bool ArcherRegisterUpdate::qualification(sheet::Sheet& sheet, int r, int index, Archer& archer,
                                         QStringList& messages, const QString& card) {
    const Block& b = kBlocks[index];
    const QString flag = QStringLiteral("AR_") + QLatin1String(b.flagColumn);
    const QString number = QStringLiteral("AR_") + QLatin1String(b.numberColumn);
    const QString date = QStringLiteral("AR_") + QLatin1String(b.dateColumn);
    // Marks the column as given by the sheet, even when the value is null, so that row() does not
    // put the register's value back over it.
    auto assign = [&archer](const QString& name, const QVariant& value) {
        archer.values.insert(name, value);
        archer.fromSheet.insert(name);
    };
    if (!isYes(sheet.text(r, b.flag))) {
        assign(flag, 0);
        assign(number, QVariant());
        assign(date, QVariant());
        return true;
    }
    assign(flag, 1);
    // the date, then the number: what fails stops the block, and keeps what the archer had
    const QString dateText = sheet.text(r, b.date).trimmed();
    const QString numberText = sheet.text(r, b.number).trimmed();
    bool ok = true;
    // An empty cell and an unreadable one differ: the empty one is assigned as null and clears the
    // held date, while the unreadable one assigns nothing and so keeps it. The number below
    // follows the same rule.
    if (!dateText.isEmpty()) {
        const QDate d = dateOf(dateText);
        ok = d.isValid();
        if (ok) assign(date, d);
    } else {
        assign(date, QVariant());
    }
    if (ok) {
        if (numberText.isEmpty()) {
            assign(number, QVariant());
        } else {
            // the register's column holds a 32-bit number: a larger one fails this block only
            const qint64 n = numberText.toLongLong(&ok);
            // ok is already false when the text is not a number or does not fit 64 bits; the range
            // check then catches what fits 64 bits but not the column.
            ok = ok && n >= std::numeric_limits<qint32>::min() &&
                 n <= std::numeric_limits<qint32>::max();
            if (ok) assign(number, n);
        }
    }
    if (!ok)
        messages << QString::fromUtf8(
                        "Si è verificato un errore durante l'aggiornamento della "
                        "qualifica di %1 della tessera N° %2: I dati relativi la "
                        "qualifica dell'arciere potrebbero non essere aggiornati")
                        .arg(QLatin1String(b.word), card);
    return ok;
}

void ArcherRegisterUpdate::offerDeletion(Result& result, const QSet<qint64>& listed) {
    // Offered: the archers the update did not write, but neither card 0 nor a card the sheet
    // lists (its row failed: the archer is still the federation's). They go one by one, so
    // that exactly those counted in the question are deleted.
    db::Transaction tr(m_data.dbTrivola, db::TxMode::ReadCommitted);
    db::Query candidates(tr, QStringLiteral("SELECT AR_TESSERA from ARCIERI WHERE AR_UPDATED=0 "
                                            "AND AR_TESSERA<>0"));
    QVector<qint64> missing;
    for (candidates.open(); !candidates.eof(); candidates.next())
        if (const qint64 card = candidates.value(0).toLongLong(); !listed.contains(card))
            missing << card;
    // The list is complete and the cursor closed before the question, which shows the list's size.
    candidates.close();
    if (missing.isEmpty()) return;
    if (m_prompter.ask(
            DeleteMissing, QStringLiteral("Ci sono %1 arcieri che non sono stati aggiornati: Eliminarli?")
                .arg(missing.size()),
            QStringLiteral("Attenzione"), ui::Icon::Question, ui::Button::Yes | ui::Button::No,
            ui::Button::No) != ui::Button::Yes)
        return;
    QString backupLine;
    try {
        // Taken before the first DELETE. If it fails with a ds::UserError nothing is deleted, the
        // import stays as committed, and the result carries both the flag and the reason.
        backupLine = m_data.TakeSafetyBackup();
    } catch (const ds::UserError& e) {
        result.deletionFailed = true;
        result.messages << e.message()
                        << QStringLiteral("Gli arcieri non aggiornati non sono stati eliminati.");
        return;
    }
    // The condition on AR_UPDATED is repeated because time passes during the question and the
    // backup: an archer marked 1 and committed meanwhile is left alone. The count adds up rows
    // really removed, so it can be lower than the number in the question.
    db::Query remove(tr, QStringLiteral("DELETE from ARCIERI WHERE AR_TESSERA = :AR_TESSERA AND "
                                        "AR_UPDATED=0"));
    for (const qint64 card : missing) {
        remove.setParam(QStringLiteral("AR_TESSERA"), card);
        result.deleted += static_cast<int>(remove.exec());
    }
    // One commit for all the deletions: an exception in the loop leaves before it is reached.
    tr.commit();
    // Without a backup line the report gets no line about the deletion; the count is still in
    // result.deleted.
    if (!backupLine.isEmpty())
        result.messages << QStringLiteral("Arcieri eliminati: %1.").arg(result.deleted)
                        << backupLine;
}

}  // namespace federation
