#pragma once

#include <QImage>
#include <QPainter>

#include "platform/report/Prepared.h"

// The one page renderer: the preview, the printer, PDF files and page images all draw here.
namespace report {

// Draws page with its top-left corner at the painter's origin, dotsPerMm device pixels to the
// millimetre. Text is drawn as text (a PDF keeps it searchable). The painter's state is kept.
void drawPage(QPainter& painter, const PreparedPage& page, double dotsPerMm);

// The page as a picture on white, at dpi dots per inch.
QImage pageImage(const PreparedPage& page, double dpi);

}  // namespace report
