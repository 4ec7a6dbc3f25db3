/*
 * Encodes a text once, in the constructor, into a square grid of dark and light modules, and draws
 * that grid on demand as a bitmap or as SVG. Both drawings read the same grid and add the same
 * quiet zone, so they differ only in format.
 */
#include "core/QrCode.h"

#include <qrencode.h>

namespace core {

QrCode::QrCode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) return;
    // Version 0 lets the library pick the smallest symbol the text fits in.
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code) return;
    m_size = code->width;
    m_modules.resize(m_size * m_size);
    // Only the lowest bit of each byte tells dark from light; the others hold the library's own
    // marks.
    for (int i = 0; i < m_size * m_size; ++i) m_modules[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
}

QImage QrCode::image(int moduleSize) const {
    if (isEmpty() || moduleSize <= 0) return {};
    // With 21 modules and 10 pixels each: (21 + 2 * 4) * 10 = 290 pixels a side.
    const int side = (m_size + 2 * QuietZone) * moduleSize;
    QImage picture(side, side, QImage::Format_Mono);
    picture.setColor(0, qRgb(255, 255, 255));
    picture.setColor(1, qRgb(0, 0, 0));
    picture.fill(0);
    for (int y = 0; y < m_size; ++y)
        for (int x = 0; x < m_size; ++x)
            if (dark(x, y))
                for (int dy = 0; dy < moduleSize; ++dy)
                    for (int dx = 0; dx < moduleSize; ++dx)
                        picture.setPixel((x + QuietZone) * moduleSize + dx,
                                         (y + QuietZone) * moduleSize + dy, 1);
    return picture;
}

// One unit per module, so the page decides the size. An empty code gives a blank white square
// here, where image() gives a null picture.
QByteArray QrCode::svg() const {
    const int side = m_size + 2 * QuietZone;
    QByteArray out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                     QByteArray::number(side) + ' ' + QByteArray::number(side) +
                     "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" "
                     "fill=\"#fff\"/><path fill=\"#000\" d=\"";
    for (int y = 0; y < m_size; ++y)
        for (int x = 0; x < m_size; ++x)
            if (dark(x, y))
                out += 'M' + QByteArray::number(x + QuietZone) + ',' +
                       QByteArray::number(y + QuietZone) + "h1v1h-1z";
    out += "\"/></svg>";
    return out;
}

}  // namespace core
