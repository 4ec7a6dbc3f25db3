#pragma once

#include <QImage>
#include <QString>
#include <QVector>

namespace core {

// A QR code (libqrencode), for what a phone should scan: the service's address on the desk's
// panel, a butt's passcode on its envelope. Modules are black on white with the quiet zone the
// readers need around them.
class QrCode {
  public:
    // Medium error correction: a crumpled envelope still reads. An empty or unencodable text
    // gives an empty code.
    explicit QrCode(const QString& text);

    bool isEmpty() const { return m_size == 0; }
    int size() const { return m_size; }  // modules per side, without the quiet zone
    bool dark(int x, int y) const { return m_modules[y * m_size + x]; }

    // moduleSize pixels per module, the quiet zone of 4 modules included.
    QImage image(int moduleSize) const;
    // The same as an SVG picture (for the web pages).
    QByteArray svg() const;

    static constexpr int QuietZone = 4;

  private:
    int m_size = 0;
    QVector<bool> m_modules;
};

}  // namespace core
