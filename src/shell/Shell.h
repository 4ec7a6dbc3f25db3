#pragma once

#include <QString>

class TMainForm;
class TData;

namespace ui {
class Prompter;
}

namespace shell {

// Plugs the windows that gather the pages of several features into the main window: the
// competition windows behind "Elenco Gare" and "Nuova Gara", the settings window (whose designer
// buttons open the printouts' templates) behind "Impostazioni".
void install(TMainForm& main, TData& data);

// ElencoGare: the list, then the chosen competition (an open window on it comes to the front).
// With no competition at all, says so and shows no list. listIniFile: by default beside the
// program.
void ElencoGareExecute(TMainForm& main, TData& data, ui::Prompter& prompter,
                       const QString& listIniFile = {});
// NewGara: a window on a new competition.
void NewGaraExecute(TMainForm& main, TData& data);

}  // namespace shell
