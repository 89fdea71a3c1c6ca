// Skiff's entry point: builds the application context on a start-up thread,
// opens the one window on the start page and runs until it is closed.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QStandardPaths>
#include <QThread>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <variant>

#include "bridge/bridge.hpp"
#include "desktop/desktop.hpp"
#include "cli/cli.hpp"
#include "cli/command_line.hpp"
#include "extensions/clipboard.hpp"
#include "extensions/config_files.hpp"
#include "extensions/dialogs.hpp"
#include "extensions/images.hpp"
#include "extensions/thumbnails/thumbnails.hpp"
#include "extensions/work_folder.hpp"
#include "instance/single_instance.hpp"
#include "runtime/runtime.hpp"
#include "server/server_channel.hpp"
#include "store/store.hpp"
#include "store/upload_journal.hpp"
#include "window/app_context.hpp"
#include "window/close_guard.hpp"
#include "window/main_window.hpp"
#include "window/page_scheme.hpp"
#include "window/scene_graph.hpp"
#include "window/web_page.hpp"
#include "watch/folder_watch.hpp"

using namespace skiff;

namespace {

constexpr int kFatalStatus = 101;
constexpr qsizetype kStartupStackBytes = 8 * 1024 * 1024;

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "skiff: %s\n", qUtf8Printable(message));
    std::fflush(stderr);
    std::_Exit(kFatalStatus);
}

std::expected<shell::AppContext, QString> assembleOnStartupThread() {
    std::optional<std::expected<shell::AppContext, QString>> result;
    QThread* thread = QThread::create([&result] {
#ifdef Q_OS_LINUX
        pthread_setname_np(pthread_self(), "skiff-startup");  // Qt does not name the system thread
#endif
        result = shell::assembleAppContext();
    });
    thread->setStackSize(kStartupStackBytes);
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) fail(QStringLiteral("unable to create thread with 8MiB stack"));
    thread->wait();
    delete thread;
    if (!result) return std::unexpected(QStringLiteral("the start-up thread ended without a result"));
    return std::move(*result);
}

QWebEngineScript channelScript(const QByteArray& source) {
    QWebEngineScript script;
    script.setName(QStringLiteral("skiff-web-channel"));
    script.setSourceCode(QString::fromUtf8(source));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// The files this start was given to open, as absolute paths.
QStringList openedFiles(const QStringList& arguments) {
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
    QStringList files;
    for (const std::string& file : cli::filesToOpen(args))
        files.append(QDir::cleanPath(QFileInfo(QString::fromStdString(file)).absoluteFilePath()));
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    shell::registerPageScheme();
    QApplication::setApplicationName(QStringLiteral("Skiff"));
    QApplication::setApplicationVersion(QStringLiteral(SKIFF_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("skiff.dev"));
    QApplication::setDesktopFileName(QStringLiteral("dev.skiff.Skiff"));
    if (const std::optional<int> status = cli::runCommandLine(argc, argv)) return *status;
    QApplication app(argc, argv);

    // One Skiff per user and data folder: a later start shows the running
    // Skiff's window, or hands it the files it was given, and ends.
    const QStringList opened = openedFiles(QApplication::arguments());
    const instance::HandOver handOver = opened.isEmpty()
        ? instance::HandOver{}
        : instance::HandOver{.action = instance::HandOver::Action::Upload, .paths = opened};
    auto place = instance::runOrHandOver(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), handOver);
    if (const auto* delivery = std::get_if<instance::Delivery>(&place)) {
        const std::string problem = cli::handOverProblem(*delivery);
        if (problem.empty()) return 0;
        std::fprintf(stderr, "%s\n", problem.c_str());
        QMessageBox::warning(nullptr, QStringLiteral("Skiff"), QString::fromStdString(problem));
        return 1;
    }
    auto running = std::get<std::unique_ptr<instance::RunningInstance>>(std::move(place));
    shell::chooseSceneGraph();

    auto context = assembleOnStartupThread();
    if (!context) fail(QStringLiteral("the application context failed during creation: ") + context.error());

    // The engine and the bridge live until the process ends: workers may still
    // be sending to them when the window closes (the close guard waits for
    // cancelled uploads a few seconds at most).
    auto* runtime = new runtime::Runtime(runtime::ThreadPriority::Background);
    auto* bridge = new shell::Bridge();
    // The local database opens on its own thread; the page's first calls wait for it there.
    auto* store = new store::Store({QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)});
    bridge->setRegistry(new commands::Registry(*runtime, *bridge, *new store::StoreJournal(*store)));

    // Pages keep nothing on disk: what the program stores lives in its own database.
    auto* profile = new QWebEngineProfile(&app);
    profile->installUrlSchemeHandler(shell::kPageScheme, new shell::PageSchemeHandler(context->pages, profile));

    auto* page = new shell::WebPage(profile);
    page->scripts().insert(channelScript(context->channelScript));
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("skiff"), bridge);
    channel->registerObject(QStringLiteral("store"), store);
    // Shell extensions in their order: dialogs, the link opener (wired into
    // the page itself), clipboard, pictures prepared for upload.
    auto* dialogs = new shell::Dialogs(channel);
    channel->registerObject(QStringLiteral("dialog"), dialogs);
    channel->registerObject(QStringLiteral("clipboard"), new shell::Clipboard(nullptr, channel));
    channel->registerObject(QStringLiteral("configFiles"), new shell::ConfigFiles(channel));
    // Prepared pictures in a folder of this process's own: nothing another Skiff may be uploading is removed.
    auto* workFolder = new shell::WorkFolder(shell::Images::defaultFolder());
    auto* images = new shell::Images(workFolder->path(), channel);
    channel->registerObject(QStringLiteral("images"), images);
    // Thumbnails of bucket objects for the Browse screen, decoded on the same workers.
    auto* thumbnailDownloads = new shell::WorkFolder(shell::Thumbnails::defaultDownloads());
    channel->registerObject(QStringLiteral("thumbnails"),
                            new shell::Thumbnails(shell::Thumbnails::defaultFolder(), thumbnailDownloads->path(),
                                                  shell::Thumbnails::kDefaultCapBytes, images->workers(), channel));
    // The local upload server for editors, off until Settings turn it on; form uploads kept in the work
    // folder, its token written to the data folder for the user's scripts.
    channel->registerObject(QStringLiteral("uploadServer"),
                            new server::ServerChannel(*bridge, workFolder->path(),
                                                      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), channel));
    page->setWebChannel(channel);

    auto* window = new shell::MainWindow(*bridge, page);
    dialogs->setWindow(window);
    // The tray, the global shortcut and notifications, configured by the pages.
    auto* desktop = new shell::Desktop(*bridge, *window, channel);
    channel->registerObject(QStringLiteral("desktop"), desktop);
    // Watched folders: their new files handed to the pages for upload.
    channel->registerObject(QStringLiteral("watch"), new shell::FolderWatch(*bridge, *store, channel));
    QIcon icon;
    for (const QImage& image : context->icons) icon.addPixmap(QPixmap::fromImage(image));
    QApplication::setWindowIcon(icon);
    window->setWindowTitle(QStringLiteral("Skiff"));
    window->resize(800, 600);
    // Closing while uploads run asks first; quitting cancels them. With the
    // tray on, closing only hides the window (nothing stops), and Quit in the
    // tray menu is the close that asks. Quitting is always explicit: a hidden
    // window or a closed tray menu must not end the program.
    auto* closeGuard = new shell::CloseGuard(*bridge, [store] { return store->locale(); }, *window, &app);
    QApplication::setQuitOnLastWindowClosed(false);
    const auto closeOrAsk = [closeGuard, &app] {
        if (!closeGuard->allowClose()) return false;
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        return true;
    };
    window->setCloseCheck([desktop, closeOrAsk] { return !desktop->closeToTray() && closeOrAsk(); });
    // The question, if there is one, is asked on the window, shown before it.
    closeGuard->setBeforeAsking([desktop] { desktop->showWindow(); });
    QObject::connect(desktop, &shell::Desktop::quitRequested, &app, [desktop, closeOrAsk] {
        // A question already open is brought forward with its window.
        if (!closeOrAsk()) desktop->showWindow();
    });
    if (instance::InstanceServer* server = running->server()) {
        QObject::connect(server, &instance::InstanceServer::handedOver, desktop, [desktop](const instance::HandOver& work) {
            if (work.action == instance::HandOver::Action::Show) desktop->showWindow();
            else if (work.action == instance::HandOver::Action::Capture) desktop->startCapture(capture::CaptureMode::Region);
            else desktop->uploadPaths(work.paths);
        });
    }
    // Files opened with Skiff go up as soon as the pages are there.
    if (!opened.isEmpty()) desktop->uploadPaths(opened);
    window->load(context->startPage);
    window->show();

    const int status = app.exec();
    running->stopListening();
    // Tear down the web view in order, then leave without waiting for the
    // engine any longer.
    delete window;
    delete page;
    delete profile;
    // Writes the page asked for before the window closed still reach the disk,
    // and so does every final report sent while the close was under way,
    // where the page did not write it itself.
    store->keepHistory(bridge->uploads().takeKept());
    store->finish();
    delete workFolder;
    delete thumbnailDownloads;
    running.reset();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
