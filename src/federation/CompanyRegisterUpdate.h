#pragma once

#include "federation/RegisterUpdate.h"
#include "platform/db/Query.h"

class TData;

namespace sheet {
class Sheet;
}

namespace federation {

// The company register brought up to date from the federation's company sheet, full (16
// columns) or short (13 columns) layout, row 1 the headings: companies found are overwritten
// (or, when kept, those changed by hand are left alone), new ones inserted; nothing is deleted.
// All of it is one transaction: a stop before the end leaves the register as it was.
class CompanyRegisterUpdate {
  public:
    struct Result {
        int rows = 0;
        int inserted = 0;
        int updated = 0;
        int skipped = 0;       // kept as changed by hand
        int failed = 0;        // rows the user let go
        QStringList messages;  // shown in the reminder at the end (texts stored changed)
    };

    CompanyRegisterUpdate(TData& data, ui::Prompter& prompter, Progress& progress);

    // The whole update of the file at path. A file that cannot be read or is not laid out as
    // the federation's, a failure that ends the pass, and a stop asked for in a row's message,
    // leave nothing changed: a ds::UserError that says so.
    Result run(const QString& path, ManualChanges answer);

  private:
    // lines receives the row's own problems, notes what many rows may share.
    bool row(sheet::Sheet& sheet, int row, bool full, ManualChanges answer, Result& result,
             SheetRows& rows, RowNotes& notes, QStringList& lines);

    TData& m_data;
    ui::Prompter& m_prompter;
    Progress& m_progress;
    db::Transaction m_tr;
    db::Query qLookup;
    db::Query qUpdateFull;
    db::Query qUpdateShort;
    db::Query qInsert;
};

}  // namespace federation
