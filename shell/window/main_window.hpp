// The program's only window: a web view on the embedded pages. Files dragged
// from the system onto it are reported to the pages as drag-enter, drag-leave
// and drag-drop events with their absolute paths; other drags (text dragged
// inside a page) stay the web view's own.
#pragma once

#include <QStringList>
#include <QWebEngineView>

#include <functional>

namespace skiff::shell {

class Bridge;

class MainWindow : public QWebEngineView {
    Q_OBJECT

public:
    MainWindow(Bridge& bridge, QWebEnginePage* page);

    // Asked on every close request; the window stays when it answers false.
    void setCloseCheck(std::function<bool()> check) { closeCheck_ = std::move(check); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void publishPaths(const char* event, const QStringList& paths);

    Bridge& bridge_;
    bool draggingFiles_ = false;
    std::function<bool()> closeCheck_;
};

}  // namespace skiff::shell
