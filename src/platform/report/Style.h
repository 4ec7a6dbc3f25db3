#pragma once

#include <QColor>
#include <QString>

// The look of a report object, shared by the template model, the laid-out pages and the
// renderer. Lengths are millimetres, font sizes points.
namespace report {

struct FontSpec {
    QString family = QStringLiteral("Liberation Sans");
    double size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontSpec&) const = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct FrameSpec {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 0.2;
    QColor color = QColor(0, 0, 0);
    bool any() const { return left || top || right || bottom; }
    bool operator==(const FrameSpec&) const = default;
};

}  // namespace report
