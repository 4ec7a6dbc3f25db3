/*
 * Serves a dataset's in-memory rows to Qt views and carries cell edits back into it. The dataset's
 * signals drive the model: replaced rows reset it, a changed record refreshes its own row, and a
 * move of the current record refreshes the rows left and reached. Reads enter through data(),
 * which checks the index before text() or the style callback runs. Edits enter through setData(),
 * which works on the dataset's current record and so has to move there first.
 */
#include "DatasetModel.h"

#include <QFont>

#include "platform/ui/ErrorReporting.h"

namespace ui {

DatasetModel::DatasetModel(ds::Dataset* dataset, QVector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_columns(std::move(columns)) {
    // Without a dataset the model still gives its headers, but has no rows and m_current stays -1.
    if (!dataset) return;
    m_current = dataset->recNo();
    connect(dataset, &ds::Dataset::rowsChanged, this, &DatasetModel::rowsReplaced);
    connect(dataset, &ds::Dataset::dataChanged, this, &DatasetModel::rowChanged);
    connect(dataset, &ds::Dataset::currentChanged, this, &DatasetModel::currentMoved);
    // Qt clears a QPointer before it emits destroyed, so rowsReplaced() already finds m_dataset
    // null and resets to zero rows.
    connect(dataset, &QObject::destroyed, this, &DatasetModel::rowsReplaced);
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_dataset || !m_dataset->isActive()) return 0;
    return m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

// Checks neither the dataset nor the ranges: the caller must have done so, as data() does through
// rowCount(), which is 0 without an open dataset.
QString DatasetModel::text(int row, int column) const {
    const GridColumn& c = m_columns[column];
    const ds::Field* field = c.field.isEmpty() ? nullptr : m_dataset->findField(c.field);
    // A column with no field still gets its callback, with an invalid QVariant and the row to work
    // from.
    if (c.text) return c.text(field ? m_dataset->valueAt(row, *field) : QVariant(), row);
    return field ? m_dataset->displayTextAt(row, *field) : QString();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return text(index.row(), index.column());
        case Qt::EditRole: {
            const ds::Field* field = m_dataset->findField(m_columns[index.column()].field);
            return field ? ds::plainText(m_dataset->valueAt(index.row(), *field)) : QString();
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(m_columns[index.column()].alignment);
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
        case Qt::FontRole: {
            if (!cellStyle) return {};
            const CellStyle style = cellStyle(index.row(), index.column());
            if (role == Qt::BackgroundRole)
                return style.background.isValid() ? QVariant(style.background) : QVariant();
            if (role == Qt::ForegroundRole)
                return style.text.isValid() ? QVariant(style.text) : QVariant();
            if (!style.bold) return {};
            QFont bold;  // only the weight is set: the view's own font gives the rest
            bold.setBold(true);
            return bold;
        }
        default:
            return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return m_columns[section].title;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(m_columns[section].alignment);
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < columnCount() && m_columns[index.column()].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !m_dataset || index.row() >= rowCount() ||
        !m_columns[index.column()].editable)
        return false;
    // the view calls this from its own event handling: nothing may be thrown through it
    try {
        // The field reached below belongs to the current record, so the move must come first.
        if (m_dataset->recNo() != index.row()) m_dataset->moveTo(index.row());
        ds::Field& field = m_dataset->field(m_columns[index.column()].field);
        const QString typed = value.toString().trimmed();
        // Blank input becomes null: "  12 " is written as "12", while "   " writes an invalid
        // QVariant.
        const QVariant newValue = typed.isEmpty() ? QVariant() : QVariant(typed);
        // Compared before edit(), so closing a cell editor without a change does not put the
        // record into editing.
        if (typed == ds::plainText(field.value())) return true;  // nothing changed
        if (!m_dataset->isEditing()) m_dataset->edit();
        field.setValue(newValue);
        return true;
    } catch (const std::exception& error) {
        reportError(error);
        return false;
    }
}

void DatasetModel::rowsReplaced() {
    // the dataset tells after the fact; nothing reads the model in between
    beginResetModel();
    m_current = m_dataset ? m_dataset->recNo() : -1;
    endResetModel();
}

void DatasetModel::rowChanged(int row) {
    // Also drops the -1 that currentMoved() passes when there was no current row. Without columns
    // the last index would be column -1, which is invalid.
    if (row < 0 || row >= rowCount() || m_columns.isEmpty()) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DatasetModel::currentMoved(int row) {
    // a cell style may mark the current row: both the row left and the row reached change
    const int left = m_current;
    // Stored before the signals go out. A move from 2 to 5 refreshes row 2, then row 5; a repeated
    // 5 refreshes row 5 once.
    m_current = row;
    if (left != row) rowChanged(left);
    rowChanged(row);
}

}  // namespace ui
