/*
 * Wires the main window's two register imports, companies and archers, to updates read from a
 * spreadsheet. Both take the same path: the child windows close, the user settles what happens to
 * manual changes, a file is chosen, and the update runs under a progress window that can be
 * stopped. Giving up at any of these steps returns before the update object is created.
 */
#include "Federation.h"

#include <QMdiSubWindow>

#include "core/Data.h"
#include "core/MainForm.h"
#include "core/MessagePrompter.h"
#include "federation/ArcherRegisterUpdate.h"
#include "federation/CompanyRegisterUpdate.h"
#include "federation/ProgressWindow.h"

namespace federation {

namespace {

// The file to read, chosen in the open dialog; empty when the user gave up.
QString chooseFile(ui::Prompter& prompter) {
    return prompter.openFile(QStringLiteral("Apri"), SpreadsheetFilter());
}

}  // namespace

bool CloseAllChildWindows(TMainForm& main, ui::Prompter& prompter) {
    if (main.mdiArea->subWindowList().isEmpty()) return true;
    // Any answer other than Yes keeps the windows and ends the command.
    if (prompter.ask(QString::fromUtf8("Ci sono finestre aperte, prima di procedere è neccessario "
                                       "chiuderle tutte: Chiuderle tutte le finestre e procedere "
                                       "con l'operazione?"),
                     QStringLiteral("Attenzione"), ui::Icon::Warning,
                     ui::Button::Yes | ui::Button::No, ui::Button::Yes) != ui::Button::Yes)
        return false;
    // subWindowList() answers a list of its own, so windows that leave the area while they close
    // do not disturb the loop.
    for (QMdiSubWindow* sub : main.mdiArea->subWindowList()) sub->close();
    // a window may refuse (its record could not be saved): then the update does not start
    return main.mdiArea->subWindowList().isEmpty();
}

void ImportaCompagnieExecute(TMainForm& main, TData& data, ui::Prompter& prompter) {
    if (!CloseAllChildWindows(main, prompter)) return;
    // Asked ahead of the file dialog, so a Cancel here never opens it. The answer travels on to
    // run().
    const ManualChanges answer = AskKeepManualChanges(data, prompter, Register::Companies);
    if (answer == ManualChanges::Cancel) return;
    const QString path = chooseFile(prompter);
    if (path.isEmpty()) return;
    ProgressWindow progress(&main, ProgressWindow::Stop::Allowed);
    CompanyRegisterUpdate(data, prompter, progress).run(path, answer);
}

void ImportaArcieriExecute(TMainForm& main, TData& data, ui::Prompter& prompter) {
    if (!CloseAllChildWindows(main, prompter)) return;
    const ManualChanges answer = AskKeepManualChanges(data, prompter, Register::Archers);
    if (answer == ManualChanges::Cancel) return;
    const QString path = chooseFile(prompter);
    if (path.isEmpty()) return;
    ProgressWindow progress(&main, ProgressWindow::Stop::Allowed);
    ArcherRegisterUpdate(data, prompter, progress).run(path, answer);
}

void install(TMainForm& main, TData& data, ui::Prompter* given) {
    // questions and reminders over the main window; the reminder among its child windows
    ui::Prompter* prompter = given;
    if (!prompter) {
        auto* own = new MessagePrompter(&main);
        // A prompter made here lives as long as the main window, whose handlers use it. One passed
        // in stays the caller's and must outlive those handlers.
        QObject::connect(&main, &QObject::destroyed, [own] { delete own; });
        prompter = own;
    }
    // The pointer is captured by value because the local variable ends with install(); main and
    // data are held by reference and must outlive the handler.
    main.setHandler(main.ImportaCompagnie,
                    [&main, &data, prompter] { ImportaCompagnieExecute(main, data, *prompter); });
    main.setHandler(main.ImportaArcieri,
                    [&main, &data, prompter] { ImportaArcieriExecute(main, data, *prompter); });
}

}  // namespace federation
