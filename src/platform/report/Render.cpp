/*
 * Paints a laid-out page on a QPainter, or into a new white image through the same path.
 * drawPage() sets one scale, from layout units to device pixels, and hands the items in list order
 * to the helper for their kind, so later items cover earlier ones. Within an item the fill comes
 * first and the frame last. The helpers leave their pen, font and brush set; the save and restore
 * in drawPage() give the caller's back.
 */
#include "platform/report/Render.h"

#include <QPen>
#include <cmath>

#include "platform/report/Fonts.h"

namespace report {

namespace {

// Everything below is in hundredths of a millimetre, the unit the layout measures text in.
QRectF units(const QRectF& mm) {
    return {mm.x() * UnitsPerMm, mm.y() * UnitsPerMm, mm.width() * UnitsPerMm,
            mm.height() * UnitsPerMm};
}

// The width scales with the painter, except 0, which Qt draws as a hairline one pixel wide at any
// scale.
QPen pen(const QColor& color, double widthMm, Qt::PenCapStyle cap) {
    return QPen(color, widthMm * UnitsPerMm, Qt::SolidLine, cap, Qt::MiterJoin);
}

void drawFrame(QPainter& painter, const QRectF& rect, const FrameStyle& frame) {
    if (!frame.any()) return;
    // Square caps close the corners where two sides meet.
    painter.setPen(pen(frame.color, frame.width, Qt::SquareCap));
    if (frame.left) painter.drawLine(rect.topLeft(), rect.bottomLeft());
    if (frame.top) painter.drawLine(rect.topLeft(), rect.topRight());
    if (frame.right) painter.drawLine(rect.topRight(), rect.bottomRight());
    if (frame.bottom) painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

void drawText(QPainter& painter, const PreparedItem& item) {
    const QRectF rect = units(item.rect);
    if (item.fill.isValid()) painter.fillRect(rect, item.fill);
    if (!item.text.isEmpty()) {
        // The same font and flags the layout measured with, so lines break at the same words.
        // No clip: clipping every text makes PDFs heavy, and the layout sized the box already.
        painter.setFont(makeFont(item.font));
        painter.setPen(item.color);
        painter.drawText(rect, textFlags(item.halign, item.valign, item.wordWrap), item.text);
    }
    drawFrame(painter, rect, item.frame);
}

// Width and height are signed offsets to the far end: from x 10 with width -5 the line runs left
// to x 5.
void drawLine(QPainter& painter, const PreparedItem& item) {
    const QRectF rect = units(item.rect);
    painter.setPen(pen(item.color, item.lineWidth, Qt::FlatCap));
    painter.drawLine(rect.topLeft(), rect.bottomRight());
}

void drawRectangle(QPainter& painter, const PreparedItem& item) {
    const QRectF rect = units(item.rect);
    if (item.fill.isValid()) painter.fillRect(rect, item.fill);
    // Zero width means no outline here; a pen of width 0 would still draw a hairline.
    if (item.lineWidth > 0) {
        painter.setPen(pen(item.color, item.lineWidth, Qt::SquareCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
    }
    drawFrame(painter, rect, item.frame);
}

void drawPicture(QPainter& painter, const PreparedItem& item) {
    const QRectF rect = units(item.rect);
    if (item.fill.isValid()) painter.fillRect(rect, item.fill);
    // Fits the whole image in the box, enlarging it if need be: 200 × 100 pixels in a 40 × 40 mm
    // box become 40 × 20 mm, with 10 mm free above and below.
    if (!item.image.isNull() && !rect.isEmpty()) {
        QSizeF size = item.image.size();
        size.scale(rect.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(rect.center());
        painter.drawImage(target, item.image);
    }
    drawFrame(painter, rect, item.frame);
}

}  // namespace

void drawPage(QPainter& painter, const PreparedPage& page, double dotsPerMm) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.scale(dotsPerMm / UnitsPerMm, dotsPerMm / UnitsPerMm);
    for (const PreparedItem& item : page.items) {
        switch (item.kind) {
            case PreparedItem::Kind::Text:
                drawText(painter, item);
                break;
            case PreparedItem::Kind::Line:
                drawLine(painter, item);
                break;
            case PreparedItem::Kind::Rectangle:
                drawRectangle(painter, item);
                break;
            case PreparedItem::Kind::Picture:
                drawPicture(painter, item);
                break;
        }
    }
    painter.restore();
}

QImage pageImage(const PreparedPage& page, double dpi) {
    const double dotsPerMm = dpi / 25.4;
    // At 300 dpi a 210 × 297 mm page gives 2480 × 3508 pixels. The minimum of 1 avoids a null
    // image, which cannot be painted on.
    const QSize size(std::max(1, int(std::lround(page.size.width() * dotsPerMm))),
                     std::max(1, int(std::lround(page.size.height() * dotsPerMm))));
    QImage image(size, QImage::Format_ARGB32);
    const int dotsPerMeter = int(std::lround(dotsPerMm * 1000));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage holds uninitialised pixels, so the fill must come before any drawing.
    image.fill(Qt::white);
    QPainter painter(&image);
    drawPage(painter, page, dotsPerMm);
    return image;
}

}  // namespace report
