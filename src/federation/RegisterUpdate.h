#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

#include "platform/db/Transaction.h"
#include "platform/ui/Prompter.h"

class TData;

namespace sheet {
class Sheet;
}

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
    // True once the user asked to stop ("Interrompi"): the pass then ends, and saves nothing.
    virtual bool stopRequested() { return false; }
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
// Asked by name, for whoever answers without reading it.
inline constexpr ui::Question KeepManualChanges{"keep-manual-changes"};
ManualChanges AskKeepManualChanges(TData& data, ui::Prompter& prompter, Register which);

// The open dialog's filters: the federation's own .xls first, the other formats any spreadsheet
// program saves next.
QString SpreadsheetFilter();

// A spreadsheet as every message names it: its file name, without the folder.
QString fileLabel(const QString& path);

// The message for a sheet whose column count is not the one the federation publishes: the file,
// the columns expected ("24", "16 o 13") and those found.
QString WrongLayoutText(const QString& path, const QString& expected, int found);

// The rows of a federation sheet a pass reads, after the headings: only those that hold a cell
// (empty rows cost nothing and say nothing). A sheet with more of them than the register can
// hold is refused before any is read; a row equal to the one before it is passed over (a row a
// spreadsheet program repeats a million times costs one), and a run of them is said once; a pass
// whose rows mostly fail stops with one message instead of a line per row. Every stop is a
// ds::UserError; the caller's transaction then goes back.
class SheetRows {
  public:
    // what: the register's rows in a sentence, plural ("arcieri", "compagnie", "iscritti").
    SheetRows(sheet::Sheet& sheet, const QString& path, int mostRows, const QString& what,
              Progress& progress);

    // The next row to read, 0 at the end. Throws when the user stopped the pass.
    int next();
    // The rows a pass will read (for the progress window).
    int count() const { return m_count; }
    // The row just given failed (its line is in the messages); the first failure's text is kept
    // for the stop.
    void failed(const QString& why);
    // The lines about the repeated rows, for the reminder.
    QStringList repeatedLines() const;

    // At most this many failures before a pass looks at their share.
    static constexpr int kFailuresBeforeStop = 50;

  private:
    bool sameAsPrevious(int row) const;

    sheet::Sheet& m_sheet;
    QString m_file;
    QString m_what;
    Progress& m_progress;
    int m_columns = 0;
    int m_count = 0;
    int m_row = 1;
    int m_read = 0;    // rows given out
    int m_failed = 0;  // of them, failed
    QString m_firstFailure;
    int m_firstFailedRow = 0;
    // runs of rows equal to the one before: the row they repeat, the first and last repeat
    struct Run {
        int original, first, last;
    };
    std::vector<Run> m_runs;
};

// The most rows a federation sheet may hold for each register: more than the federation has
// archers, companies or a competition entrants, by far, and few enough that a pass over all of
// them ends in seconds.
constexpr int kMostArcherRows = 30000;
constexpr int kMostCompanyRows = 5000;
constexpr int kMostEntrantRows = 5000;

// The notes of a pass that many rows may share (the same text outside the code page, a value
// longer than its column), said once with the first row and how many more.
class RowNotes {
  public:
    // key: what makes two notes the same; text: the note without its row.
    void add(const QString& key, int row, const QString& text);
    QStringList lines() const;

  private:
    struct Note {
        int row;
        int more;
        QString text;
    };
    std::vector<Note> m_notes;
    QHash<QString, size_t> m_index;
};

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
// The same for a text column: cut to its width first (a cell of 32,767 characters costs what the
// column keeps), then storable; the notes get one line for every text outside the code page and
// one for every column whose values were cut (column: its name in a sentence, "il cognome").
QString storableCut(const QString& text, int width, int row, const QString& column,
                    RowNotes& notes);
// A code cell (class, category, company) as it is stored: storable, without the blanks around
// it, cut to the column's width.
QString codeCell(const QString& text, int width, int row, QStringList& report);
QString codeCell(const QString& text, int width, int row, RowNotes& notes);

// What the user reads of a failure while a sheet's row was processed: for the database's own
// failures the row comes first, since the engine cannot name it.
QString rowErrorText(int row, const std::exception& error);

// A pass over a sheet is one transaction. When the connection is lost half way (the server
// restarts, the network breaks), the engine has undone what the pass wrote and the next
// statement would start a transaction of its own: the rows after it would be saved and the pass
// would look done. The pass takes a LostPass when it starts; a row's failure goes through
// rowFailed, which lets a lost connection stop the pass instead of counting one failed row, and
// beforeCommit refuses to commit a pass whose transaction is no longer the one it began.
class LostPass {
  public:
    explicit LostPass(const db::Transaction& tr) : m_tr(tr), m_generation(tr.generation()) {}
    static void rowFailed(const std::exception& error);
    void beforeCommit() const;

  private:
    const db::Transaction& m_tr;
    quint64 m_generation;
};

}  // namespace federation
