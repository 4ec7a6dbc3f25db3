#pragma once

class TMainForm;
class TData;

namespace ui {
class Prompter;
}

namespace federation {

// Gives the main window its register updates from the federation's spreadsheets. prompter: by
// default message boxes, the message window and file dialogs over the main window.
void install(TMainForm& main, TData& data, ui::Prompter* prompter = nullptr);

// Before an update every other window closes: asks, then closes them all. False when the user
// keeps them (or one refuses to close).
bool CloseAllChildWindows(TMainForm& main, ui::Prompter& prompter);

// ImportaCompagnieExecute / ImportaArcieriExecute
void ImportaCompagnieExecute(TMainForm& main, TData& data, ui::Prompter& prompter);
void ImportaArcieriExecute(TMainForm& main, TData& data, ui::Prompter& prompter);

}  // namespace federation
