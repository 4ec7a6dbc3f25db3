#pragma once

#include <QString>
#include <functional>

#include "platform/dataset/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

class TData;

// One company as the company window edits it: its own read-committed transaction trComp, the
// record set tbComp over every column of COMPAGNIE, and the rules a save obeys. The record is
// written back keyed by its old code, so the code itself can change; archers and reservations
// that name the old code keep it (nothing else is rewritten).
class CompanyRules {
  public:
    CompanyRules(TData& data, ui::Prompter& prompter);
    CompanyRules(const CompanyRules&) = delete;
    CompanyRules& operator=(const CompanyRules&) = delete;

    // A new record (with code when one is given), or the company with that code: its record,
    // or none when there is no such company.
    void open(bool newRecord, const QString& code);

    // The company's code as saved (a code changed and saved is followed); empty for a new
    // company not saved yet.
    QString ShownCode() const;
    // "Inserimento nuova compagnia" for a new company, else its code.
    QString caption() const;

    // tbCompNewRecord: a new company runs no courses until said otherwise.
    void tbCompNewRecord(ds::Dataset& record);
    // tbCompBeforePost: a code and a name are needed (the missing one is said and its control
    // takes the focus, and the save is abandoned); every save marks the company as changed by
    // hand, so that the federation update respects it.
    void tbCompBeforePost(ds::Dataset& record);

    // Runs a save. A code that another company already has is said plainly, its control takes
    // the focus and the save is abandoned, the record still in editing.
    void saveGuarded(const std::function<void()>& save);

    // The close question of a window with changes pending.
    enum class CloseChoice { Save, Discard, Stay };
    CloseChoice FormCloseQuery();

    // Told which field's control should take the focus ("CO_SIGLA", "CO_DESCRI").
    std::function<void(const QString& field)> focusField;

    db::Transaction trComp;
    ds::Dataset tbComp;

  private:
    void refuse(const QString& message, const QString& field);

    ui::Prompter& m_prompter;
    QString m_shownCode;
    bool m_new = false;
};
