// The region picker over every screen: each screen shown frozen and dimmed,
// a crosshair at the pointer; a drag draws the rectangle (its size in real
// pixels beside it), a click takes the window under the pointer (or the
// screen, where no window is), arrow keys nudge it, Shift+arrows resize it,
// Enter or a double-click inside accepts, Escape cancels.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>

#include "capture/frozen_screens.hpp"

class QKeyEvent;
class QWidget;

namespace skiff::capture {

class CaptureOverlay : public QObject {
    Q_OBJECT

public:
    CaptureOverlay(QList<FrozenScreen> screens, QList<QRect> windows, QObject* parent = nullptr);
    ~CaptureOverlay() override;

    void show();

    // Called by the screens' views, in device-independent desktop coordinates.
    void press(const QPoint& at);
    void move(const QPoint& at);
    void release(const QPoint& at);
    void doubleClick(const QPoint& at);
    void key(const QKeyEvent& event);

    QRect selection() const { return selection_; }
    QPoint pointer() const { return pointer_; }
    bool dragging() const { return dragging_; }
    // The selection's size as the picture will have it.
    QSize realSize() const;

Q_SIGNALS:
    void accepted(const QImage& picture);
    void cancelled();

private:
    void finish(bool accept);
    void repaint();

    QList<FrozenScreen> screens_;
    QList<QRect> windows_;
    QList<QWidget*> views_;
    QRect selection_;
    QPoint pressedAt_;
    QPoint pointer_;
    bool dragging_ = false;
    bool done_ = false;
};

}  // namespace skiff::capture
