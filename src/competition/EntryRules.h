#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "competition/RandomSource.h"
#include "core/Data.h"
#include "platform/dataset/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

namespace competition {

// What the entry window (TIscrittoForm) does with one entry of one archer in one competition:
// the states waiting, absent and confirmed and the places they take, the waiting priority, the
// pairing of entrants (groups one level deep, moving together) and the scores. It works in the
// transaction it is given: the window's own trIscritti, or the caller's (the score entry's),
// so that what it saves becomes visible together with the caller's work. The priorities are
// renumbered in that same transaction: a second one would stumble on the rows the first holds.
class EntryRules {
  public:
    // Questions asked by name, for whoever answers without reading them.
    static constexpr ui::Question MoveFollowers{"move-followers"};  // the paired ones too?
    static constexpr ui::Question LeaveGroup{"leave-group"};  // a follower alone, all the same?

    // The highest butt number an entry may hold: any butt may be typed, also beyond the
    // competition's count, but not a number no field could have.
    static constexpr qint64 MaxButt = 9999;

    EntryRules(TData& data, db::Transaction& transaction, ui::Prompter& prompter,
               RandomSource& random);
    ~EntryRules();
    EntryRules(const EntryRules&) = delete;
    EntryRules& operator=(const EntryRules&) = delete;

    // Before a new entry starts ("Aggiungi Iscritti", "Salva e Nuovo"): with no place left the
    // user is asked whether it goes to the waiting list. Empty when he declines (no window, no
    // record); otherwise the IS_INATTESA the new entry starts with.
    static std::optional<int> CheckPlacesForNewEntry(TData& data, ui::Prompter& prompter,
                                                     qint64 gara);

    // --- opening
    // A new entry of competition gara, starting with IS_INATTESA = waiting (what
    // CheckPlacesForNewEntry answered).
    void OpenNew(qint64 gara, int waiting);
    // The entry of card in competition gara.
    void OpenExisting(qint64 gara, qint64 card);

    // The archer's surname and name, or "Inserimento nuovo iscritto".
    const QString& Caption() const { return m_caption; }
    // The items of the butt drop-down: "-1", then "1" to the competition's number of butts.
    const QStringList& ButtItems() const { return m_buttItems; }
    // "Frecce a punto" is shown only for a competition whose ranking counts the arrows.
    bool UsesArrows() const;
    // The entrants paired to the shown one when the window opened (absent ones left out),
    // headed by their title; empty when there are none.
    const QStringList& LinkedEntrants() const { return m_linkedEntrants; }
    int LinkedCount() const { return m_linkedCount; }
    // The priority edit is shown exactly while the entry is on the waiting list.
    bool PriorityShown() const;

    // --- the controls' rules
    // "In lista d'attesa" clicked or a key up on it or on "Assente": the priority follows the
    // box. Answers whether the priority edit is shown.
    bool SyncWaitingPriority();
    // "Cerca..." beside the card or the pairing: the card the search list chose (0: none).
    void PickCard(qint64 selected);
    void PickPairedCard(qint64 selected);
    // "Numero provvisorio": the number the window writes into the card edit, where it reaches
    // the field (and its check) when the edit is left; empty when the user keeps the card.
    std::optional<qint64> ProvisionalCard();
    // After "Mostra arciere" showed the archer: pending changes are saved (without committing)
    // or dropped when there are none, and the entry is read again.
    void ArcherShown();
    // "Salva e Nuovo": saves and commits, then starts a new entry. False when no new entry was
    // started (the user declined the waiting list).
    bool SaveAndNew();
    // A frame button was pressed: the window may close again after a refusal.
    void FrameButtonClicked() { MayClose = true; }
    // FormCloseQuery: a request to close is granted only while this holds.
    bool FormCloseQuery() const { return MayClose; }

    // Asks for a new archer with this card (the archer window, modal); true when it was saved.
    std::function<bool(qint64 card)> createArcher;
    // Tells which field's control takes the focus ("IS_TESSERA", "IS_PRIORITA").
    std::function<void(const QString& field)> focusField;
    // Tells the window to show the priority edit and its label.
    std::function<void()> showPriority;
    // Runs when a save has passed every question and check, just before anything is written: a
    // caller that must hold what the save touches to what it showed (the butt board) locks and
    // checks it here, and refuses the save by throwing.
    std::function<void()> beforeWrite;
    // The followers the save being posted moves to the entry's butt (the answer to the group
    // question): valid inside beforeWrite.
    const QList<qint64>& FollowersToMove() const { return m_group.moveCards; }

    // --- the window's state
    qint64 EntryGara = 0;
    bool MayClose = true;
    qint64 KeptPriority = 0;
    qint64 OldPairedCard = 0;
    QVariant OldButt;
    bool WaitingAtStart = false;
    bool AbsentAtStart = false;
    int NewEntryWaiting = 0;
    db::Transaction& ActiveTransaction() const { return m_transaction; }

    ds::Dataset tbIscritti;
    // The archer of the entry: NOME (surname and name), company, qualifications, last class
    // and category, card type.
    ds::Dataset qArciere;
    // The competition's flags: special rankings and arrows.
    ds::Dataset qGara;

    // --- record hooks (public for the window's slots of the same name)
    void tbIscrittiNewRecord(ds::Dataset& d);
    void tbIscrittiBeforeEdit(ds::Dataset& d);
    void tbIscrittiBeforePost(ds::Dataset& d);
    void tbIscrittiAfterPost(ds::Dataset& d);
    void tbIscrittiAfterCancel(ds::Dataset& d);

  private:
    void IS_TESSERAValidate(const QVariant& card);
    void IS_TESSERAChange();
    void IS_AGGREGATOValidate(const QVariant& card);
    void StartNewRecord(int waiting);
    void refuse(const QString& text, const QString& caption);
    // The rules of a save, in the order the save hook runs them.
    void refuseSelfPairing(qint64 head);
    void keepReceiptedPayment(bool inserting);
    void settleExclusiveStates();
    void keepWithinPlaces(bool inserting);
    void requirePriorityWhenWaiting();
    void followTopHead(qint64 head);
    void requireCardAndCodes();
    void bringFollowersAlong(qint64 gara, qint64 card);
    void moveGroupWithButt(bool inserting, qint64 gara, qint64 card);
    void requireAllScoresOrNone();
    bool IsHeadPresent(qint64 gara, qint64 head);
    // The butt of each card, as saved now (null: none).
    QHash<qint64, QVariant> ButtsOf(qint64 gara, const QStringList& cards);
    void RunGroupStatements();
    void undoGroupStatements();
    bool Modified() const;
    void snapshot();
    QVariantList values() const;
    ds::Field& f(const char* name) { return tbIscritti.field(QString::fromLatin1(name)); }

    TData& m_data;
    db::Transaction& m_transaction;
    ui::Prompter& m_prompter;
    RandomSource& m_random;
    QString m_caption;
    QStringList m_buttItems;
    QStringList m_linkedEntrants;
    int m_linkedCount = 0;
    QVariantList m_startValues;  // the record as the current edit began

    // The statements of the pairing and butt rules wait until every check before the save has
    // passed, and then run under a savepoint, undone when the save fails or is dropped: a
    // group must never move without the entry that moves it.
    struct GroupChange {
        std::optional<qint64> repointTo;  // followers of the entry now follow this head
        QList<qint64> moveCards;          // followers that move to the entry's butt
        QHash<qint64, QVariant> wasOn;    // their butts when the question was asked
        QVariant butt;
    };
    GroupChange m_group;
    bool m_groupSavepoint = false;
};

}  // namespace competition
