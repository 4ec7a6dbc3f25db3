#pragma once

#include <QString>

class TMainForm;
class TData;

namespace ui {
class Prompter;
}

namespace competition {

// Plugs the competition windows into the main window's actions "Elenco Gare" and "Nuova Gara".
void install(TMainForm& main, TData& data);

// ElencoGare: the list, then the chosen competition (an open window on it comes to the front).
// With no competition at all, says so and shows no list. listIniFile: by default beside the
// program.
void ElencoGareExecute(TMainForm& main, TData& data, ui::Prompter& prompter,
                       const QString& listIniFile = {});
// NewGara: a window on a new competition.
void NewGaraExecute(TMainForm& main, TData& data);

}  // namespace competition
