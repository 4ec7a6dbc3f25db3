#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace ui {

// A legend line: a square of a grid's colour and what the colour means.
QWidget* colourLegend(const QColor& colour, const QString& caption, QWidget* parent);

// The font in bold at factor times its size, for the figures a window shows large.
QFont largeBold(QFont font, int factor = 2);

}  // namespace ui
