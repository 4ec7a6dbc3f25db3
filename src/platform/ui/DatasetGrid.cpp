#include "DatasetGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

#include "platform/ui/ErrorReporting.h"

namespace ui {

namespace {

// Paints a cell that has a background of its own as it is, also in the selected row: the cell
// style decides how the current row looks.
class CellStyleDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(Qt::BackgroundRole).isValid()) option->state &= ~QStyle::State_Selected;
    }
};

}  // namespace

DatasetGrid::DatasetGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new CellStyleDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // the first click has moved the dataset there, unless leaving its record was refused
        const ds::Dataset* dataset = m_model ? m_model->dataset() : nullptr;
        if (index.isValid() && dataset && dataset->recNo() == index.row()) emit chosen(index.row());
    });
}

void DatasetGrid::setModel(QAbstractItemModel* model) {
    if (selectionModel()) disconnect(selectionModel(), nullptr, this, nullptr);
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
        if (m_model->dataset()) disconnect(m_model->dataset(), nullptr, this, nullptr);
    }
    QTableView::setModel(model);
    m_model = qobject_cast<DatasetModel*>(model);
    if (!m_model) return;
    for (int column = 0; column < m_model->columns().size(); ++column)
        if (const int width = m_model->columns()[column].width; width > 0)
            setColumnWidth(column, width);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { viewRowChanged(current); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DatasetGrid::followDataset);
    if (ds::Dataset* dataset = m_model->dataset())
        connect(dataset, &ds::Dataset::currentChanged, this, &DatasetGrid::followDataset);
    followDataset();
}

void DatasetGrid::followDataset() {
    if (!m_model) return;
    const ds::Dataset* dataset = m_model->dataset();
    const int row = dataset && dataset->isActive() ? dataset->recNo() : -1;
    const QModelIndex current = currentIndex();
    const QScopedValueRollback following(m_following, true);
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clear();
        return;
    }
    if (current.isValid() && current.row() == row && selectionModel()->isRowSelected(row)) return;
    const int column = current.isValid() ? current.column() : horizontalHeader()->logicalIndex(0);
    const QModelIndex target = m_model->index(row, std::max(column, 0));
    selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

void DatasetGrid::viewRowChanged(const QModelIndex& current) {
    if (m_following || !m_model || !current.isValid()) return;
    ds::Dataset* dataset = m_model->dataset();
    if (!dataset || !dataset->isActive() || dataset->recNo() == current.row()) return;
    try {
        dataset->moveTo(current.row());
    } catch (const std::exception& error) {
        // The record could not be left (its post was refused): the grid goes back to it once the
        // view has finished with the click or key that moved it.
        QMetaObject::invokeMethod(this, &DatasetGrid::followDataset, Qt::QueuedConnection);
        reportError(error);
    }
}

void DatasetGrid::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const ds::Dataset* dataset = m_model ? m_model->dataset() : nullptr;
    if (enter && dataset && currentIndex().isValid() && dataset->recNo() == currentIndex().row()) {
        event->accept();  // the window's default button must not act on the same key
        emit chosen(currentIndex().row());
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace ui
