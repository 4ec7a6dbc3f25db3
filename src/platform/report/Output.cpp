#include "platform/report/Output.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <memory>

#include "platform/report/Render.h"
#include "platform/ui/OutputPaths.h"

namespace report {

namespace {

// Dots per inch: the PDF scale becomes 1200 / 25.4, about 47.24 dots per millimetre, so a 210 mm
// page is about 9921 dots wide.
constexpr int PdfResolution = 1200;

[[noreturn]] void cannotWrite(const QString& file, const QString& reason) {
    throw OutputError(QStringLiteral("Impossibile scrivere il file %1: %2")
                          .arg(QDir::toNativeSeparators(file), reason)
                          .toStdString());
}

// Runs before a file is opened, and lets writePdf() take pages.front() without a further test.
void requirePages(const PreparedReport& report) {
    if (report.pages.empty())
        throw OutputError("Il rapporto non contiene pagine: nessun file scritto.");
}

// A landscape page is described as a portrait paper turned, so that viewers and printers
// show it the right way up instead of as an odd portrait size.
QPageLayout layoutFor(const PreparedPage& page) {
    const QSizeF size = page.size;
    const bool landscape = size.width() > size.height();
    const QSizeF paper = landscape ? size.transposed() : size;
    // ExactMatch keeps an unusual size as given instead of snapping it to a near standard one. A
    // 297 x 210 page becomes 210 x 297 paper in landscape.
    return QPageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

void writePdf(const PreparedReport& report, const QString& file) {
    requirePages(report);
    QSaveFile out(file);
    // unbuffered: a write that fails (a full disk) is kept as the file's error, not lost in the
    // flush at commit()
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (const QString reason = ui::unwritableReason(file); !reason.isEmpty())
            throw OutputError(reason.toStdString());
        cannotWrite(file, out.errorString());
    }
    {
        QPdfWriter writer(&out);
        writer.setResolution(PdfResolution);
        writer.setCreator(QStringLiteral("Trivola"));
        writer.setTitle(report.name);
        writer.setPageLayout(layoutFor(report.pages.front()));
        QPainter painter;
        if (!painter.begin(&writer)) cannotWrite(file, QStringLiteral("PDF non avviato"));
        const double dotsPerMm = writer.resolution() / 25.4;
        for (size_t i = 0; i < report.pages.size(); ++i) {
            const PreparedPage& page = report.pages[i];
            if (i > 0) {
                // The layout set before newPage() is the one the new page gets.
                writer.setPageLayout(layoutFor(page));
                writer.newPage();
            }
            drawPage(painter, page, dotsPerMm);
        }
        painter.end();
    }
    if (out.error() != QFileDevice::NoError || !out.commit()) cannotWrite(file, out.errorString());
}

QStringList writePageImages(const PreparedReport& report, const QString& file, double dpi) {
    requirePages(report);
    // Kept as typed for the file names; only the lower-case copy decides the format.
    const QString suffix = QFileInfo(file).suffix();
    const QString lower = suffix.toLower();
    QByteArray format;
    if (lower == u"png")
        format = "png";
    else if (lower == u"jpg" || lower == u"jpeg")
        format = "jpg";
    else
        throw OutputError(QStringLiteral("Formato immagine non riconosciuto per il file %1: "
                                         "usare .png, .jpg o .jpeg.")
                              .arg(QDir::toNativeSeparators(file))
                              .toStdString());

    const QStringList files = pageImageFiles(report, file);

    // Every picture is written beside its file first and only then put in place, so a failure
    // halfway leaves no set of pages half old and half new.
    std::vector<std::unique_ptr<QSaveFile>> outs;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        auto out = std::make_unique<QSaveFile>(files[int(i)]);
        if (!out->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            cannotWrite(files[int(i)], out->errorString());
        QImageWriter writer(out.get(), format);
        if (format == "jpg") writer.setQuality(90);
        if (!writer.write(pageImage(report.pages[i], dpi)))
            cannotWrite(files[int(i)], writer.errorString());
        outs.push_back(std::move(out));
    }
    for (const auto& out : outs)
        if (out->error() != QFileDevice::NoError || !out->commit())
            cannotWrite(out->fileName(), out->errorString());
    return files;
}

QStringList pageImageFiles(const PreparedReport& report, const QString& file) {
    if (report.pages.size() <= 1) return {file};
    const QString suffix = QFileInfo(file).suffix();
    // Expects a file with a suffix; the extra 1 drops the dot. For "gara.png" that is 8 - 3 - 1 =
    // 4 characters, "gara", giving "gara_1.png" and so on.
    const QString base = file.left(file.size() - suffix.size() - 1);
    QStringList files;
    for (size_t i = 0; i < report.pages.size(); ++i)
        files << QStringLiteral("%1_%2.%3").arg(base).arg(i + 1).arg(suffix);
    return files;
}

}  // namespace report
