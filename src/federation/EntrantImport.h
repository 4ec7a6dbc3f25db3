#pragma once

#include <QHash>
#include <QStringList>

#include "competition/RandomSource.h"
#include "federation/RegisterUpdate.h"
#include "platform/db/Query.h"

class TData;

namespace sheet {
class Sheet;
}

namespace federation {

// How the federation's sign-up statuses become payment and waiting-list states; the options
// window keeps them from one use to the next.
struct ImportOptions {
    bool confirmedPaid = true;   // "CONFERMATO" entered as paid
    int reservedAs = 0;          // "PRENOTATO": 0 unpaid, 1 on the waiting list
    bool othersWaiting = false;  // any other status on the waiting list instead of left out
};

// The entrant list of a competition with no entrants yet, filled from the federation's sign-up
// sheet (11 columns; more after a question). Rows that cannot be entered, and entries whose
// class, category or partner look wrong, are reported together at the end.
class EntrantImport {
  public:
    // Questions asked by name, for whoever answers without reading them.
    static constexpr ui::Question ExtraColumns{"import-extra-columns"};  // go on with them?

    struct Result {
        int rows = 0;
        int entered = 0;
        int waiting = 0;
        QStringList report;
        bool done = false;  // false: the user declined the format question
    };

    EntrantImport(TData& data, db::Transaction& trGara, ui::Prompter& prompter,
                  competition::RandomSource& random);

    // The refusal when the competition has entrants already (said to the user): false.
    bool MayImport(qint64 competition);
    // The import of the file at path, committed in the competition window's transaction. The
    // report is shown in the reminder at the end. A file that cannot be read, or a failure that
    // ends the pass, enters nothing: a ds::UserError that says so.
    Result ImportEntrants(qint64 competition, const QString& path, const ImportOptions& options,
                          Progress& progress);

  private:
    void row(sheet::Sheet& sheet, int row, qint64 competition, bool extra,
             const ImportOptions& options, Result& result, SheetRows& rows, RowNotes& notes);

    TData& m_data;
    db::Transaction& m_tr;
    ui::Prompter& m_prompter;
    competition::RandomSource& m_random;
    db::Query qInsert;
    QHash<qint64, int> m_entered;  // card -> the sheet row it was entered from
};

}  // namespace federation
