/*
 * Opens archer windows as children of the main window, on a new archer or on one picked from the
 * archer list. Both routes end in openArcher(); the list route first looks for a child window
 * already showing the chosen card.
 */
#include "ArcherWindows.h"

#include "core/ChildWindows.h"
#include "core/MainForm.h"
#include "registers/ArciereForm.h"
#include "registers/ZArcieriForm.h"

namespace registers {

TArciereForm* openArcher(TMainForm& main, TData& data, bool newRecord, qint64 card,
                         const CompanyChooser& chooseCompany) {
    auto* form = new TArciereForm(data, card, newRecord);
    if (chooseCompany) form->setCompanySearch(chooseCompany);
    main.addChild(form);
    return form;
}

void ArcieriListExecute(TMainForm& main, TData& data, const CompanyChooser& chooseCompany,
                        const QString& listIniFile) {
    const QString ini = listIniFile.isEmpty() ? TZArcieriForm::defaultIniFile() : listIniFile;
    // These lambdas capture the function's locals by reference, so they must not be kept beyond
    // this call.
    core::openFromList<qint64>(
        *main.mdiArea,
        {[&]() -> std::unique_ptr<QDialog> {
             return std::make_unique<TZArcieriForm>(data, &main, ini);
         },
         [](QDialog& list) { return static_cast<TZArcieriForm&>(list).SelectedCard(); },
         [](QWidget* child, const qint64& card) {
             // Other kinds of child window give null here and so never match.
             const auto* form = qobject_cast<const TArciereForm*>(child);
             return form && form->ShownCard() == card;
         },
         [&](const qint64& card) { openArcher(main, data, false, card, chooseCompany); }});
}

void NewArcherExecute(TMainForm& main, TData& data, const CompanyChooser& chooseCompany) {
    openArcher(main, data, true, 0, chooseCompany);
}

}  // namespace registers
