// Test tool: a small window that starts a real drag of the given files when the
// pointer is pressed on it, as a file manager would. The end-to-end tests move
// the pointer onto Skiff's window to drop them.
// Usage: skiff-drag-source X Y PATH-OR-FILE-URL...
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* mime = new QMimeData;
        mime->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("drag ended: %s\n", action == Qt::IgnoreAction ? "ignored" : "accepted");
        std::fflush(stdout);
    }

private:
    QList<QUrl> urls_;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    QList<QUrl> urls;
    // A "file://" argument is a URL already, its bytes percent-encoded: how a
    // test names a file whose name is not UTF-8, as a file manager would send it.
    for (int i = 3; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        urls << (arg.startsWith("file://") ? QUrl::fromEncoded(arg, QUrl::StrictMode) : QUrl::fromLocalFile(QString::fromLocal8Bit(arg)));
    }
    DragSource window(urls);
    window.setWindowTitle("drag source");
    window.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 200, 200);
    window.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
