#include "LogoRules.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>
#include <stdexcept>

namespace registers {

namespace {

// The format a picture file is read in, from its extension as written; empty when refused.
QByteArray formatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QStringLiteral("bmp")) return "bmp";
    if (suffix == QStringLiteral("jpg") || suffix == QStringLiteral("jpeg")) return "jpeg";
    return {};
}

// The bits per pixel a BMP file's header declares; 0 when it cannot be read.
int bmpBitsPerPixel(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray header = file.read(30);
    if (header.size() < 30) return 0;
    return qFromLittleEndian<quint16>(header.constData() + 28);
}

QByteArray bmpStream(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP"))
        throw std::runtime_error("Impossibile convertire il logo in bitmap");
    return bytes;
}

}  // namespace

LogoRules::LogoRules(ds::Dataset& settings, ui::Prompter& prompter)
    : m_settings(settings), m_prompter(prompter) {}

bool LogoRules::load(int screenDepth) {
    const QString path = m_prompter.openImage(QStringLiteral("Carica logo"));
    if (path.isEmpty()) return false;
    return loadFile(path, screenDepth);
}

bool LogoRules::loadFile(const QString& path, int screenDepth) {
    const QByteArray format = formatOf(path);
    if (format.isEmpty()) {
        // a plain message: no icon, the program's title as its caption
        m_prompter.show(QStringLiteral("Formato immagine non supportato"),
                        QStringLiteral("Trivola by QVN"), ui::Icon::None);
        return false;
    }
    // Read as the extension says and nothing else: a file that is not what its name claims is
    // refused like a damaged one.
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        m_prompter.show(QString::fromUtf8("Impossibile caricare il logo: il file \"%1\" non è "
                                          "un'immagine %2 leggibile.\rIl logo resta quello di "
                                          "prima.")
                            .arg(QFileInfo(path).fileName(),
                                 format == "bmp" ? QStringLiteral("BMP") : QStringLiteral("JPEG")),
                        QStringLiteral("Attenzione"), ui::Icon::Warning);
        return false;
    }
    const QByteArray bitmap =
        format == "bmp" ? asBitmap(image, bmpBitsPerPixel(path)) : toBitmap(image, screenDepth);
    m_settings.edit();
    m_settings.field(fieldName()).setValue(bitmap);
    m_settings.post();
    m_settings.refreshRecord();
    return true;
}

bool LogoRules::clear() {
    if (m_prompter.ask(QStringLiteral("Elimiare il logo?"), QStringLiteral("Eliminazione immagine"),
                       ui::Icon::Question, ui::Button::Yes | ui::Button::No,
                       ui::Button::Yes) != ui::Button::Yes)
        return false;
    m_settings.edit();
    m_settings.field(fieldName()).clear();
    m_settings.post();
    return true;
}

QByteArray LogoRules::asBitmap(QImage image, int fileBits) {
    // The reader gives an 8-bit bitmap only the colours its palette declares; with 16 or fewer
    // the writer would store 4 bits per pixel. A 4-bit file read the same way stays 4 bits.
    if (fileBits == 8 && image.format() == QImage::Format_Indexed8 && image.colorCount() < 256)
        image.setColorCount(256);
    return bmpStream(image);
}

QByteArray LogoRules::toBitmap(const QImage& image, int screenDepth) {
    // drawn at the top-left corner of a plain bitmap of the same size: a transparent part of the
    // picture comes out white, as on the paper it is printed on
    QImage canvas(image.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, image);
    }
    if (screenDepth <= 8) {
        canvas = canvas.convertToFormat(QImage::Format_Indexed8);
        // A palette of up to 16 colours would be written with 4 bits per pixel: the stream
        // keeps 8 bits whatever the number of colours the picture uses.
        if (canvas.colorCount() < 256) canvas.setColorCount(256);
    }
    return bmpStream(canvas);
}

}  // namespace registers
