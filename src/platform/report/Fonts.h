#pragma once

#include <QFont>
#include <QString>

#include "platform/report/Prepared.h"

// Text is laid out and drawn in hundredths of a millimetre, with fonts sized in that unit and
// hinting off, so that a line breaks at the same word on the screen, on paper and in a PDF.
namespace report {

inline constexpr double UnitsPerMm = 100.0;

QFont makeFont(const FontStyle& style);

// The Qt::AlignmentFlag / Qt::TextFlag set an item is drawn with.
int textFlags(HAlign halign, VAlign valign, bool wordWrap);

// The height in millimetres that text needs within width millimetres.
double textHeight(const QString& text, const FontStyle& font, double width, bool wordWrap);

}  // namespace report
