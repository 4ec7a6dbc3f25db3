#pragma once

#include <QString>
#include <functional>

#include "platform/dataset/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

class TData;

namespace competition {

// One reservation of places as the reservation window (TPrenotForm) edits it: the record, the
// company it names, the most that may be reserved and the rules a save obeys. It works on the
// transaction its caller gives (the competition window's trGara) and leaves in it nothing of its
// own but a reservation saved and committed with "OK".
class ReservationRules {
  public:
    ReservationRules(TData& data, db::Transaction& transaction, ui::Prompter& prompter);
    ReservationRules(const ReservationRules&) = delete;
    ReservationRules& operator=(const ReservationRules&) = delete;

    // reservation 0 or less: a new reservation of the competition, started at once (not
    // waiting, after every other one); otherwise that reservation, put into editing. A
    // reservation that is no longer there is a ds::UserError. A competition without a number of
    // places is one too (nothing can be said about its free places).
    void open(qint64 competition, qint64 reservation);

    qint64 ReservationGara() const { return m_gara; }
    // The places the reservation held when it was opened: none when new or waiting.
    qint64 HeldPlaces() const { return m_heldPlaces; }
    // "Qta max Prenotabile": the free places plus those the reservation holds, as they were
    // when the reservation was opened.
    qint64 MaxReservable() const { return m_maxReservable; }

    // "Cerca...": the code the chooser gives (empty: none chosen) goes into the reservation's
    // company, where it is checked as if typed.
    void SearchCompany(const std::function<QString()>& choose);

    // tbPrenotBeforePost: company, quantity, then for a reservation that holds places the free
    // places and a priority. A refusal says why, tells which field's control should take the
    // focus and abandons the save, the record still in editing.
    void tbPrenotBeforePost(ds::Dataset& record);

    // "OK": saves the reservation, renumbers the competition's priorities around it and commits
    // (retaining, so that the competition window's record sets stay open). True when the window
    // may close; otherwise the user has been told why and the record is in editing as typed,
    // with nothing of the attempt left in the transaction.
    bool SaveAndClose();
    // "Cancel" or the close box: the typed data is dropped. Nothing of this window was written,
    // so the caller's transaction is left alone.
    void Discard();

    // Told which field's control should take the focus ("PR_SIGLA", "PR_QTA", "PR_PRIORITA").
    std::function<void(const QString& field)> focusField;

    ds::Dataset tbPrenot;
    // The name of the reservation's company ("Nome compagnia").
    ds::Dataset qCompagnia;

  private:
    void validateCompany(const QVariant& code);
    void showCompany();
    void save();
    void refuse(const QString& message, ui::Icon icon, const QString& field);

    TData& m_data;
    db::Transaction& m_transaction;
    ui::Prompter& m_prompter;
    qint64 m_gara = 0;
    qint64 m_heldPlaces = 0;
    qint64 m_maxReservable = 0;
    bool m_new = false;
};

}  // namespace competition
