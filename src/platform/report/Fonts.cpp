/*
 * Turns a font style and alignment choices into the Qt font and flags used to measure text, and
 * measures how tall a text becomes at a given width. Lengths enter and leave in millimetres, while
 * the metrics work in UnitsPerMm.
 */
#include "platform/report/Fonts.h"

#include <QFontMetricsF>
#include <cmath>

namespace report {

QFont makeFont(const FontStyle& style) {
    QFont font(style.family);
    const double mm = style.size * 25.4 / 72.0;
    // The size is in points, 72 to the inch: 12 pt is 4.233 mm, so 423 pixels. At least 1, since
    // Qt rejects a pixel size of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(mm * UnitsPerMm))));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

int textFlags(HAlign halign, VAlign valign, bool wordWrap) {
    int flags = 0;
    switch (halign) {
        case HAlign::Left:
            flags |= Qt::AlignLeft;
            break;
        case HAlign::Center:
            flags |= Qt::AlignHCenter;
            break;
        case HAlign::Right:
            flags |= Qt::AlignRight;
            break;
    }
    switch (valign) {
        case VAlign::Top:
            flags |= Qt::AlignTop;
            break;
        case VAlign::Center:
            flags |= Qt::AlignVCenter;
            break;
        case VAlign::Bottom:
            flags |= Qt::AlignBottom;
            break;
    }
    if (wordWrap) flags |= Qt::TextWordWrap;
    return flags;
}

double textHeight(const QString& text, const FontStyle& font, double width, bool wordWrap) {
    const QFontMetricsF metrics(makeFont(font));
    // The box is practically endless in height, so only the width limits the text.
    const QRectF box(0, 0, width * UnitsPerMm, 1e7);
    const QRectF used =
        metrics.boundingRect(box, textFlags(HAlign::Left, VAlign::Top, wordWrap), text);
    return used.height() / UnitsPerMm;
}

}  // namespace report
