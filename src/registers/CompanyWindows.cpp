/*
 * Opens company windows as children of the main window. The list command gives core::openFromList
 * four callbacks: make the list, read the chosen code, recognise a window already on that code,
 * open one otherwise.
 */
#include "CompanyWindows.h"

#include "core/ChildWindows.h"
#include "core/Codes.h"
#include "core/MainForm.h"
#include "registers/CompagniaForm.h"
#include "registers/ZCompagnieForm.h"

namespace registers {

TCompagniaForm* openCompany(TMainForm& main, TData& data, bool newRecord, const QString& code) {
    auto* window = new TCompagniaForm(data, newRecord, code);
    main.addChild(window);
    return window;
}

void CompagnieListExecute(TMainForm& main, TData& data, const QString& listIniFile) {
    const QString ini = listIniFile.isEmpty() ? TZCompagnieForm::defaultIniFile() : listIniFile;
    core::openFromList<QString>(
        *main.mdiArea,
        {[&] { return std::make_unique<TZCompagnieForm>(data, &main, ini); },
         [](QDialog& list) { return static_cast<TZCompagnieForm&>(list).SelectedCode(); },
         [](QWidget* child, const QString& code) {
             // The cast gives null for child windows of other kinds, which therefore never match;
             // a company window is matched by its saved code.
             const auto* company = qobject_cast<TCompagniaForm*>(child);
             return company && codes::sameCode(company->ShownCode(), code);
         },
         [&](const QString& code) { openCompany(main, data, false, code); }});
}

void NewCompanyExecute(TMainForm& main, TData& data) {
    openCompany(main, data, true, QString());
}

}  // namespace registers
