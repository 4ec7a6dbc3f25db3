#pragma once

#include <QTableView>

#include "platform/ui/DatasetModel.h"

namespace ui {

// A read-only grid over a DatasetModel: whole rows are selected, and the selected row is the
// dataset's current record, both ways. A cell with a background of its own keeps it (and its text
// colour) in the selected row too, so a grid that colours its rows marks the current one with its
// cell style. Double click or Enter on a row emits `chosen`, as list windows choose a record.
class DatasetGrid : public QTableView {
    Q_OBJECT

  public:
    explicit DatasetGrid(QWidget* parent = nullptr);

    // A DatasetModel binds the grid to its dataset; its columns' widths are applied.
    void setModel(QAbstractItemModel* model) override;
    DatasetModel* datasetModel() const { return m_model; }

  signals:
    void chosen(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void followDataset();
    void viewRowChanged(const QModelIndex& current);

    QPointer<DatasetModel> m_model;
    bool m_following = false;  // the grid itself is moving to the dataset's row
};

}  // namespace ui
