/*
 * Runs the two spreadsheet commands of a competition, the entrant import and the ranking export,
 * by giving the long work to EntrantImport or RankingExport together with a progress window. The
 * import works in the transaction it is handed, and this code itself neither commits nor rolls it
 * back.
 */
#include "federation/FederationPages.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "federation/EntrantImport.h"
#include "federation/ImportForm.h"
#include "federation/ProgressWindow.h"
#include "federation/RankingExport.h"

namespace federation {

bool ImportEntrantsFromSheet(TData& data, db::Transaction& tr, ui::Prompter& prompter,
                             competition::RandomSource& random, qint64 competition,
                             const QString& importIni, QWidget* owner) {
    EntrantImport import(data, tr, prompter, random);
    // Checked first, so a competition that may not import shows neither the options nor the file
    // dialog.
    if (!import.MayImport(competition)) return false;
    TImportForm options(owner, importIni);
    if (options.exec() != QDialog::Accepted) return false;
    const ImportOptions chosen = options.options();
    const QString path = prompter.openFile(QStringLiteral("Apri"), SpreadsheetFilter());
    if (path.isEmpty()) return false;
    ProgressWindow progress(owner ? owner->window() : nullptr, ProgressWindow::Stop::Allowed);
    import.ImportEntrants(competition, path, chosen, progress);
    // The import's outcome is not examined: a run that added nobody also answers true.
    return true;
}

void ExportRankingToWorkbook(TData& data, ui::Prompter& prompter, qint64 competition,
                             const QString& templateFile, QWidget* owner) {
    QString shown;
    {
        // The inner block destroys the progress window before the workbook is opened or a message
        // appears.
        ProgressWindow progress(owner ? owner->window() : nullptr);
        shown = RankingExport(data, prompter).Export(competition, templateFile, progress);
    }
    // Empty both when the export was given up and when the user declined to see the finished file.
    if (shown.isEmpty()) return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(shown)))
        prompter.show(QString::fromUtf8("Nessun programma di questo computer apre i fogli di "
                                        "calcolo: il file è stato salvato in %1")
                          .arg(QDir::toNativeSeparators(shown)),
                      QStringLiteral("Esportazione dati"), ui::Icon::Information);
}

}  // namespace federation
