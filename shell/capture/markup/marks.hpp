// What the mark-up editor records, in the picture's own pixels: the marks
// drawn over it, and the crop. Each is one step of the undo history.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <variant>

namespace skiff::capture {

// Stroke and letters, sized for the picture (a picture of a scaled screen gets thicker lines).
struct MarkStyle {
    QColor colour;
    int lineWidth = 3;
    int fontPixels = 20;
};

struct RectangleMark {
    QRect area;
    MarkStyle style;
};

struct ArrowMark {
    QPoint tail;
    QPoint head;
    MarkStyle style;
};

struct TextMark {
    QPoint topLeft;
    QString text;
    MarkStyle style;
};

// Every block of the area becomes one colour in the flattened picture.
struct PixelateMark {
    QRect area;
};

// Only this part of the picture is kept.
struct CropEdit {
    QRect area;
};

using Edit = std::variant<RectangleMark, ArrowMark, TextMark, PixelateMark, CropEdit>;

}  // namespace skiff::capture
