#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

#include "platform/report/Style.h"

// A report laid out: pages of positioned, fully resolved items. The layout makes it once
// (both passes done); the preview, the printer, PDF files and page images all draw it through
// the one renderer.
namespace report {

struct PreparedItem {
    enum class Kind { Text, Line, Rectangle, Picture };
    Kind kind = Kind::Text;
    // Millimetres from the page's top-left corner. A line runs from topLeft to bottomRight.
    QRectF rect;
    QString text;
    FontStyle font;
    QColor color = QColor(0, 0, 0);  // text, line and rectangle outline
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wordWrap = false;
    FrameStyle frame;
    QColor fill;             // invalid: none
    double lineWidth = 0.2;  // lines and rectangles, millimetres
    QImage image;            // pictures: drawn to fit the rectangle, keeping its proportions
};

struct PreparedPage {
    QSizeF size{210, 297};  // millimetres, as the page is seen (landscape already applied)
    std::vector<PreparedItem> items;
};

struct PreparedReport {
    QString name;  // the template's base name, e.g. "Classifica": a default for exported files
    std::vector<PreparedPage> pages;
};

}  // namespace report
