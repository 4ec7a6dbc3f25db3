#pragma once

#include <QSizeF>
#include <QString>

#include "platform/report/Style.h"

// What a text box does with a text that does not fit it. Whatever the rule, no glyph is cut in
// half and nothing prints past the box: a text is shown whole or visibly shortened.
namespace report {

enum class TextFit {
    Ellipsis,  // kept to the box, cut at a word (or, in a long word, a letter) with "…"
    Grow,      // wraps (inside a word too long for a line) and the box grows downwards; what
               // lies below it in the band is pushed down by as much
    Shrink,    // a smaller font, down to the object's minimum size; below that, "…" as above.
               // A wrapping text first takes one line more than its box holds (the box grows)
               // and shrinks on those lines down to DefaultMinFontSize.
};

// The smallest size a shrinking text goes to unless its template says otherwise.
inline constexpr double DefaultMinFontSize = 6;

struct FittedText {
    QString text;         // as it is drawn, with the line breaks the wrapping chose
    double fontSize = 0;  // points
    double height = 0;    // millimetres: the box's, or more for a text that grows
    bool shortened = false;
};

// Fits text to a box of box.width() × box.height() millimetres by the rule. wordWrap is the
// object's own wrapping (Grow always wraps). A growing text goes no taller than maxHeight (what
// a page holds): past it, it is shortened with "…" as well.
FittedText fitText(const QString& text, const FontStyle& font, QSizeF box, bool wordWrap,
                   TextFit rule, double minFontSize, double maxHeight = 1e9);

}  // namespace report
