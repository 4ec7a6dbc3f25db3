#pragma once

#include <QString>

class TMainForm;
class TData;
class TCompagniaForm;

// The main window's ways into the companies register.
namespace registers {

// A company window as a child window of the main window: a new company (with `code` when one
// is given), or the company with that code.
TCompagniaForm* openCompany(TMainForm& main, TData& data, bool newRecord, const QString& code);

// CompagnieList: the company list, then the chosen company, in the window that already shows
// it when there is one. listIniFile: where the list keeps its place; empty for the file beside
// the program.
void CompagnieListExecute(TMainForm& main, TData& data, const QString& listIniFile = {});

// NewCompany: a company window on a new company, with no code given.
void NewCompanyExecute(TMainForm& main, TData& data);

}  // namespace registers
