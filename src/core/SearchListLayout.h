#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

class QButtonGroup;
class QDialog;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ui {
class DatasetGrid;
class Placement;
}  // namespace ui

namespace core {

// The look the search lists (archers, companies, competitions) share: the list's controls in a
// bar at the top, OK and Annulla among them, then the grid of what was found under the bar,
// taking all the height left; a double click or Enter on a row chooses it as OK does. The list
// opens centred on the screen the first time, then where the user left it, its grid's columns as
// he left them. The window calls the steps in the order the user tabs through its controls,
// arranges the bar itself and says which button Enter presses.
//
//     core::SearchListLayout look(*this, m_placement, QStringLiteral("DBGrid1"));
//     const auto modes = look.addModes({...}, Qt::Vertical);
//     const auto search = look.addSearchEdit(220, Qt::AlignTop);
//     const auto buttons = look.addOkAndCancel();
//     ... the bar: modes.box, search.box, buttons.ok, buttons.cancel ...
//     grid = look.addGrid(bar);  grid->setModel(...);
//     look.restorePlace(560, 480);  // and look.savePlace() when the list closes
class SearchListLayout {
  public:
    // placement: where the list's place is kept; gridName: its grid's name in that group.
    SearchListLayout(QDialog& window, ui::Placement& placement, QString gridName);

    struct Modes {
        QGroupBox* box;         // "Cerca/Ordina per..."
        QButtonGroup* buttons;  // each button's id is its place among the modes
    };
    // A radio button per mode, in a row or in a column; the first one checked.
    Modes addModes(const QStringList& modes, Qt::Orientation orientation);

    struct SearchEdit {
        QLabel* label;  // "Cerca", the edit's buddy
        QLineEdit* edit;
        QVBoxLayout* box;  // the label over the edit
    };
    // The yellow edit the search is typed in, at least minimumWidth wide, with its label over
    // it; Qt::AlignBottom puts the two at the bottom of the bar, level with the last mode.
    SearchEdit addSearchEdit(int minimumWidth, Qt::Alignment where);

    struct OkAndCancel {
        QPushButton* ok;      // chooses the current row
        QPushButton* cancel;  // "Annulla": gives up
    };
    OkAndCancel addOkAndCancel();

    // The grid under the bar, which the window gives its model.
    ui::DatasetGrid* addGrid(QLayout* bar);

    // FormCreate: the first size, centred on the screen, then the place and the columns kept.
    void restorePlace(int width, int height);
    // FormClose: the place and the grid's columns, for the next time.
    void savePlace();

  private:
    QDialog& m_window;
    ui::Placement& m_placement;
    QString m_gridName;
    ui::DatasetGrid* m_grid = nullptr;
};

}  // namespace core
