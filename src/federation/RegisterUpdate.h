#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <exception>

#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

class TData;

namespace federation {

// How far a long pass over a spreadsheet has come, for the progress window.
class Progress {
  public:
    virtual ~Progress() = default;
    virtual void setLabel(const QString& text) = 0;
    // The window's heading, for an operation that is no import.
    virtual void setHeading(const QString&) {}
    virtual void setMaximum(int rows) = 0;
    virtual void advance() = 0;
    // The pass is over (done or stopped): questions and reminders may follow.
    virtual void done() {}
};

// For a pass nobody watches.
class NoProgress : public Progress {
  public:
    void setLabel(const QString&) override {}
    void setMaximum(int) override {}
    void advance() override {}
};

// The program-wide mark that a spreadsheet import runs (the archer window then leaves the
// manual marks alone), for as long as this object lives.
class ImportRunning {
  public:
    explicit ImportRunning(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ImportRunning() { m_flag = false; }
    ImportRunning(const ImportRunning&) = delete;
    ImportRunning& operator=(const ImportRunning&) = delete;

  private:
    bool& m_flag;
};

// What the user decided about the records changed by hand.
enum class ManualChanges { Overwrite = 0, Keep = 1, Cancel = 2 };
enum class Register { Archers = 1, Companies = 2 };

// Asks whether the records changed by hand since the last update keep their changes; without
// any, Overwrite without asking.
ManualChanges AskKeepManualChanges(TData& data, ui::Prompter& prompter, Register which);

// The open dialog's filters: the federation's own .xls first, the other formats any spreadsheet
// program saves next.
QString SpreadsheetFilter();

// The message for a sheet whose column count is not the one the federation publishes.
QString WrongLayoutText();

// A cell's text as a date, in the short format the sheets use (dd/MM/yyyy, also d/M/yyyy);
// an invalid date for anything else.
QDate dateOf(const QString& text);

// A text cut to a column's width.
inline QString cut(const QString& text, int width) {
    return text.left(width);
}

// A sheet's text as the database can hold it: letters outside its code page become the closest
// ones it has ("Ł" → "L", "ź" → "z"; what has none is left out), and the report gets a line that
// names the row, the characters and what was stored instead.
QString storable(const QString& text, int row, QStringList& report);
// A code cell (class, category, company) as it is stored: storable, without the blanks around
// it, cut to the column's width.
QString codeCell(const QString& text, int width, int row, QStringList& report);

// What the user reads of a failure while a sheet's row was processed: for the database's own
// failures the row comes first, since the engine cannot name it.
QString rowErrorText(int row, const std::exception& error);

}  // namespace federation
