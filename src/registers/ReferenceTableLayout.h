#pragma once

#include <QString>
#include <QVector>

#include "platform/ui/DatasetModel.h"

class QDialog;
class QPushButton;

namespace ds {
class Dataset;
}
namespace ui {
class DatasetGrid;
class DbEdit;
}  // namespace ui

namespace registers {

// The look the reference-table windows (the competition types; the classes or the categories)
// share, built into the window in the order the user tabs through it: the table's grid, taking
// all the height; under it the current row's two fields, each with its caption; then Aggiungi
// and Elimina at the left and OK and Annulla at the right. Enter in an edit means OK, as in every
// dialog of the program; OK accepts, Annulla rejects. The window tunes its grid's columns and
// its edits' widths itself, and connects Aggiungi and Elimina to its own work.
class ReferenceTableLayout {
  public:
    // A field of the current row edited under the grid.
    struct Field {
        QString caption;
        QString name;
    };

    ReferenceTableLayout(QDialog& window, ds::Dataset& table, QVector<ui::GridColumn> columns,
                         const Field& firstField, const Field& secondField);

    // The window's size, centred on its screen.
    void placeCentred(int width, int height);

    ui::DatasetGrid* grid;
    ui::DbEdit* first;
    ui::DbEdit* second;
    QPushButton* add;     // "Aggiungi"
    QPushButton* remove;  // "Elimina"
    QPushButton* ok;
    QPushButton* cancel;  // "Annulla"

  private:
    QDialog& m_window;
};

}  // namespace registers
