/*
 * Connects the main window's commands to the competition and settings windows. install registers
 * the handlers once; a command then either opens a competition window through openCompetition,
 * with an id from the list or 0 for a new one, or runs the settings dialog and reports how it
 * ended.
 */
#include "shell/Shell.h"

#include <memory>

#include "shell/GaraForm.h"
#include "competition/ZGareForm.h"
#include "shell/ImpostazioniForm.h"
#include "core/ChildWindows.h"
#include "core/Data.h"
#include "core/MainForm.h"
#include "platform/ui/QtPrompter.h"

namespace shell {

namespace {

// No pointer is kept here, since the window deletes itself when it closes.
void openCompetition(TMainForm& main, TData& data, qint64 id) {
    main.addChild(new TGaraForm(data, id));
}

}  // namespace

void ElencoGareExecute(TMainForm& main, TData& data, ui::Prompter& prompter,
                       const QString& listIniFile) {
    // Counted before the list is built, so an empty list never appears.
    if (data.qNumGare.scalar().toLongLong() == 0) {
        prompter.show(QStringLiteral("Non ci sono gare in elenco: crearne una nuova"),
                      QStringLiteral("Informazione"), ui::Icon::Information);
        return;
    }
    const QString ini = listIniFile.isEmpty() ? TZGareForm::defaultIniFile() : listIniFile;
    core::openFromList<qint64>(
        *main.mdiArea, {[&main, &data, &prompter, ini] {
                            return std::make_unique<TZGareForm>(data, prompter, &main, ini);
                        },
                        [](QDialog& list) { return static_cast<TZGareForm&>(list).SelectedGara(); },
                        [](QWidget* child, const qint64& id) {
                            // Child windows of another kind give a null cast and do not match.
                            const auto* window = qobject_cast<TGaraForm*>(child);
                            return window && window->ShownGara() == id;
                        },
                        [&main, &data](const qint64& id) { openCompetition(main, data, id); }});
}

void NewGaraExecute(TMainForm& main, TData& data) {
    openCompetition(main, data, 0);
}

void install(TMainForm& main, TData& data) {
    // Shared with the handler that captures it, so the prompter lives on after install returns.
    auto prompter = std::make_shared<ui::QtPrompter>(&main);
    main.setHandler(main.ElencoGare,
                    [&main, &data, prompter] { ElencoGareExecute(main, data, *prompter); });
    main.setHandler(main.NewGara, [&main, &data] { NewGaraExecute(main, data); });
    main.setSettingsWindow([&main, &data] {
        // The dialog is finished and destroyed before the main window learns whether OK was
        // chosen.
        TImpostazioniForm window(data, &main);
        return window.exec() == QDialog::Accepted;
    });
}

}  // namespace shell
