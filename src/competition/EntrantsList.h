#pragma once

#include <QColor>
#include <QHash>
#include <QString>

#include "competition/Fees.h"
#include "core/Data.h"
#include "platform/dataset/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

namespace competition {

// The boxes and the company text of the entrants page's filter.
struct EntrantFilter {
    bool notPaid = false;      // "Mostra solo non pagati"
    bool waiting = false;      // "Mostra solo lista d'attesa"
    bool captains = false;     // "Mostra solo Caposquadra": the qualification, not the role
    bool unconfirmed = false;  // "Mostra non confermati"
    bool absent = false;       // "Mostra assenti"
    bool byCard = false;       // "Ordina per tessera"
    bool byButt = false;       // "Ordina per piazzola"
    QString company;           // "Mostra solo la compagnia": codes starting with it
};

// The rules of the entrants page: which entrants the list shows and in what order, what its
// computed columns and colours say, and the day's work on its rows (presence, payment, deletion,
// the move to another competition). The list works in the competition window's transaction.
class EntrantsList {
  public:
    EntrantsList(TData& data, db::Transaction& trGara, ui::Prompter& prompter);
    EntrantsList(const EntrantsList&) = delete;
    EntrantsList& operator=(const EntrantsList&) = delete;

    // Rebuilds the list's condition and order and reads it again. The pairing counts of the
    // whole competition are read once per rebuild, not once per row.
    void ApplyEntrantsFilter(qint64 competition, const EntrantFilter& filter);

    // Moves to the visible row of this card; false (and no move) when none matches.
    bool FindCard(const QString& digits);
    // The current entry's IS_ID (null when there is none), and the move back to it: false when
    // that entry is no longer in the list.
    QVariant CurrentEntry() const;
    [[nodiscard]] bool GoToEntry(const QVariant& id);

    // The presence and payment buttons' captions for the current row.
    QString PresenceCaption() const;
    QString PaymentCaption() const;
    // The presence and payment buttons; each commits, and moves on when autoAdvance is set.
    void ConfirmPresence(bool autoAdvance);
    void MarkPayment(bool autoAdvance);
    // Why the presence (confirming) or payment (marking paid) button would refuse the current
    // row; empty when it would act on it.
    QString PresenceRefusal() const;
    QString PaymentRefusal() const;

    // The day's work on many entrants at once: presence confirmed (or payment marked) on each
    // of cards in turn, as the buttons do, all committed together at the end. A row already done
    // stays as it is (nothing is written); a row the button would refuse is skipped with its
    // reason; a row another PC holds (or changed since it was read) is skipped too, and the
    // others are still done. When the commit fails nothing is stored and the failure goes on.
    enum class DayWork { Presence, Payment };
    struct Skipped {
        qint64 card = 0;
        QString reason;
        bool elsewhere = false;  // held or changed by another PC: the rule would have acted
    };
    struct DayWorkResult {
        int done = 0;            // rows set by this run
        int already = 0;         // rows that were set already
        QList<Skipped> skipped;  // in the order of cards
        int elsewhere() const;   // how many of skipped another PC stopped
    };
    DayWorkResult MarkMany(DayWork work, const QList<qint64>& cards);
    // The cards of every listed row, in the list's order.
    QList<qint64> ListedCards() const;

    // "Elimina Iscritto": asks, then deletes the current row and commits.
    bool DeleteCurrent();
    // "Elimina TUTTI gli iscritti": asks twice (only "No" to the second goes on), deletes every
    // entry of the competition and reads the list again.
    bool DeleteAll(qint64 competition);
    // "Invia ad altra gara": the current entrant moves to target with everything it holds. An
    // archer already entered there is refused (he would be entered twice).
    bool SendTo(qint64 competition, qint64 target);
    // "Conta visibili": how many rows the list shows, what they owe and what is still to collect.
    void CountVisible();
    // The sums of the rows the list shows (see competition/Fees.h for what each owes).
    fees::Totals VisibleTotals() const;

    // What the grid shows.
    static QString InstructorText(const QVariant& instructor);          // "Ist"
    static QString ButtText(const QVariant& butt);                      // "Piazz."
    static QString PaidText(const QVariant& paid);                      // "Pagato"
    static QString RoleText(const QVariant& role);                      // "Ruolo"
    static QString MoneyText(const QVariant& cents);                    // "Quota" (C_QUOTA)
    static QString NotesText(bool hasNotes, const QVariant& priority);  // C_HANOTE
    // The background of a row's state cells, and the two columns coloured on their own.
    static QColor StateColour(const ds::Dataset& rows, int row);
    static QColor PaidColour(const QVariant& paid);
    static QColor CardColour(const QVariant& cardType);

    ds::Dataset tbIscritti;

  private:
    void saveRow(bool autoAdvance);

    TData& m_data;
    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
    QHash<qint64, int> m_linked;  // head's card -> followers present
};

}  // namespace competition
