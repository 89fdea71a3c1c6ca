/*
 * Runs one mark-up session, from the tool bar's actions to a single answer through done_. The
 * canvas turns the mouse into edits and emits them; the window adds them to history_ and hands the
 * whole list back to be drawn, and undo takes the same way back. Sending, dropping and closing all
 * end in finish, which empties done_ before calling it, so closeEvent and the destructor can tell
 * whether an answer is still owed. While a text is being typed, send, drop and undo act on that
 * text instead of on the session.
 */
#include "capture/markup/markup_window.hpp"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "capture/markup/mark_render.hpp"
#include "capture/markup/markup_canvas.hpp"

namespace skiff::capture {
namespace {

// Room left around the picture for the tool bar and the window's frame.
constexpr int kChrome = 96;

QScreen* screenUnderCursor() {
    // screenAt gives null when the point lies on no screen, such as in a gap between monitors.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

MarkupWindow::MarkupWindow(const QImage& picture, const MarkupTexts& texts,
                           std::function<void(std::optional<QImage>)> done)
    : QWidget(nullptr, Qt::Window),
      picture_(picture),
      texts_(texts),
      done_(std::move(done)),
      canvas_(new MarkupCanvas(picture, scaleFor(picture))),
      colour_(Qt::red) {
    // Nobody holds a pointer to free the window, so closing it must delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("markupWindow"));
    setWindowTitle(texts_.title);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // An action group is exclusive by default: checking one tool unchecks the one before.
    auto* tools = new QActionGroup(this);
    const auto tool = [&](Tool kind, const char* name, const QString& label, const QString& tip, QKeySequence key) {
        QAction* action = addButton(bar, name, label, tip);
        action->setCheckable(true);
        // setChecked does not emit triggered, so the canvas is not told of this first choice; it
        // must match the tool the canvas starts with, also Rectangle.
        action->setChecked(kind == Tool::Rectangle);
        action->setShortcut(key);
        tools->addAction(action);
        connect(action, &QAction::triggered, this, [this, kind] { canvas_->setTool(kind); });
    };
    tool(Tool::Rectangle, "rectangle", texts_.rectangle, texts_.rectangleTip, QKeySequence(Qt::Key_R));
    tool(Tool::Arrow, "arrow", texts_.arrow, texts_.arrowTip, QKeySequence(Qt::Key_A));
    tool(Tool::Text, "text", texts_.text, texts_.textTip, QKeySequence(Qt::Key_T));
    tool(Tool::Pixelate, "pixelate", texts_.pixelate, texts_.pixelateTip, QKeySequence(Qt::Key_P));
    tool(Tool::Crop, "crop", texts_.crop, texts_.cropTip, QKeySequence(Qt::Key_C));
    bar->addSeparator();
    colourAction_ = addButton(bar, "colour", texts_.colour, texts_.colourTip);
    connect(colourAction_, &QAction::triggered, this, &MarkupWindow::chooseColour);
    // Needs colourAction_, so it has to come after the button is made.
    showColour();
    QAction* undoAction = addButton(bar, "undo", texts_.undo, texts_.undoTip);
    undoAction->setShortcut(QKeySequence::Undo);
    connect(undoAction, &QAction::triggered, this, &MarkupWindow::undo);
    // An empty widget that takes the spare width, pushing cancel and send to the far end of the
    // bar.
    auto* spring = new QWidget(bar);
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spring);
    QAction* cancelAction = addButton(bar, "cancel", texts_.cancel, texts_.cancelTip);
    cancelAction->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancelAction, &QAction::triggered, this, &MarkupWindow::drop);
    QAction* sendAction = addButton(bar, "send", texts_.send, texts_.sendTip);
    // Qt has two keys here: Return on the main keyboard and Enter on the number pad.
    sendAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(sendAction, &QAction::triggered, this, &MarkupWindow::send);

    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("markupScroller"));
    scroller->setAlignment(Qt::AlignCenter);
    // The scroll area becomes the canvas's parent and deletes it; until this line the canvas has
    // no owner.
    scroller->setWidget(canvas_);
    canvas_->setObjectName(QStringLiteral("markupCanvas"));
    canvas_->setAccessibleName(texts_.title);
    // The canvas keeps no list of its own edits, so a new mark stays in view only because the full
    // history goes back to it here.
    connect(canvas_, &MarkupCanvas::edited, this, [this](const Edit& edit) {
        history_.add(edit);
        canvas_->showEdits(history_.edits());
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroller, 1);

    const QSize room = screenUnderCursor()->availableGeometry().size();
    const QSize wanted = canvas_->size() + QSize(4, bar->sizeHint().height() + 4);
    // The bar can be wider than a small picture: a canvas of 200 with a bar of 500 opens 500 wide.
    // The screen's free area is the upper limit, and the scroll area takes care of what does not
    // fit.
    resize(std::clamp(std::max(wanted.width(), bar->sizeHint().width()), 320, room.width()),
           std::clamp(wanted.height(), 160, room.height()));
    // Without this the focus could rest on another widget in the window when it opens.
    canvas_->setFocus();
}

MarkupWindow::~MarkupWindow() {
    // Destroyed without a close (the program quitting): the caller still hears.
    if (done_) std::exchange(done_, {})(std::nullopt);
}

// Takes the smallest of three scales, so the picture is never enlarged. On a 1920 by 1080 free
// area at pixel ratio 1 the room is 1872 by 984; a picture of 3840 by 2160 gets min(1, 0.4875,
// 0.4556), about 0.456. The picture must not be empty, as both sides are divisors.
double MarkupWindow::scaleFor(const QImage& picture) {
    const QScreen* screen = screenUnderCursor();
    const QSize room = screen->availableGeometry().size() - QSize(kChrome / 2, kChrome);
    // At a pixel ratio of 2 this is 0.5, which puts one picture pixel on one screen pixel.
    double scale = 1.0 / std::max(1.0, screen->devicePixelRatio());
    // The floor of 64 keeps the scale above zero when the screen leaves hardly any room.
    scale = std::min(scale, static_cast<double>(std::max(room.width(), 64)) / picture.width());
    scale = std::min(scale, static_cast<double>(std::max(room.height(), 64)) / picture.height());
    return scale;
}

QAction* MarkupWindow::addButton(QToolBar* bar, const char* name, const QString& label, const QString& tip) {
    QAction* action = bar->addAction(label);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(tip);
    // The tool bar makes the button itself; the name and the accessible texts are set on it too,
    // since screen readers meet the button, not the action.
    QWidget* button = bar->widgetForAction(action);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(label);
    button->setAccessibleDescription(tip);
    return action;
}

void MarkupWindow::closeEvent(QCloseEvent* event) {
    // Still set when the user closes the window directly; after send or drop it is already empty
    // and the close just goes through.
    if (done_) finish(std::nullopt);
    event->accept();
}

void MarkupWindow::send() {
    // Enter while typing a text ends the text; the next Enter sends.
    if (canvas_->editingText()) return canvas_->commitText();
    // Drawn from the untouched picture_ and the history, so the zoom on screen does not lower the
    // result's resolution.
    finish(flattened(picture_, history_.edits()));
}

void MarkupWindow::drop() {
    // The first Escape drops the text being typed, the next one drops the picture.
    if (canvas_->editingText()) return canvas_->cancelText();
    finish(std::nullopt);
}

void MarkupWindow::undo() {
    // A text being typed is not in the history yet, so undo removes it and leaves the earlier
    // marks alone.
    if (canvas_->editingText()) return canvas_->cancelText();
    if (history_.undo()) canvas_->showEdits(history_.edits());
}

void MarkupWindow::chooseColour() {
    const QColor chosen = QColorDialog::getColor(colour_, this, texts_.colour);
    // A cancelled colour dialog returns an invalid colour; the present one stays.
    if (!chosen.isValid()) return;
    colour_ = chosen;
    canvas_->setColour(chosen);
    showColour();
}

void MarkupWindow::showColour() {
    QPixmap swatch(16, 16);
    swatch.fill(colour_);
    colourAction_->setIcon(QIcon(swatch));
}

// The order matters. done_ is emptied first, so that nothing the callback sets off can answer a
// second time. The window is hidden next, so it is out of sight while the callback works, which
// may take a while. Closing comes last because it schedules the window's deletion.
void MarkupWindow::finish(std::optional<QImage> result) {
    auto done = std::exchange(done_, {});
    hide();
    if (done) done(std::move(result));
    close();
}

}  // namespace skiff::capture
