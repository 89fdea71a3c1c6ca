/*
 * Finds new and changed files in the configured folders and publishes a watch-upload event for
 * each once it has held still. Configuring a folder loads its remembered files through the store,
 * and scan skips the folder until loaded has put them in place. From there a file moves from
 * settling to handed, and leaves handed when an uploaded, failed or later operation answers for
 * it. Directory notices, the periodic rescan and several operations all end in the same scan. Jobs
 * posted to the store work on copies and return by a queued call, so they never touch the
 * per-folder state themselves.
 */
#include "watch/folder_watch.hpp"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <utility>

#include "bridge/bridge.hpp"
#include "extensions/call_reply.hpp"
#include "store/database.hpp"
#include "store/store.hpp"
#include "watch/folder_files.hpp"

namespace skiff::shell {
namespace {

// A file is handed over once its size and time stayed the same this long.
constexpr qint64 kSettleMs = 2000;
// Files are checked only on these ticks, so one that holds still goes out roughly 2,000 to 2,500
// ms after it was first seen.
constexpr int kSettleTickMs = 500;
// Changes in place do not always reach the folder's own notice: a look now and then finds them.
constexpr int kRescanMs = 10000;

// Makes "/w", "/w/" and "/w/." one key, the same in folders_, the watcher and the store. Links are
// not resolved, so a folder named through a link keeps that name.
QString folderKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Why the file may not go from a folder that does not follow links; empty when it may.
QString leftOutBecause(const QFileInfo& file, const QString& folder, bool followLinks) {
    if (followLinks) return {};
    // notOwnFile compares real paths while folder keys may run through a link; without resolving
    // the folder here, every file of a folder watched by a link would be left out.
    return notOwnFile(file, QFileInfo(folder).canonicalFilePath());
}

// Links are listed too, whatever followLinks says. Those there when watching begins are thus
// remembered, and turning followLinks on later does not send them unless their size or time has
// changed.
std::vector<store::WatchedFile> present(const QString& folder) {
    std::vector<store::WatchedFile> files;
    for (const QFileInfo& info : filesOf(folder))
        files.push_back({info.absoluteFilePath().toStdString(), info.size(), info.lastModified().toMSecsSinceEpoch()});
    return files;
}

}  // namespace

// Neither timer runs yet: scan starts the settle timer when a file is waiting, and configure
// starts the rescan timer when there is a folder to watch.
FolderWatch::FolderWatch(Bridge& bridge, store::Store& store, QObject* parent)
    : QObject(parent),
      bridge_(bridge),
      store_(store),
      watcher_(new QFileSystemWatcher(this)),
      settleTimer_(new QTimer(this)),
      rescanTimer_(new QTimer(this)) {
    clock_.start();
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) { scan(folderKey(path)); });
    settleTimer_->setInterval(kSettleTickMs);
    connect(settleTimer_, &QTimer::timeout, this, &FolderWatch::settle);
    rescanTimer_->setInterval(kRescanMs);
    connect(rescanTimer_, &QTimer::timeout, this, &FolderWatch::scanAll);
}

void FolderWatch::invoke(int callId, const QString& operation, const QString& argsJson) {
    replyLater(this, callId, run(operation, QJsonDocument::fromJson(argsJson.toUtf8()).object()));
}

// Every operation except configure needs a folder that is being watched, and answers null when it
// succeeds. The remaining ones either reset the folder (begin, pause) or answer for one file
// (later, uploaded, failed).
std::expected<QJsonValue, QString> FolderWatch::run(const QString& operation, const QJsonObject& args) {
    if (operation == QStringLiteral("configure")) return configure(args);
    const QString folder = folderKey(args.value(QStringLiteral("folder")).toString());
    const auto found = folders_.find(folder);
    if (args.value(QStringLiteral("folder")).toString().isEmpty() || found == folders_.end())
        return std::unexpected(QStringLiteral("%1: the folder is not watched").arg(operation));
    Folder& watched = found->second;
    if (operation == QStringLiteral("begin")) {
        // The link setting comes from configure and outlives the reset. What was handed over,
        // failed, settling or remembered goes, along with a pause, and load then records what is
        // in the folder now as its starting point.
        const bool followLinks = watched.followLinks;
        watched = Folder{};
        watched.followLinks = followLinks;
        load(folder, true);
        return QJsonValue(QJsonValue::Null);
    }
    if (operation == QStringLiteral("pause")) {
        watched.paused = args.value(QStringLiteral("paused")).toBool();
        // The look is needed, not just quicker: settle stops its timer when only paused folders
        // have files waiting, and scan is what starts it again.
        if (!watched.paused) scan(folder);
        return QJsonValue(QJsonValue::Null);
    }
    const QString path = args.value(QStringLiteral("path")).toString();
    if (operation == QStringLiteral("later")) {
        // Nothing is recorded about the file, so the scan finds it new again and it has to settle
        // afresh before it is offered once more.
        watched.handed.remove(path);
        scan(folder);
        return QJsonValue(QJsonValue::Null);
    }
    if (operation != QStringLiteral("uploaded") && operation != QStringLiteral("failed"))
        return std::unexpected(QStringLiteral("unknown watch operation: %1").arg(operation));
    // These are the size and time the event carried, not the file's present ones. If the file
    // changed during the upload, the next scan sees a difference and offers it again. A missing
    // size becomes -1, which no file has.
    const Seen seen{static_cast<qint64>(args.value(QStringLiteral("size")).toDouble(-1)),
                    static_cast<qint64>(args.value(QStringLiteral("modified")).toDouble(-1))};
    watched.handed.remove(path);
    if (operation == QStringLiteral("failed")) {
        // Held in memory only: the same content is not offered again while the folder stays
        // loaded, but it is after a restart or once the file changes.
        watched.failed.insert(path, seen);
        return QJsonValue(QJsonValue::Null);
    }
    watched.remembered.insert(path, seen);
    watched.failed.remove(path);
    const store::WatchedFile file{path.toStdString(), seen.size, seen.modified};
    // The map above already stops the file from being offered again in this run; the store carries
    // that over to the next one. A failed write is only logged.
    store_.post([folder = folder.toStdString(), file](store::Database& db) {
        if (auto kept = db.watchedFiles().remember(folder, file); !kept)
            store::warn("a watched folder's upload was not remembered: " + kept.error());
    });
    return QJsonValue(QJsonValue::Null);
}

// The list is the complete set, not an addition: folders absent from it are dropped, known ones
// keep their state, and new ones are loaded. Relative paths are ignored, and a folder named only
// under followLinks is not watched. The answer lists the wanted folders that are not there.
QJsonObject FolderWatch::configure(const QJsonObject& args) {
    QSet<QString> wanted;
    for (const QJsonValue& path : args.value(QStringLiteral("folders")).toArray())
        if (path.isString() && QDir::isAbsolutePath(path.toString())) wanted.insert(folderKey(path.toString()));
    QSet<QString> following;
    for (const QJsonValue& path : args.value(QStringLiteral("followLinks")).toArray())
        if (path.isString()) following.insert(folderKey(path.toString()));
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        // Only the state in memory goes. The store still knows the folder, so if it is configured
        // again, files that arrived in between count as new.
        watcher_->removePath(it->first);
        it = folders_.erase(it);
    }
    QJsonArray missing;
    for (const QString& folder : wanted) {
        // A missing folder is still taken on. The periodic rescan looks there until it appears,
        // and if it was never begun before, all files found in it then count as new.
        if (!QFileInfo(folder).isDir()) missing.append(folder);
        const bool followLinks = following.contains(folder);
        if (const auto found = folders_.find(folder); found != folders_.end()) {
            // A look is needed only when the setting flips: links left out so far may now go, or
            // links still settling must be dropped.
            if (std::exchange(found->second.followLinks, followLinks) != followLinks) scan(folder);
            continue;
        }
        Folder& added = folders_.emplace(folder, Folder{}).first->second;
        added.followLinks = followLinks;
        watcher_->addPath(folder);
        load(folder, false);
    }
    if (folders_.empty()) rescanTimer_->stop();
    else rescanTimer_->start();
    return {{QStringLiteral("missing"), missing}};
}

// Where watching begins (fresh, or never begun in the store), the files present are recorded as
// known and so are not sent. Where it had begun before, the stored list stands, and files that
// arrived while nothing was watching differ from it and are sent.
void FolderWatch::load(const QString& folder, bool fresh) {
    // Taken now, before anything new can arrive; used only where watching begins.
    const std::vector<store::WatchedFile> now = present(folder);
    // The job may run after this object is gone, so it holds a guarded pointer, tested again once
    // the queued call arrives.
    QPointer<FolderWatch> self(this);
    store_.post([self, folder, fresh, now, key = folder.toStdString()](store::Database& db) {
        store::WatchedFiles memory = db.watchedFiles();
        const auto begun = memory.begun(key);
        // If begun could not be read, nothing is written, so an existing memory is not replaced on
        // a guess.
        if (begun && (fresh || !*begun)) {
            if (auto made = memory.begin(key, now); !made)
                store::warn("a watched folder's first files were not remembered: " + made.error());
        }
        auto files = memory.list(key);
        if (!files) store::warn("a watched folder's memory was not read: " + files.error());
        QMetaObject::invokeMethod(
            self, [self, folder, files = files.value_or(std::vector<store::WatchedFile>{})] {
                if (self) self->loaded(folder, files);
            },
            Qt::QueuedConnection);
    });
}

void FolderWatch::loaded(const QString& folder, const std::vector<store::WatchedFile>& files) {
    const auto found = folders_.find(folder);
    // The folder may have been dropped by configure while the store was reading.
    if (found == folders_.end()) return;
    found->second.loaded = true;
    for (const store::WatchedFile& file : files)
        found->second.remembered.insert(QString::fromStdString(file.path), {file.size, file.modified});
    // Makes up for directory notices that came before the memory was there, which scan ignored.
    scan(folder);
}

// Compares the folder's files with what is known and puts the unknown ones into settling; it
// publishes nothing itself. It neither adds to nor removes from folders_, so scanAll can call it
// while walking that map.
void FolderWatch::scan(const QString& folder) {
    const auto found = folders_.find(folder);
    if (found == folders_.end() || !found->second.loaded) return;
    Folder& watched = found->second;
    QSet<QString> there;
    QSet<QString> leftOut;
    for (const QFileInfo& info : filesOf(folder)) {
        const QString path = info.absoluteFilePath();
        if (const QString why = leftOutBecause(info, folder, watched.followLinks); !why.isEmpty()) {
            // Said once while it stays, not at every look.
            if (!watched.leftOut.contains(path))
                std::fprintf(stderr, "skiff: watched folder: %s is left out: %s\n", qUtf8Printable(path), qUtf8Printable(why));
            leftOut.insert(path);
            continue;
        }
        there.insert(path);
        const Seen now{info.size(), info.lastModified().toMSecsSinceEpoch()};
        // A handed file is skipped whatever its state, until an answer comes. Remembered and
        // failed ones are skipped only at the same size and time: a file uploaded at 5 bytes and
        // now 7 goes on to settle.
        if (watched.handed.contains(path) || watched.remembered.value(path) == now || watched.failed.value(path) == now)
            continue;
        const auto settling = watched.settling.find(path);
        // The wait restarts only when something changed. A file seen at 0 ms and found larger at
        // 1,500 ms can go at 3,500 ms at the earliest, while an unchanged one keeps its first time
        // however often the folder is scanned.
        if (settling == watched.settling.end() || settling->seen != now)
            watched.settling.insert(path, {now, clock_.elapsed()});
    }
    // Replaced, not added to, so a file that goes away and comes back is reported again.
    watched.leftOut = std::move(leftOut);
    // Drops files that were deleted, renamed or left out since the last look.
    for (auto it = watched.settling.begin(); it != watched.settling.end();) {
        if (there.contains(it.key())) ++it;
        else it = watched.settling.erase(it);
    }
    // An active timer is left alone: starting it again would reset its interval, and a steady run
    // of directory notices could put off the tick.
    if (!watched.settling.isEmpty() && !settleTimer_->isActive()) settleTimer_->start();
}

void FolderWatch::settle() {
    bool waiting = false;
    for (auto& [folder, watched] : folders_) {
        for (auto it = watched.settling.begin(); it != watched.settling.end();) {
            const QFileInfo info(it.key());
            // Looked at again as it goes: a file may have been swapped for a link meanwhile.
            if (!info.isFile() || !leftOutBecause(info, folder, watched.followLinks).isEmpty()) {
                it = watched.settling.erase(it);
                continue;
            }
            const Seen now{info.size(), info.lastModified().toMSecsSinceEpoch()};
            // A change resets the wait, so the test that follows keeps the file for at least
            // another full period.
            if (now != it->seen) *it = {now, clock_.elapsed()};
            // A paused folder waits for its resume, which looks again.
            if (watched.paused || clock_.elapsed() - it->since < kSettleMs) {
                // Files of a paused folder stay in settling but do not keep the timer running.
                waiting = waiting || !watched.paused;
                ++it;
                continue;
            }
            // From here scan passes the file over, so it is not offered twice while its upload is
            // under way.
            watched.handed.insert(it.key());
            bridge_.publish("watch-upload", commands::Json{{"folder", folder.toStdString()},
                                                           {"path", it.key().toStdString()},
                                                           {"size", now.size},
                                                           {"modified", now.modified}});
            // Comes last because the event above still reads the path from this entry.
            it = watched.settling.erase(it);
        }
    }
    if (!waiting) settleTimer_->stop();
}

void FolderWatch::scanAll() {
    for (const auto& entry : folders_) scan(entry.first);
}

}  // namespace skiff::shell
