// The program's only window: a web view on the embedded pages. Files dragged
// from the system onto it are reported to the pages as drag-enter, drag-leave
// and drag-drop events with their absolute paths; other drags (text dragged
// inside a page) stay the web view's own.
#pragma once

#include <QStringList>
#include <QWebEngineView>

namespace skiff::shell {

class Bridge;

class MainWindow : public QWebEngineView {
    Q_OBJECT

public:
    MainWindow(Bridge& bridge, QWebEnginePage* page);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void publishPaths(const char* event, const QStringList& paths);

    Bridge& bridge_;
    bool draggingFiles_ = false;
};

}  // namespace skiff::shell
