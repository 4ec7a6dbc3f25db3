/*
 * Makes the widgets of a search dialog and gives them back in small structs, so that the window
 * arranges the bar itself. Widgets get the dialog, or a box inside it, as parent and die with it.
 * addGrid() has to come before restorePlace() and savePlace(), because both go through the grid
 * pointer that it sets.
 */
#include "SearchListLayout.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "platform/ui/Colors.h"
#include "platform/ui/DatasetGrid.h"
#include "platform/ui/Placement.h"

namespace core {

SearchListLayout::SearchListLayout(QDialog& window, ui::Placement& placement, QString gridName)
    : m_window(window), m_placement(placement), m_gridName(std::move(gridName)) {}

SearchListLayout::Modes SearchListLayout::addModes(const QStringList& modes,
                                                   Qt::Orientation orientation) {
    Modes made{new QGroupBox(QStringLiteral("Cerca/Ordina per..."), &m_window),
               new QButtonGroup(&m_window)};
    QBoxLayout* row =
        orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    made.box->setLayout(row);
    for (int i = 0; i < modes.size(); ++i) {
        auto* radio = new QRadioButton(modes[i], made.box);
        // The id is the index in modes, so checkedId() gives the chosen mode's place in the list
        // the caller passed.
        made.buttons->addButton(radio, i);
        row->addWidget(radio);
    }
    // Needs at least one mode: with an empty list there is no button 0 to check.
    made.buttons->button(0)->setChecked(true);
    return made;
}

SearchListLayout::SearchEdit SearchListLayout::addSearchEdit(int minimumWidth,
                                                             Qt::Alignment where) {
    // The box layout has no parent yet; it gets its owner when the window adds it to the bar.
    SearchEdit made{new QLabel(QStringLiteral("Cerca"), &m_window), new QLineEdit(&m_window),
                    new QVBoxLayout};
    made.label->setBuddy(made.edit);
    QPalette yellow = made.edit->palette();
    yellow.setColor(QPalette::Base, Colors::Search);
    yellow.setColor(QPalette::Text, Qt::black);
    made.edit->setPalette(yellow);
    made.edit->setMinimumWidth(minimumWidth);
    // The stretch has to go in before the label, so that the spare height ends up above the two
    // widgets.
    if (where & Qt::AlignBottom) made.box->addStretch();
    made.box->addWidget(made.label);
    made.box->addWidget(made.edit);
    return made;
}

SearchListLayout::OkAndCancel SearchListLayout::addOkAndCancel() {
    OkAndCancel made{new QPushButton(QStringLiteral("OK"), &m_window),
                     new QPushButton(QStringLiteral("Annulla"), &m_window)};
    QObject::connect(made.ok, &QPushButton::clicked, &m_window, &QDialog::accept);
    QObject::connect(made.cancel, &QPushButton::clicked, &m_window, &QDialog::reject);
    return made;
}

ui::DatasetGrid* SearchListLayout::addGrid(QLayout* bar) {
    m_grid = new ui::DatasetGrid(&m_window);
    // Building the layout on the window installs it as the dialog's own layout, so this is called
    // once per dialog and the dialog must not have another.
    auto* layout = new QVBoxLayout(&m_window);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);
    QObject::connect(m_grid, &ui::DatasetGrid::chosen, &m_window, &QDialog::accept);
    return m_grid;
}

void SearchListLayout::restorePlace(int width, int height) {
    m_window.resize(width, height);
    // primaryScreen() is null when no screen is present; the window then keeps its default
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_window.move(screen->availableGeometry().center() - m_window.rect().center());
    // Comes after the default size and centring, so that a kept place overrides them.
    m_placement.restore(&m_window);
    m_placement.restoreColumns(m_grid->horizontalHeader(), m_gridName);
}

void SearchListLayout::savePlace() {
    m_placement.save(&m_window);
    m_placement.saveColumns(m_grid->horizontalHeader(), m_gridName);
}

}  // namespace core
