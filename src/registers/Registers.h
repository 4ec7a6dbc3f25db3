#pragma once

class TMainForm;
class TData;

namespace registers {

// Plugs the register windows (archers, companies, competition types, classes, categories,
// settings) into the main window's actions.
void install(TMainForm& main, TData& data);

}  // namespace registers
