#pragma once

#include <QString>
#include <functional>

class TMainForm;
class TData;
class TArciereForm;

// The main window's ways into the archers register.
namespace registers {

// The company list, shown modally: the code chosen, or empty. The archer window's company search
// button uses it (e.g. TZCompagnieForm::choose); without one the button stays disabled.
using CompanyChooser = std::function<QString()>;

// An archer window as a child window of the main window: the archer with that card, or a new
// archer (with that card number when it is not 0).
TArciereForm* openArcher(TMainForm& main, TData& data, bool newRecord, qint64 card,
                         const CompanyChooser& chooseCompany = {});

// ArcieriList: the archer list, then the chosen archer, in the window that already shows him when
// there is one. listIniFile: where the list keeps its place; empty for the file beside the program.
void ArcieriListExecute(TMainForm& main, TData& data, const CompanyChooser& chooseCompany = {},
                        const QString& listIniFile = {});

// NewArcher: an archer window on a new archer, with no card number given.
void NewArcherExecute(TMainForm& main, TData& data, const CompanyChooser& chooseCompany = {});

}  // namespace registers
