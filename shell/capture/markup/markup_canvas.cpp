/*
 * Shows the picture with its edits at a fixed scale and turns mouse drags and typed text into new
 * edits. It does not store them: each one leaves through the edited signal, and the owner is to
 * call showEdits with the whole list for it to appear. A drag lives in dragFrom_ and dragTo_ from
 * press to release, in picture pixels, so the recorded edits do not depend on the scale.
 */
#include "capture/markup/markup_canvas.hpp"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "capture/markup/mark_history.hpp"
#include "capture/markup/mark_render.hpp"

namespace skiff::capture {

MarkupCanvas::MarkupCanvas(const QImage& picture, double scale, QWidget* parent)
    : QWidget(parent), picture_(picture), scale_(scale), shown_(picture), colour_(Qt::red) {
    setFixedSize(std::max(1, static_cast<int>(std::lround(picture.width() * scale))),
                 std::max(1, static_cast<int>(std::lround(picture.height() * scale))));
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MarkupCanvas::setTool(Tool tool) {
    // Text still being typed is recorded before the tool changes, not lost.
    if (editingText()) commitText();
    tool_ = tool;
}

void MarkupCanvas::setColour(const QColor& colour) { colour_ = colour; }

void MarkupCanvas::showEdits(std::span<const Edit> edits) {
    // Draws again from the untouched picture, not on top of shown_, so an edit missing from the
    // list disappears.
    shown_ = withMarks(picture_, edits);
    crop_ = latestCrop(edits) & picture_.rect();
    update();
}

MarkStyle MarkupCanvas::style() const { return styleFor(picture_, colour_); }

QPoint MarkupCanvas::toPicture(QPointF point) const {
    // At scale 0.5 a widget x of 101 is picture column 202. The clamp holds a drag that leaves the
    // widget at the picture's edge.
    const int x = static_cast<int>(std::floor(point.x() / scale_));
    const int y = static_cast<int>(std::floor(point.y() / scale_));
    return {std::clamp(x, 0, picture_.width() - 1), std::clamp(y, 0, picture_.height() - 1)};
}

QRectF MarkupCanvas::toWidget(const QRect& area) const {
    return {area.x() * scale_, area.y() * scale_, area.width() * scale_, area.height() * scale_};
}

void MarkupCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Smoothing is for shrinking only; an enlarged picture keeps its pixels sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale_ < 1);
    painter.drawImage(QRectF(rect()), shown_);
    if (!crop_.isEmpty()) {
        // What the crop leaves out is dimmed, not hidden: marks can still go there.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        // The path fills by the odd-even rule, so the crop, lying inside the outer rectangle, is
        // left out of the dimming.
        outside.addRect(toWidget(crop_));
        painter.fillPath(outside, QColor(0, 0, 0, 140));
    }
    if (dragFrom_) paintDrag(painter);
}

void MarkupCanvas::paintDrag(QPainter& painter) const {
    // The release handler builds its edit by the same call, so the preview shows what will be
    // recorded.
    const std::optional<Edit> edit = editFromDrag(tool_, *dragFrom_, dragTo_, style());
    if (!edit) return;
    if (std::holds_alternative<PixelateMark>(*edit) || std::holds_alternative<CropEdit>(*edit)) {
        const QRect area = areaBetween(*dragFrom_, dragTo_);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
        painter.drawRect(toWidget(area));
        // Black dashes over a solid white line stay visible on both light and dark pictures.
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(toWidget(area));
        return;
    }
    painter.save();
    // paintMark works in picture pixels; scaling the painter brings the mark to widget size,
    // stroke included.
    painter.scale(scale_, scale_);
    paintMark(painter, *edit);
    painter.restore();
}

void MarkupCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (editingText()) commitText();
    const QPoint at = toPicture(event->position());
    if (tool_ == Tool::Text) return startText(at);
    dragFrom_ = at;
    dragTo_ = at;
}

void MarkupCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return;
    dragTo_ = toPicture(event->position());
    update();
}

void MarkupCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragFrom_) return;
    dragTo_ = toPicture(event->position());
    const std::optional<Edit> edit = editFromDrag(tool_, *dragFrom_, dragTo_, style());
    // The drag is over before the signal goes out, so a repaint caused by the receiver does not
    // draw the preview over the finished mark.
    dragFrom_.reset();
    update();
    if (edit) Q_EMIT edited(*edit);
}

void MarkupCanvas::startText(QPoint at) {
    textAt_ = at;
    textEntry_ = new QLineEdit(this);
    textEntry_->setObjectName(QStringLiteral("markupTextEntry"));
    QFont font = textEntry_->font();
    // The letters are typed at about the size they will have in the shown picture, but not under 8
    // pixels, so they stay readable when it is much reduced.
    font.setPixelSize(std::max(8, static_cast<int>(std::lround(style().fontPixels * scale_))));
    font.setBold(true);
    textEntry_->setFont(font);
    QPalette palette = textEntry_->palette();
    palette.setColor(QPalette::Text, colour_);
    textEntry_->setPalette(palette);
    const QPointF topLeft = toWidget(QRect(at, QSize(1, 1))).topLeft();
    textEntry_->move(topLeft.toPoint());
    textEntry_->resize(std::max(160, width() - textEntry_->x()), textEntry_->sizeHint().height());
    textEntry_->show();
    textEntry_->setFocus();
}

void MarkupCanvas::commitText() {
    if (!textEntry_) return;
    const QString text = textEntry_->text();
    // The text is read first, since this drops the entry. With the entry gone before the signal, a
    // nested commit finds nothing and cannot record the text twice.
    cancelText();
    if (!text.trimmed().isEmpty()) Q_EMIT edited(TextMark{textAt_, text, style()});
}

void MarkupCanvas::cancelText() {
    if (!textEntry_) return;
    textEntry_->hide();
    textEntry_->deleteLater();
    textEntry_ = nullptr;
    setFocus();
}

}  // namespace skiff::capture
