#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QVector>
#include <functional>

#include "platform/dataset/Dataset.h"

namespace ui {

// How one cell looks; an invalid colour leaves the view's own.
struct CellStyle {
    QColor background;
    QColor text;
    bool bold = false;
};

// One column of a grid over a dataset.
struct GridColumn {
    QString title = {};
    QString field = {};  // may be empty for a column made only by `text`
    // The text shown for the field's value in a row; without it, the field's display text.
    std::function<QString(const QVariant& value, int row)> text = {};
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int width = 0;  // pixels; 0 keeps the view's default
    // The user may type the field's value in the cell: the dataset moves to the row and edits
    // it; an empty text writes null. A refused value is reported and the cell keeps its value.
    bool editable = false;
};

// A table over the rows of a dataset, one row per record. Values come from the rows the
// dataset holds in memory, never from a query; colours and bold come from the cell style callback,
// which sees the same rows (and may look at the dataset's current row, to mark it).
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    DatasetModel(ds::Dataset* dataset, QVector<GridColumn> columns, QObject* parent = nullptr);

    ds::Dataset* dataset() const { return m_dataset; }
    const QVector<GridColumn>& columns() const { return m_columns; }

    // Called for every cell a view paints (several times: once per role it asks), so it must only
    // read values already in memory.
    std::function<CellStyle(int row, int column)> cellStyle;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  private:
    void rowsReplaced();
    void rowChanged(int row);
    void currentMoved(int row);
    QString text(int row, int column) const;

    QPointer<ds::Dataset> m_dataset;
    QVector<GridColumn> m_columns;
    int m_current = -1;  // the dataset's current row, as last told
};

}  // namespace ui
