/*
 * Finds what would look wrong on the pages of a prepared report: a text too large for its box, two
 * items that cover each other, two texts on a line so near that they read as one word. Each page
 * goes through three passes in that order, and the problems are collected page by page. The third
 * pass skips the pairs the second one reports, so two texts are never named for both reasons.
 * Sizes are measured with Qt's font metrics, which need a running QGuiApplication, and compared in
 * millimetres with a small tolerance.
 */
#include "platform/report/FitCheck.h"

#include <QFontMetricsF>
#include <algorithm>

#include "platform/report/Fonts.h"

namespace report {

namespace {

// Less than this, in millimetres, is rounding, not a fault one can see.
constexpr double kHair = 0.1;

// Items of other kinds, empty texts and null pictures do not count for overlaps, so a frame drawn
// around a text is no problem.
bool printsSomething(const PreparedItem& item) {
    if (item.kind == PreparedItem::Kind::Text) return !item.text.isEmpty();
    return item.kind == PreparedItem::Kind::Picture && !item.image.isNull();
}

// The room the text takes when drawn in its box, in millimetres.
QSizeF neededSize(const PreparedItem& item) {
    const QFontMetricsF metrics(makeFont(item.font));
    // the box's width, and all the height the text may want: what wraps, wraps there
    const QRectF box(0, 0, item.rect.width() * UnitsPerMm, 1e7);
    // Aligned left and top because only the size matters here; inkAcross() applies the real
    // alignment. Without word wrap a line keeps its full length and may come out wider than the
    // box.
    const QRectF used =
        metrics.boundingRect(box, textFlags(HAlign::Left, VAlign::Top, item.wordWrap), item.text);
    return used.size() / UnitsPerMm;
}

// Where the letters of a text lie across its box, in millimetres: the widest of its lines, put
// where its alignment puts it.
std::pair<double, double> inkAcross(const PreparedItem& item) {
    // Capped at the box, so a text that is too wide counts as filling it. For a box from 20 to 120
    // and a text 30 wide, the letters lie at 20–50 when left, 90–120 when right and 55–85 when
    // centred.
    const double width = std::min(neededSize(item).width(), item.rect.width());
    switch (item.halign) {
        case HAlign::Left: return {item.rect.left(), item.rect.left() + width};
        case HAlign::Right: return {item.rect.right() - width, item.rect.right()};
        case HAlign::Center: break;
    }
    const double middle = item.rect.center().x();
    return {middle - width / 2, middle + width / 2};
}

double spaceWidth(const PreparedItem& item) {
    return QFontMetricsF(makeFont(item.font)).horizontalAdvance(u' ') / UnitsPerMm;
}

// Keeps a message on one line and short: line breaks become spaces, and 61 characters are cut to
// 57 plus three dots, 60 in all.
QString quoted(const PreparedItem& item) {
    const QString oneLine = QString(item.text).replace(u'\n', u' ');
    return QStringLiteral("\"%1\"").arg(
        oneLine.size() > 60 ? oneLine.left(57) + QStringLiteral("...") : oneLine);
}

QString described(const PreparedItem& item) {
    return item.kind == PreparedItem::Kind::Picture
               ? QStringLiteral("un'immagine")
               : QStringLiteral("il testo %1").arg(quoted(item));
}

}  // namespace

// Pages are numbered from 1 in the result, while items are given by their index in the page's
// list, with -1 where no second item is involved.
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
            // Starting at i + 1 takes each pair once and never compares an item with itself.
            for (size_t k = i + 1; k < items.size(); ++k) {
                if (!printsSomething(items[k])) continue;
                const QRectF common = items[i].rect.intersected(items[k].rect);
                // Both sides of the common area must exceed the tolerance. Boxes that merely
                // touch, such as 20–50 and 50–80, share a width of 0 and pass.
                if (common.width() <= kHair || common.height() <= kHair) continue;
                problems.push_back({FitProblem::Kind::Overlap, page, int(i), int(k),
                                    QString::fromUtf8("Pagina %1: %2 e %3 si sovrappongono")
                                        .arg(page)
                                        .arg(described(items[i]), described(items[k]))});
            }
        }
        // texts beside each other on one line, their boxes apart (or it is an overlap above)
        std::vector<size_t> texts;
        // Runs parallel to texts: ink[n] belongs to items[texts[n]].
        std::vector<std::pair<double, double>> ink;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == PreparedItem::Kind::Text && !items[i].text.isEmpty()) {
                texts.push_back(i);
                ink.push_back(inkAcross(items[i]));
            }
        for (size_t a = 0; a < texts.size(); ++a) {
            const PreparedItem& one = items[texts[a]];
            for (size_t b = a + 1; b < texts.size(); ++b) {
                const PreparedItem& two = items[texts[b]];
                // The height the two boxes have in common: 10–15 and 14–19 share 1 mm and count as
                // one line, 10–15 and 15–20 share nothing.
                const double below = std::min(one.rect.bottom(), two.rect.bottom());
                const double above = std::max(one.rect.top(), two.rect.top());
                if (below - above <= kHair) continue;  // not on one line
                const QRectF common = one.rect.intersected(two.rect);
                if (common.width() > kHair && common.height() > kHair) continue;
                // The later start less the earlier end: letters at 20–50 and 51–70 leave 1 mm. It
                // can fall slightly below 0 when boxes overlap within the tolerance, and the
                // message then shows 0.0.
                const double gap = std::max(ink[a].first, ink[b].first) -
                                   std::min(ink[a].second, ink[b].second);
                // The wider of the two spaces decides. With spaces of 1.0 and 1.4 mm the limit is
                // 1.3: a gap of 1.2 is reported, one of 1.35 is not.
                if (gap >= std::max(spaceWidth(one), spaceWidth(two)) - kHair) continue;
                // The message and both indices name the left text first, even when it comes later
                // in the page's list.
                const bool oneFirst = ink[a].first <= ink[b].first;
                const PreparedItem& left = oneFirst ? one : two;
                const PreparedItem& right = oneFirst ? two : one;
                problems.push_back(
                    {FitProblem::Kind::TooClose, page, int(oneFirst ? texts[a] : texts[b]),
                     int(oneFirst ? texts[b] : texts[a]),
                     QString::fromUtf8("Pagina %1: %2 e %3 sono a meno di uno spazio (%4 mm): "
                                       "si leggono come una parola sola")
                         .arg(page)
                         .arg(described(left), described(right))
                         .arg(std::max(0.0, gap), 0, 'f', 1)});
            }
        }
    }
    return problems;
}

}  // namespace report
