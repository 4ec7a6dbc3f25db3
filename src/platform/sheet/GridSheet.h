#pragma once

#include <QHash>
#include <QMap>
#include <QVariant>

#include "platform/sheet/Workbook.h"

namespace sheet {

// A sheet held in memory as the texts of its non-empty cells, with what was written since it was
// read. The formats that read a file whole keep their cells here.
class GridSheet : public Sheet {
  public:
    int lastRow() const override { return m_lastRow; }
    int lastColumn() const override { return m_lastColumn; }
    QString text(int row, int column) const override { return m_cells.value(key(row, column)); }
    void write(int row, int column, const QVariant& value) override;

    // A cell as read from the file; an empty text leaves no cell.
    void set(int row, int column, const QString& text);

    // Cell (row, column) -> the value written there (QString or qint64), in row order.
    using Edits = QMap<std::pair<int, int>, QVariant>;
    const Edits& edits() const { return m_edits; }
    void clearEdits() { m_edits.clear(); }

  private:
    static qint64 key(int row, int column) { return (qint64(row) << 20) | column; }

    QHash<qint64, QString> m_cells;
    Edits m_edits;
    int m_lastRow = 0;
    int m_lastColumn = 0;
};

// The value a cell is given, as its text reads afterwards.
QString writtenText(const QVariant& value);

// A number as a cell shows it: its decimal text, without a spurious ".0".
QString numberText(double value);

}  // namespace sheet
