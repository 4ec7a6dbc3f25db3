#pragma once

#include <QString>
#include <QVariant>
#include <memory>

#include "platform/sheet/SheetError.h"

namespace sheet {

enum class Format { Xls, Xlsx, Ods };

// One sheet of a workbook. Rows and columns count from 1, as the user sees them.
class Sheet {
  public:
    virtual ~Sheet() = default;

    // The last row and column that hold a non-empty cell (0 for an empty sheet): empty rows and
    // cells after them, however many the file lists, do not count.
    virtual int lastRow() const = 0;
    virtual int lastColumn() const = 0;
    // The first row after `row` that holds a non-empty cell, 0 when there is none: a pass over
    // the rows costs what the rows hold, not the number of the last one (a single cell a million
    // rows down is one row of work, not a million).
    virtual int nextRow(int row) const { return row < lastRow() ? row + 1 : 0; }

    // A cell as text: empty for an empty cell, a number as its decimal text without a spurious
    // ".0", a date as dd/MM/yyyy, a boolean as "VERO" or "FALSO", a formula as its last result.
    virtual QString text(int row, int column) const = 0;
    // A cell as a whole number; a cell that holds none is a SheetError.
    qint64 integer(int row, int column) const;

    // Writes a text (QString) or a whole number (qint64 or int) into one cell, keeping the cell's
    // format; the workbook keeps it until save().
    virtual void write(int row, int column, const QVariant& value) = 0;
    // The same into every cell of an address: "A2" or a block "D3:F3".
    void write(const QString& address, const QVariant& value);
};

// A spreadsheet file, opened whole. The format comes from the content, not the extension.
class Workbook {
  public:
    virtual ~Workbook() = default;

    // A corrupt, truncated, encrypted, empty or unknown file is a SheetError, and nothing is
    // changed.
    static std::unique_ptr<Workbook> open(const QString& path);

    virtual Format format() const = 0;
    virtual int sheetCount() const = 0;
    // By position, from 1; a position the workbook lacks is a SheetError.
    virtual Sheet& sheet(int position) = 0;
    // Writes what was written into the cells back to the file, in the workbook's own format:
    // first to a temporary file in the same folder, which then replaces the file, so that the
    // file is never left half-written. A format without a writer is a SheetError.
    virtual void save() = 0;

    const QString& path() const { return m_path; }

  protected:
    explicit Workbook(const QString& path) : m_path(path) {}

  private:
    QString m_path;
};

// "D3" -> row 3, column 4; false for a text that is no cell address.
bool parseCell(const QString& address, int& row, int& column);
// 1 -> "A", 27 -> "AA".
QString columnName(int column);

}  // namespace sheet
