#pragma once

#include <QSet>
#include <QStringList>

#include "federation/RegisterUpdate.h"
#include "platform/db/Query.h"

class TData;

namespace sheet {
class Sheet;
}

namespace federation {

// The archer register brought up to date from the federation's archer sheet (24 columns, row 1
// the headings): archers found are overwritten (or, when kept, those changed by hand are left
// alone), new ones inserted, each row's problems collected, and at the end the archers the sheet
// no longer lists are offered for deletion (one whose row failed is still listed). All of it is one
// transaction: a stop before the end leaves the register as it was.
class ArcherRegisterUpdate {
  public:
    // Questions asked by name, for whoever answers without reading them.
    static constexpr ui::Question DeleteMissing{"delete-missing"};  // archers not in the file

    struct Result {
        int rows = 0;  // read from the sheet (rows that hold a cell; a repeat of one is no more)
        int inserted = 0;
        int updated = 0;
        int skipped = 0;  // kept as changed by hand
        int failed = 0;   // rows with an unexpected error
        int deleted = 0;
        // the deletion was asked for but not done (the backup before it failed)
        bool deletionFailed = false;
        QStringList messages;
    };

    ArcherRegisterUpdate(TData& data, ui::Prompter& prompter, Progress& progress);

    // The whole update of the file at path. A file that cannot be read, or is not laid out as
    // the federation's, and any failure that ends the pass, leave nothing changed: a
    // ds::UserError that says so. The messages are shown in the reminder at the end.
    Result run(const QString& path, ManualChanges answer);

  private:
    struct Archer;
    // listed receives every card the sheet lists, whatever happens to its row.
    void pass(sheet::Sheet& sheet, SheetRows& rows, ManualChanges answer, Result& result,
              QSet<qint64>& listed);
    // lines receives the row's own problems, notes what many rows may share.
    void row(sheet::Sheet& sheet, int row, ManualChanges answer, Result& result, RowNotes& notes,
             QStringList& lines);
    // False when the block failed (its line is in messages).
    bool qualification(sheet::Sheet& sheet, int row, int block, Archer& archer,
                       QStringList& messages, const QString& card);
    void offerDeletion(Result& result, const QSet<qint64>& listed);

    TData& m_data;
    ui::Prompter& m_prompter;
    Progress& m_progress;
    db::Transaction m_tr;
    db::Query qLookup;
    db::Query qUpdate;
    db::Query qInsert;
};

}  // namespace federation
