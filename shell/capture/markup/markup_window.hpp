// The mark-up window: a tool bar (rectangle, arrow, text, pixelate, crop,
// colour, undo, upload, cancel) over the picture, scrolled when it does not
// fit. Enter hands the flattened picture on, Escape or closing hands nothing;
// either way the window then goes away.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "capture/markup/mark_history.hpp"
#include "capture/markup/markup_texts.hpp"
#include "capture/markup/markup_tools.hpp"

class QAction;
class QToolBar;

namespace skiff::capture {

class MarkupCanvas;

class MarkupWindow : public QWidget {
    Q_OBJECT

public:
    MarkupWindow(const QImage& picture, const MarkupTexts& texts, std::function<void(std::optional<QImage>)> done);
    ~MarkupWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // widget pixels per picture pixel: the picture's real pixels, or smaller to fit the screen.
    static double scaleFor(const QImage& picture);
    QAction* addButton(QToolBar* bar, const char* name, const QString& label, const QString& tip);
    void send();
    void drop();
    void undo();
    void chooseColour();
    void showColour();
    void finish(std::optional<QImage> result);

    const QImage picture_;
    const MarkupTexts texts_;
    std::function<void(std::optional<QImage>)> done_;
    MarkHistory history_;
    MarkupCanvas* canvas_;
    QAction* colourAction_ = nullptr;
    QColor colour_;
};

}  // namespace skiff::capture
