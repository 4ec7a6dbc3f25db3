#include "platform/report/TextFit.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/report/Fonts.h"

namespace report {

namespace {

// Millimetres: what measuring and drawing may differ by. The fit check allows twice as much,
// so what is fitted here is never reported there.
constexpr double kSlack = 0.05;
constexpr double kShrinkStep = 0.5;  // points
const QString kEllipsis = QString(QChar(0x2026));

// Measures as the renderer draws: the same font, flags and wrapping.
class Measure {
  public:
    Measure(const FontStyle& style, double width, bool wrap)
        : m_font(makeFont(style)), m_metrics(m_font), m_width(width), m_wrap(wrap) {}

    QSizeF size(const QString& text) const { return size(text, m_wrap); }
    QSizeF size(const QString& text, bool wrap) const {
        const QRectF box(0, 0, m_width * UnitsPerMm, 1e7);
        return m_metrics.boundingRect(box, textFlags(HAlign::Left, VAlign::Top, wrap), text)
                   .size() /
               UnitsPerMm;
    }
    // on one line, unwrapped
    bool fitsWidth(const QString& line) const {
        return size(line, false).width() <= m_width + kSlack;
    }
    bool fits(const QString& text, double height) const {
        const QSizeF needed = size(text);
        return needed.width() <= m_width + kSlack && needed.height() <= height + kSlack;
    }

    // The lines the text wraps to, broken at spaces and, where anywhere is set, inside a word
    // longer than a line. Trailing blanks are dropped: they would only push the line wider.
    QStringList lines(const QString& text, bool anywhere) const {
        QStringList lines;
        QTextOption option;
        option.setWrapMode(anywhere ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                    : QTextOption::WordWrap);
        for (const QString& paragraph : text.split(u'\n')) {
            QTextLayout layout(paragraph, m_font);
            layout.setTextOption(option);
            layout.beginLayout();
            bool any = false;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(m_width * UnitsPerMm);
                QString piece = paragraph.mid(line.textStart(), line.textLength());
                while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
                lines << piece;
                any = true;
            }
            layout.endLayout();
            if (!any) lines << QString();
        }
        return lines;
    }

    // The line kept to the width with "…" at its end when anything is cut (always when more
    // is true: lines after it were dropped). The cut falls between two letters, never inside
    // one, and goes back to the last space when that loses little.
    QString shortened(const QString& line, bool more) const {
        if (!more && fitsWidth(line)) return line;
        std::vector<int> cuts{0};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
            cuts.push_back(int(at));
        const auto withEllipsis = [&](int cut) {
            QString kept = line.left(cut);
            while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
            return kept + kEllipsis;
        };
        // the longest cut that fits: widths grow with the letters kept
        size_t low = 0, high = cuts.size();  // cuts[low] fits (or is the empty cut)
        while (high - low > 1) {
            const size_t middle = (low + high) / 2;
            if (fitsWidth(withEllipsis(cuts[middle])))
                low = middle;
            else
                high = middle;
        }
        int cut = cuts[low];
        if (cut > 0 && cut < line.size() && !line.at(cut).isSpace() &&
            !line.at(cut - 1).isSpace()) {
            const qsizetype space = line.lastIndexOf(u' ', cut - 1);
            if (space > 0 && space >= cut * 2 / 3) cut = int(space);
        }
        const QString result = withEllipsis(cut);
        return fitsWidth(result) ? result : QString();
    }

    // The text kept to the box: each line to the width, and as many lines as the height holds
    // (at least one), the last one marked when lines were dropped.
    FittedText ellipsized(const QString& text, double height) const {
        QStringList lines = m_wrap ? this->lines(text, true) : text.split(u'\n');
        bool cut = false;
        for (QString& line : lines) {
            const QString kept = shortened(line, false);
            cut = cut || kept != line;
            line = kept;
        }
        // the most lines the height holds, at least one: heights grow with the lines kept
        qsizetype keep = lines.size();
        if (!fits(lines.join(u'\n'), height)) {
            qsizetype low = 1, high = lines.size();  // lines[0, low) fit, lines[0, high) do not
            while (high - low > 1) {
                const qsizetype middle = (low + high) / 2;
                if (fits(lines.mid(0, middle).join(u'\n'), height))
                    low = middle;
                else
                    high = middle;
            }
            keep = low;
        }
        if (keep < lines.size()) {
            lines = lines.mid(0, keep);
            lines.back() = shortened(lines.back(), true);
            cut = true;
        }
        FittedText fitted;
        fitted.text = lines.join(u'\n');
        fitted.shortened = cut;
        return fitted;
    }

  private:
    QFont m_font;
    QFontMetricsF m_metrics;
    double m_width;
    bool m_wrap;
};

}  // namespace

FittedText fitText(const QString& text, const FontStyle& font, QSizeF box, bool wordWrap,
                   TextFit rule, double minFontSize, double maxHeight) {
    FittedText fitted{text, font.size, box.height(), false};
    if (text.isEmpty()) return fitted;
    switch (rule) {
        case TextFit::Grow: {
            const Measure measure(font, box.width(), true);
            // Qt wraps at spaces by itself; a word longer than a line needs breaks of ours
            if (measure.size(text).width() > box.width() + kSlack)
                fitted.text = measure.lines(text, true).join(u'\n');
            const double tallest = std::max(box.height(), maxHeight);
            if (measure.size(fitted.text).height() > tallest + kSlack) {
                fitted.text = measure.ellipsized(text, tallest).text;
                fitted.shortened = true;
            }
            // the room the box leaves around one line stays around the grown text, so that
            // its first line sits where its neighbours' lines do
            const double padding =
                std::max(0.0, box.height() - measure.size(QStringLiteral("X")).height());
            // never past what the page holds: the room is for the text's lines, not the padding
            fitted.height = std::max(
                box.height(), std::min(tallest, measure.size(fitted.text).height() + padding));
            return fitted;
        }
        case TextFit::Shrink: {
            FontStyle smaller = font;
            const double least = std::min(font.size, minFontSize);
            // from the template's size down to the least, in steps, the least always tried
            for (double size = font.size;; size = std::max(least, size - kShrinkStep)) {
                smaller.size = size;
                const Measure measure(smaller, box.width(), wordWrap);
                const QString candidate = wordWrap ? measure.lines(text, false).join(u'\n') : text;
                if (measure.fits(candidate, box.height())) {
                    fitted.text = candidate;
                    fitted.fontSize = size;
                    return fitted;
                }
                if (size <= least) break;
            }
            // A wrapping text takes one more line before it goes below its minimum: a long
            // club name in a header reads better on two lines than in letters smaller than
            // the description under it. The box grows, and pushes down what lies below it.
            if (wordWrap) {
                const double floor = std::min(least, DefaultMinFontSize);
                for (double size = least;; size = std::max(floor, size - kShrinkStep)) {
                    smaller.size = size;
                    const Measure measure(smaller, box.width(), true);
                    const double line = measure.size(QStringLiteral("X")).height();
                    const double padding = std::max(0.0, box.height() - line);
                    const double taller = std::min(box.height() + line, std::max(box.height(),
                                                                                 maxHeight));
                    const QString candidate = measure.lines(text, true).join(u'\n');
                    const double needed = measure.size(candidate).height();
                    if (measure.fits(candidate, taller) || size <= floor) {
                        FittedText grown = measure.fits(candidate, taller)
                                               ? FittedText{candidate, size, 0, false}
                                               : measure.ellipsized(text, taller);
                        grown.fontSize = size;
                        grown.height = std::max(
                            box.height(),
                            std::min(taller, (grown.shortened ? measure.size(grown.text).height()
                                                              : needed) +
                                                 padding));
                        return grown;
                    }
                }
            }
            const FittedText kept =
                Measure(smaller, box.width(), wordWrap).ellipsized(text, box.height());
            fitted.text = kept.text;
            fitted.fontSize = smaller.size;
            fitted.shortened = kept.shortened;
            return fitted;
        }
        case TextFit::Ellipsis: {
            const Measure measure(font, box.width(), wordWrap);
            if (measure.fits(text, box.height())) return fitted;
            const FittedText kept = measure.ellipsized(text, box.height());
            fitted.text = kept.text;
            fitted.shortened = kept.shortened;
            return fitted;
        }
    }
    return fitted;
}

}  // namespace report
