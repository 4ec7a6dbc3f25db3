#pragma once

#include <QMap>
#include <QVariant>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/sheet/Workbook.h"

namespace sheet {

// A sheet held in memory as the texts of its non-empty cells, with what was written since it was
// read. The formats that read a file whole keep their cells here.
class GridSheet : public Sheet {
  public:
    GridSheet() = default;
    GridSheet(const GridSheet&) = delete;
    GridSheet& operator=(const GridSheet&) = delete;

    // The last row and column that hold something: a row or cell without text is no work.
    int lastRow() const override { return m_lastRow; }
    int lastColumn() const override { return m_lastColumn; }
    int nextRow(int row) const override;
    QString text(int row, int column) const override;
    void write(int row, int column, const QVariant& value) override;

    // A cell as read from the file; an empty text leaves no cell.
    void set(int row, int column, const QString& text);
    // Rows row+1 .. row+times hold what row holds: a row the file repeats is kept once, however
    // many times it repeats, and a pass over the rows still meets every copy. The rows after
    // `row` hold nothing yet (a file gives its rows in order). A cell set in a copy, or in the
    // row copied, first makes every copy a row of its own.
    void repeatRow(int row, int times);

    // Cell (row, column) -> the value written there (QString or qint64), in row order.
    using Edits = QMap<std::pair<int, int>, QVariant>;
    const Edits& edits() const { return m_edits; }
    void clearEdits() { m_edits.clear(); }

  private:
    // A row's cells by column. A file gives its cells row by row, each row from left to right,
    // so that nearly every cell read is added at the end of the row last used; one that comes
    // out of order is added at the end all the same, and the row is put in order when it is
    // next looked at (a row written from right to left costs one sort, not a move per cell).
    struct Row {
        std::vector<std::pair<int, QString>> cells;
        bool sorted = true;
    };
    // The row in column order, a column given twice holding what was given last.
    static Row& ordered(Row& row);

    // Rows from a first one (the key) to `last`, each a copy of `source`.
    struct Copies {
        int last;
        int source;
    };
    // The copies that hold `row`, if any.
    const Copies* copiesOf(int row) const;
    // Makes the copies of the row, or those it is one of, rows of their own.
    void unrepeat(int row);
    std::map<int, Copies> m_copies;

    mutable std::unordered_map<int, Row> m_rows;
    Row* m_lastUsed = nullptr;  // the row of the cell set last (nodes of the map stay put)
    int m_lastUsedRow = 0;
    Edits m_edits;
    int m_lastRow = 0;
    int m_lastColumn = 0;
    // The numbers of the rows that hold a cell, in order: made when first asked for after a
    // change, so that reading a file row by row never pays for it.
    mutable std::vector<int> m_rowNumbers;
    mutable bool m_rowNumbersStale = true;
};

// What the readers of a zip format (.xlsx, .ods) let one file fill: at most 1,048,576 rows and
// 16,384 columns, no cell text longer than 32,767 characters, and a total of cells and of text
// that keeps any file within the memory of the machine at the desk. A federation register of
// 25,000 archers in 24 columns holds 600,000 cells and some 4 million characters. A million
// cells and 16 million characters leave it room, and cost at most some 150 MB (a cell that
// shares no text takes about 90 bytes, a character 2). The strings an .xlsx keeps apart count
// against the characters, and there are at most as many as the cells. Past them the file is
// refused.
class CellBudget {
  public:
    static constexpr qint64 kMaxCells = 1'000'000;
    static constexpr qint64 kMaxCharacters = 16'000'000;
    // Far more than any workbook at the desk; each sheet costs a table of its own.
    static constexpr int kMaxSheets = 1024;

    // Its messages name the file by its name alone.
    explicit CellBudget(const QString& path);

    // Refuses a row or column past the format's limits (0 and below included); the message
    // names the place as the file wrote it ("la cella XFE1"), where given.
    void checkPlace(qint64 row, qint64 column, const QString& written = {}) const;
    // Refuses a text longer than a cell holds.
    void checkText(qint64 length) const;
    // Refuses room for that many more cells.
    void checkRoom(qint64 cells) const;
    // Counts `times` more copies of a row of that many cells and characters, refusing them
    // past the budget: a row repeated costs the budget every copy, whatever it costs in memory.
    void takeCopies(qint64 cells, qint64 characters, qint64 times);
    // Counts one more cell of this text.
    void take(const QString& text);
    // Counts one more text of a table of strings.
    void takeString(const QString& text);
    // Counts one more sheet.
    void takeSheet();

  private:
    void takeCharacters(qint64 characters);
    [[noreturn]] void tooManyCells() const;

    QString m_name;
    qint64 m_cells = 0;
    qint64 m_strings = 0;
    qint64 m_characters = 0;
    int m_sheets = 0;
};

// The value a cell is given, as its text reads afterwards.
QString writtenText(const QVariant& value);

// A number as a cell shows it: its decimal text, without a spurious ".0".
QString numberText(double value);

}  // namespace sheet
