/*
 * Turns mouse and key input on a set of frozen screen pictures into one chosen rectangle. show()
 * opens one borderless view per screen; the views hold no selection of their own, but pass input
 * on in desktop coordinates and read the selection, pointer and drag state back when they paint.
 * Each change to that shared state ends in repaint(), which updates every view, so a drag can
 * cross screens. Enter, a double-click, Escape or the right button leads to finish(), which
 * answers at most once, with accepted or cancelled.
 */
#include "capture/capture_overlay.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "capture/top_windows.hpp"

namespace skiff::capture {
namespace {

// A press that moves less than this is a click, not a drag.
constexpr int kClickSlack = 3;
const QColor kDim(0, 0, 0, 110);
const QColor kEdge(64, 160, 255);

// One screen's part of the overlay: its frozen picture, dimmed outside the selection.
class ScreenView final : public QWidget {
public:
    // The view keeps references, not copies: the overlay and its list of screens must outlive it
    // and the list must not change while views exist.
    ScreenView(CaptureOverlay& overlay, const FrozenScreen& screen)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint | Qt::Tool),
          overlay_(overlay),
          screen_(screen) {
        // The overlay deletes its views itself, so a close must not delete one and leave a
        // dangling pointer in its list.
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Without tracking, moves would arrive only while a button is held, and the crosshair
        // would stand still before the drag.
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
        setWindowTitle(QStringLiteral("Skiff capture"));
        setGeometry(screen.geometry);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), screen_.picture);
        const QPoint origin = screen_.geometry.topLeft();
        // From desktop to view coordinates: on a screen whose left edge is at 1920, a selection
        // starting at x 2000 is painted at 80.
        const QRect selection = overlay_.selection().translated(-origin);
        QPainterPath dimmed;
        dimmed.addRect(rect());
        if (!selection.isEmpty()) {
            QPainterPath hole;
            hole.addRect(selection);
            dimmed = dimmed.subtracted(hole);
        }
        painter.fillPath(dimmed, kDim);
        const QPoint pointer = overlay_.pointer() - origin;
        // The crosshair helps to place a corner, so it goes away once a selection stands and no
        // drag is running.
        if (selection.isEmpty() || overlay_.dragging()) {
            painter.setPen(QPen(kEdge, 1, Qt::DashLine));
            painter.drawLine(0, pointer.y(), width(), pointer.y());
            painter.drawLine(pointer.x(), 0, pointer.x(), height());
        }
        if (selection.isEmpty()) return;
        painter.setPen(QPen(kEdge, 1));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size; taking one
        // off keeps the edge on the selection's own last row and column.
        painter.drawRect(selection.adjusted(0, 0, -1, -1));
        const QSize size = overlay_.realSize();
        const QString label = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
        const QRect box = painter.fontMetrics().boundingRect(label).adjusted(-6, -3, 6, 3);
        QPoint at = selection.topLeft() - QPoint(0, box.height() + 4);
        // With no room above, the label moves inside. For a box 20 high and a selection whose top
        // is at 10, the first try gives 10 - 24 = -14, so the label goes to 14 instead.
        if (at.y() < 0) at = selection.topLeft() + QPoint(4, 4);
        const QRect place(at, box.size());
        painter.fillRect(place, QColor(0, 0, 0, 180));
        painter.setPen(Qt::white);
        painter.drawText(place, Qt::AlignCenter, label);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) overlay_.press(event->globalPosition().toPoint());
        else if (event->button() == Qt::RightButton) overlay_.key(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }
    // Global positions keep a drag meaningful when the pointer leaves the view it began in.
    void mouseMoveEvent(QMouseEvent* event) override { overlay_.move(event->globalPosition().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) overlay_.release(event->globalPosition().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) overlay_.doubleClick(event->globalPosition().toPoint());
    }
    void keyPressEvent(QKeyEvent* event) override { overlay_.key(*event); }

private:
    CaptureOverlay& overlay_;
    const FrozenScreen& screen_;
};

}  // namespace

CaptureOverlay::CaptureOverlay(QList<FrozenScreen> screens, QList<QRect> windows, QObject* parent)
    : QObject(parent), screens_(std::move(screens)), windows_(std::move(windows)), pointer_(QCursor::pos()) {}

// The views have no parent, so nothing else deletes them. They go here, before the screens they
// refer to are destroyed as members.
CaptureOverlay::~CaptureOverlay() { qDeleteAll(views_); }

void CaptureOverlay::show() {
    for (const FrozenScreen& screen : screens_) views_.append(new ScreenView(*this, screen));
    for (QWidget* view : views_) view->show();
    // The keyboard is taken once the windows are on screen: nothing else gets keys meanwhile.
    QTimer::singleShot(50, this, [this] {
        // The capture may have been finished within the delay; grabbing then would take the
        // keyboard for a hidden window.
        if (done_ || views_.isEmpty()) return;
        views_.front()->activateWindow();
        views_.front()->grabKeyboard();
    });
}

QSize CaptureOverlay::realSize() const { return cutSize(screens_, selection_); }

void CaptureOverlay::press(const QPoint& at) {
    pressedAt_ = at;
    pointer_ = at;
    dragging_ = true;
    repaint();
}

void CaptureOverlay::move(const QPoint& at) {
    pointer_ = at;
    // The distance is horizontal plus vertical: (2, 0) gives 2 and is still a click, (2, 1) gives
    // 3 and is a drag. Taking the smaller coordinates as the corner lets a drag go in any
    // direction.
    if (dragging_ && (at - pressedAt_).manhattanLength() >= kClickSlack)
        selection_ = QRect(QPoint(std::min(at.x(), pressedAt_.x()), std::min(at.y(), pressedAt_.y())),
                           QSize(std::abs(at.x() - pressedAt_.x()), std::abs(at.y() - pressedAt_.y())));
    repaint();
}

void CaptureOverlay::release(const QPoint& at) {
    if (!dragging_) return;
    // The release position counts as the last move, so the rectangle ends where the button was let
    // go. A return to within the slack of the start is then treated as a click below.
    move(at);
    dragging_ = false;
    if ((at - pressedAt_).manhattanLength() < kClickSlack) {
        // A click: the window under it, else the screen it is on.
        QRect picked = windowAt(windows_, at);
        if (picked.isEmpty())
            for (const FrozenScreen& screen : screens_)
                if (screen.geometry.contains(at)) picked = screen.geometry;
        // A window may reach past the screens; only the part on the desktop is kept.
        selection_ = picked.intersected(desktopArea(screens_));
    }
    repaint();
}

void CaptureOverlay::doubleClick(const QPoint& at) {
    // The second release of a double-click still follows; with no drag running, release() ignores
    // it and leaves the selection alone.
    dragging_ = false;
    if (selection_.contains(at)) finish(true);
}

void CaptureOverlay::key(const QKeyEvent& event) {
    const int key = event.key();
    if (key == Qt::Key_Escape) return finish(false);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!selection_.isEmpty()) finish(true);
        return;
    }
    if (selection_.isEmpty()) return;
    QPoint step;
    if (key == Qt::Key_Left) step = {-1, 0};
    else if (key == Qt::Key_Right) step = {1, 0};
    else if (key == Qt::Key_Up) step = {0, -1};
    else if (key == Qt::Key_Down) step = {0, 1};
    else return;
    // With Shift the top left corner stays and the right or bottom edge moves by one, never below
    // a size of 1 by 1.
    if (event.modifiers() & Qt::ShiftModifier) {
        const QSize size = selection_.size() + QSize(step.x(), step.y());
        if (size.width() >= 1 && size.height() >= 1) selection_.setSize(size);
    } else {
        selection_.translate(step);
    }
    selection_ = selection_.intersected(desktopArea(screens_));
    repaint();
}

void CaptureOverlay::finish(bool accept) {
    // The flag is set on the first call and stays set, so a further key or click cannot send a
    // second answer.
    if (std::exchange(done_, true)) return;
    // An accepted selection is cut from the frozen pictures, so the views' dimming and lines are
    // not in it.
    const QImage picture = accept ? cutOut(screens_, selection_) : QImage();
    for (QWidget* view : views_) {
        view->releaseKeyboard();
        view->hide();
    }
    if (accept) Q_EMIT accepted(picture);
    else Q_EMIT cancelled();
}

void CaptureOverlay::repaint() {
    for (QWidget* view : views_) view->update();
}

}  // namespace skiff::capture
