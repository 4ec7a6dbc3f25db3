#pragma once

#include <QString>
#include <functional>

#include "platform/dataset/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

class TData;

namespace registers {

// What the archer window (TArciereForm) does with one archer: the record and its company, the
// hand-editing markers the federation update relies on, the company check, provisional card
// numbers and the deletion. It works on the window's own transaction, trArciere.
class ArcherRules {
  public:
    ArcherRules(TData& data, db::Transaction& trArciere, ui::Prompter& prompter);

    // An existing archer; a card that is not in the register shows an empty record.
    void OpenExisting(qint64 card);
    // A new archer, with the card number when one is given (not 0).
    void OpenNew(qint64 card);

    // The window's caption as the record was opened.
    const QString& Caption() const { return m_caption; }
    // The window offers its own delete button only for an archer the program added.
    bool MayDelete() const;

    // "Assegna numero provvisorio": a card below every other one, after asking when the archer
    // already has a card.
    void AssignProvisionalCard();
    // "Elimina arciere": asks, then deletes the archer (committed with the window's work).
    // True when it was deleted.
    bool DeleteArcher();
    // The company search button: while the record is being edited, puts the code the chooser
    // gives (empty: none chosen) into the archer's company, where it is checked as if typed.
    void PickCompany(const std::function<QString()>& choose);

    // Changes wait to be saved or dropped.
    bool HasPendingChanges() const { return tbArciere.isEditing(); }
    // The question before the window closes with changes pending: Yes, No or Cancel.
    ui::Button AskToSave();

    ds::Dataset tbArciere;
    // Name, telephone and e-mail of the archer's company, read again when the record is saved.
    ds::Dataset qCompagnia;

  private:
    void tbArciereAfterInsert(ds::Dataset& d);
    void tbArciereBeforePost(ds::Dataset& d);
    void validateCompany(const QVariant& code);
    void openRecord(const QVariant& card);

    TData& m_data;
    ui::Prompter& m_prompter;
    QString m_caption;
};

}  // namespace registers
