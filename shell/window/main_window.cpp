/*
 * Translates native close and drag events into a close decision and messages on the bridge. A drag
 * is classified once, on entry, by whether its data yields local paths. draggingFiles_ carries
 * that result to the move, leave and drop handlers, which either handle the event here or hand it
 * to the web view, so both sides see a consistent sequence.
 */
#include "window/main_window.hpp"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QMimeData>

#include "bridge/bridge.hpp"
#include "extensions/local_paths.hpp"

namespace skiff::shell {
namespace {

QStringList localPaths(const QMimeData* mime) { return mime ? localWirePaths(*mime) : QStringList(); }

}  // namespace

MainWindow::MainWindow(Bridge& bridge, QWebEnginePage* page) : bridge_(bridge) {
    setPage(page);
    setAcceptDrops(true);
}

void MainWindow::publishPaths(const char* event, const QStringList& paths) {
    commands::Json list = commands::Json::array();
    for (const QString& path : paths) list.push_back(path.toStdString());
    bridge_.publish(event, commands::Json{{"paths", std::move(list)}});
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Without a check installed the window closes at once.
    if (closeCheck_ && !closeCheck_()) {
        event->ignore();
        return;
    }
    QWebEngineView::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QStringList paths = localPaths(event->mimeData());
    // Assigned before the early return, so each new drag overwrites whatever an earlier one left
    // behind.
    draggingFiles_ = !paths.isEmpty();
    if (!draggingFiles_) return QWebEngineView::dragEnterEvent(event);
    event->acceptProposedAction();
    publishPaths("drag-enter", paths);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!draggingFiles_) return QWebEngineView::dragMoveEvent(event);
    // Accepted without publishing: moves arrive continuously, and the paths already went out on
    // entry.
    event->acceptProposedAction();
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent* event) {
    if (!draggingFiles_) return QWebEngineView::dragLeaveEvent(event);
    draggingFiles_ = false;
    event->accept();
    bridge_.publish("drag-leave", commands::Json::object());
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!draggingFiles_) return QWebEngineView::dropEvent(event);
    draggingFiles_ = false;
    event->acceptProposedAction();
    // The paths are read again from the drop's own data, since none are stored between events.
    publishPaths("drag-drop", localPaths(event->mimeData()));
}

}  // namespace skiff::shell
