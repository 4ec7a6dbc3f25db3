/*
 * Builds small visual aids for windows: a colour square with its caption, and an enlarged bold
 * font.
 */
#include "Decorations.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ui {

QWidget* colourLegend(const QColor& colour, const QString& caption, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* square = new QLabel(box);
    square->setFixedSize(14, 14);
    // A plain label paints no background of its own; this makes it fill with the palette's Window
    // colour set below.
    square->setAutoFillBackground(true);
    QPalette p = square->palette();
    p.setColor(QPalette::Window, colour);
    square->setPalette(p);
    layout->addWidget(square);
    layout->addWidget(new QLabel(caption, box));
    layout->addStretch();
    return box;
}

QFont largeBold(QFont font, int factor) {
    font.setPointSize(font.pointSize() * factor);
    font.setBold(true);
    return font;
}

}  // namespace ui
