/*
 * Builds the widgets shared by the reference-table windows straight into the dialog it is given
 * and leaves pointers to them for that dialog to pick up. The grid's model and the two edits all
 * work on one dataset, so the fields under the grid need no copying code. The widgets belong to
 * the dialog, so this object can be a local that goes away once the pointers are copied.
 */
#include "ReferenceTableLayout.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/DataControls.h"
#include "platform/ui/DatasetGrid.h"

namespace registers {

ReferenceTableLayout::ReferenceTableLayout(QDialog& window, ds::Dataset& table,
                                           QVector<ui::GridColumn> columns, const Field& firstField,
                                           const Field& secondField)
    : m_window(window) {
    grid = new ui::DatasetGrid(&window);
    grid->setModel(new ui::DatasetModel(&table, std::move(columns), grid));

    first = new ui::DbEdit(&window);
    first->bind(&table, firstField.name);
    second = new ui::DbEdit(&window);
    second->bind(&table, secondField.name);

    add = new QPushButton(QStringLiteral("Aggiungi"), &window);
    remove = new QPushButton(QStringLiteral("Elimina"), &window);
    ok = new QPushButton(QStringLiteral("OK"), &window);
    cancel = new QPushButton(QStringLiteral("Annulla"), &window);
    add->setAutoDefault(false);
    remove->setAutoDefault(false);
    cancel->setAutoDefault(false);
    // A push button in a QDialog is auto-default unless told otherwise, and would take Enter while
    // it has the focus. With that switched off on the other three, Enter stays with OK.
    ok->setDefault(true);

    auto* fields = new QFormLayout;
    fields->addRow(firstField.caption, first);
    fields->addRow(secondField.caption, second);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(grid, 1);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    QObject::connect(ok, &QPushButton::clicked, &window, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
}

void ReferenceTableLayout::placeCentred(int width, int height) {
    m_window.resize(width, height);
    // The resize comes first because the centring uses the window's own size: 440 by 420 in a free
    // area of 1920 by 1040 lands at 740, 310. With no screen known, just the size is set.
    if (const QScreen* where = m_window.screen())
        m_window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_window.size(),
                                                 where->availableGeometry()));
}

}  // namespace registers
