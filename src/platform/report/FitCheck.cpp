/*
 * Measures each non-empty text of a laid-out report against its box, and compares the boxes of the
 * printing items on a page pair by pair, collecting a problem with an Italian description for each
 * misfit or overlap. The font and flags come from makeFont and textFlags, so the measure follows
 * the same rules as the layout. Pages are taken in order, and on each page the texts that do not
 * fit come before the overlaps. The report itself is only read.
 */
#include "platform/report/FitCheck.h"

#include <QFontMetricsF>

#include "platform/report/Fonts.h"

namespace report {

namespace {

// Less than this, in millimetres, is rounding, not a fault one can see.
constexpr double kHair = 0.1;

// Lines and rectangles do not count, so a shading rectangle behind a text is no overlap.
bool printsSomething(const PreparedItem& item) {
    if (item.kind == PreparedItem::Kind::Text) return !item.text.isEmpty();
    return item.kind == PreparedItem::Kind::Picture && !item.image.isNull();
}

// The room the text takes when drawn in its box, in millimetres.
QSizeF neededSize(const PreparedItem& item) {
    // Metrics are in hundredths of a millimetre: a 50 mm box is measured as 5000 units wide, and a
    // used height of 423 comes back as 4.23 mm.
    const QFontMetricsF metrics(makeFont(item.font));
    // the box's width, and all the height the text may want: what wraps, wraps there
    const QRectF box(0, 0, item.rect.width() * UnitsPerMm, 1e7);
    const QRectF used =
        metrics.boundingRect(box, textFlags(HAlign::Left, VAlign::Top, item.wordWrap), item.text);
    return used.size() / UnitsPerMm;
}

QString quoted(const PreparedItem& item) {
    const QString oneLine = QString(item.text).replace(u'\n', u' ');
    // Past 60 characters, 57 are kept and the dots bring the length back to 60.
    return QStringLiteral("\"%1\"").arg(
        oneLine.size() > 60 ? oneLine.left(57) + QStringLiteral("...") : oneLine);
}

QString described(const PreparedItem& item) {
    return item.kind == PreparedItem::Kind::Picture
               ? QStringLiteral("un'immagine")
               : QStringLiteral("il testo %1").arg(quoted(item));
}

}  // namespace

std::vector<FitProblem> checkFit(const PreparedReport& report) {
    std::vector<FitProblem> problems;
    for (size_t p = 0; p < report.pages.size(); ++p) {
        const auto& items = report.pages[p].items;
        const int page = int(p) + 1;
        for (size_t i = 0; i < items.size(); ++i) {
            const PreparedItem& item = items[i];
            if (item.kind != PreparedItem::Kind::Text || item.text.isEmpty()) continue;
            const QSizeF needed = neededSize(item);
            if (needed.width() > item.rect.width() + kHair ||
                needed.height() > item.rect.height() + kHair)
                problems.push_back(
                    {FitProblem::Kind::TextDoesNotFit, page, int(i), -1,
                     QString::fromUtf8("Pagina %1: %2 non entra nel suo spazio (%3 × %4 mm, ne "
                                       "servono %5 × %6)")
                         .arg(page)
                         .arg(described(item))
                         .arg(item.rect.width(), 0, 'f', 1)
                         .arg(item.rect.height(), 0, 'f', 1)
                         .arg(needed.width(), 0, 'f', 1)
                         .arg(needed.height(), 0, 'f', 1)});
        }
        for (size_t i = 0; i < items.size(); ++i) {
            if (!printsSomething(items[i])) continue;
            // Starting after i takes each pair once and never sets an item against itself.
            for (size_t k = i + 1; k < items.size(); ++k) {
                if (!printsSomething(items[k])) continue;
                const QRectF common = items[i].rect.intersected(items[k].rect);
                // Both sides must exceed the hair: a shared strip 50 mm wide and 0.05 mm high is
                // passed over.
                if (common.width() <= kHair || common.height() <= kHair) continue;
                problems.push_back({FitProblem::Kind::Overlap, page, int(i), int(k),
                                    QString::fromUtf8("Pagina %1: %2 e %3 si sovrappongono")
                                        .arg(page)
                                        .arg(described(items[i]), described(items[k]))});
            }
        }
    }
    return problems;
}

}  // namespace report
