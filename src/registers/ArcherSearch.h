#pragma once

#include <QString>
#include <functional>

#include "platform/dataset/Dataset.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace ui {
class Prompter;
}

namespace registers {

// How the archer list searches and orders, in the order of its radio group.
enum class ArcherSearchMode { Card = 0, Surname = 1, Company = 2 };

// What the archer list (TZArcieriForm) does with the register: search, count, delete. It works
// on the list's own transaction, trArcieri; what the user types always reaches the database as a
// parameter, so quotes and pasted text are searched as they stand.
class ArcherSearch {
  public:
    ArcherSearch(db::Transaction& trArcieri, ui::Prompter& prompter);

    // The archers whose card is the text (Card), or whose surname (Surname) or company code
    // (Company) starts with it, in that order; a blank text lists every archer in that order.
    // The text is taken as typed, spaces included. In Card mode a text that is not a card number
    // is refused with a ds::UserError, and the list stays closed until the next search.
    void ApplySearch(ArcherSearchMode mode, const QString& text);
    ArcherSearchMode mode() const { return m_mode; }
    const QString& text() const { return m_text; }

    // "Conta visibili": tells how many archers the list shows.
    void CountVisible();
    // "Elimina arciere": asks (twice for an archer the program did not add itself), deletes the
    // current archer, commits and has the list read again by searchAgain; without one, it
    // searches again in its mode with the text of the last search. True when the archer was
    // deleted.
    bool DeleteCurrent(const std::function<void()>& searchAgain = {});

    // The card of the current row; 0 when there is none.
    qint64 CurrentCard() const;

    // A character typed in the search edit in card mode that is not a digit 0-9 means the user
    // is typing a surname; backspace and other control characters do not count.
    static bool SwitchesToSurname(ArcherSearchMode mode, QChar typed);

    // The list's rows: card, surname, name, company, AR_INSERT.
    ds::Dataset qArcieri;
    db::Query qCancellaArciere;

  private:
    QString currentText(const QString& field) const;

    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
    ArcherSearchMode m_mode = ArcherSearchMode::Card;
    QString m_text;
};

}  // namespace registers
