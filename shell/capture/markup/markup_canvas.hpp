// The picture with its marks, zoomed by a fixed scale, where the mouse draws:
// a drag makes a rectangle, an arrow, a pixelated area or the crop; a click
// with the text tool opens a line to type in. Everything is kept in the
// picture's pixels; the window keeps the history.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>
#include <span>

#include "capture/markup/marks.hpp"
#include "capture/markup/markup_tools.hpp"

class QLineEdit;

namespace skiff::capture {

class MarkupCanvas : public QWidget {
    Q_OBJECT

public:
    // `scale` is widget pixels per picture pixel.
    MarkupCanvas(const QImage& picture, double scale, QWidget* parent = nullptr);

    void setTool(Tool tool);
    void setColour(const QColor& colour);
    // Shows the picture with these edits drawn and its latest crop framed.
    void showEdits(std::span<const Edit> edits);

    bool editingText() const { return textEntry_ != nullptr; }
    // The typed text becomes a mark (none when empty); the line closes.
    void commitText();
    void cancelText();

Q_SIGNALS:
    void edited(const skiff::capture::Edit& edit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint toPicture(QPointF point) const;
    QRectF toWidget(const QRect& area) const;
    MarkStyle style() const;
    void startText(QPoint at);
    void paintDrag(QPainter& painter) const;

    const QImage picture_;
    const double scale_;
    QImage shown_;
    QRect crop_;
    Tool tool_ = Tool::Rectangle;
    QColor colour_;
    std::optional<QPoint> dragFrom_;
    QPoint dragTo_;
    QLineEdit* textEntry_ = nullptr;
    QPoint textAt_;
};

}  // namespace skiff::capture
