#pragma once

#include <QColor>
#include <QString>

// The look of a report object, shared by the template model, the laid-out pages and the
// renderer. Lengths are millimetres, font sizes points.
namespace report {

struct FontStyle {
    QString family = QStringLiteral("Liberation Sans");
    double size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontStyle&) const = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct FrameStyle {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 0.2;
    QColor color = QColor(0, 0, 0);
    bool any() const { return left || top || right || bottom; }
    bool operator==(const FrameStyle&) const = default;
};

}  // namespace report
