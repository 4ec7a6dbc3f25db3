#pragma once

#include <QString>
#include <functional>

#include "core/Data.h"
#include "platform/dataset/Dataset.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

namespace competition {

// The competition record of the competition window and its rules: the defaults of a new
// competition, the type that sets butts and places, the checks before a save, the rule for
// leaving the page "Dati gara", the close question and the fee rows. Everything runs in the
// window's transaction trGara, which the caller owns.
class CompetitionRules {
  public:
    CompetitionRules(TData& data, db::Transaction& trGara, ui::Prompter& prompter);
    CompetitionRules(const CompetitionRules&) = delete;
    CompetitionRules& operator=(const CompetitionRules&) = delete;

    // The numbers a competition may hold, wherever they are typed: enough for any course, and
    // small enough for the pages that lay out a row per butt or per place. A number outside its
    // range is refused by the field with a message, the old value staying.
    static constexpr qint64 MaxButts = 999;          // GA_NUMPIAZZ, 1 to this
    static constexpr qint64 MaxPlaces = 99999;       // GA_POSTI, 0 to this
    static constexpr qint64 MaxArchersPerButt = 99;  // GA_NUMMAX and GA_NUMMIN, 0 to this
    // GA_MIGLIORI_COMP, how many scores of each company its ranking sums: 1 to this, empty
    // meaning DefaultCompanyScores
    static constexpr qint64 MaxCompanyScores = 99;
    static constexpr qint64 DefaultCompanyScores = 3;

    // id 0 or less: a new competition, started at once with its defaults; otherwise that one.
    void open(qint64 id);
    // The competition the window was opened on; 0 for a new one, also once it is saved (a
    // window on a new competition is never found again by the list).
    qint64 ShownGara() const { return m_shownGara; }
    // "Inserimento nuova gara", or the description, " del " and the date.
    QString Caption() const;

    // tbGaraNewRecord: the settings' numbers per butt; no flags ticked.
    void tbGaraNewRecord(ds::Dataset& record);
    // tbGaraGA_TIPOChange: the type's butts, and places for the most archers on each.
    void tbGaraGA_TIPOChange(ds::Field& type);
    // tbGaraBeforePost: the special rankings' names, and no concluding with fees unpaid.
    void tbGaraBeforePost(ds::Dataset& record);
    // No entrant outside the waiting list has an unpaid fee (absent ones count too).
    bool AllFeesPaid();

    // The frame's save and cancel: post and commit, cancel and roll back (both retaining).
    void save();
    void cancel();

    // PageControl1Changing, from "Dati gara" to another page: the save question, then the
    // places. False keeps the page; the record is then in editing with the places' control
    // told to take the focus.
    bool MayLeaveDataPage();
    // FormCloseQuery: false keeps the window open. A save that fails keeps it open too, and
    // says so without the failure's own words (the record stays as typed).
    bool MayClose();

    // TabQuoteShow: a fee row for every class that has none yet.
    void CreateFeeRows();
    // A class's fee as typed on the page "Quote" (QG_QUOTA): empty (no fee) or from 0,00 up, in
    // cents; anything else is refused with a UserError and the old fee stays.
    static constexpr qint64 MaxFee = 100000;  // euros: beyond any competition's fee
    static void ValidateFee(const QVariant& fee);
    // Saves a fee being typed (once typed, leaving the page, closing the window). A fee changed
    // or held by another PC meanwhile is refused, and the row is read again as saved.
    void SaveFees();

    // Told which field's control should take the focus ("GA_POSTI").
    std::function<void(const QString& field)> focusField;

    ds::Dataset tbGara;
    ds::Dataset tbQuoteGara;

  private:
    TData& m_data;
    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
    db::Query m_unpaid;
    qint64 m_shownGara = 0;
};

}  // namespace competition
