// Watched folders, published on the web channel as "watch". The pages name
// the folders and say how each upload went; the watch finds the new and
// changed files of each folder (its own files, not those of subfolders) and
// hands each to the pages once it has stopped growing, as the event
// "watch-upload" {folder, path, size, modified}. Only a folder's own regular
// files go, unless it follows links (folder_files.hpp); what is left out is
// said once on standard error. Calls and replies work like the other
// extensions': invoke(callId, operation, argsJson).
//
//   configure {folders: [path, ...], followLinks?: [path, ...]}  the folders to
//                                     watch, and those whose links go too; a folder
//                                     never watched before begins now -> {missing: [path, ...]}
//   begin {folder}                    watching begins again: the files there now are left alone
//   uploaded {folder, path, size, modified}  remembered for good: it never goes twice
//   failed {folder, path, size, modified}    not handed again this session unless it changes
//   later {folder, path}              not sent this time: handed again (once the folder resumes)
//   pause {folder, paused}            while paused nothing is handed over; resuming looks again
//
// What went up is remembered in the local database (watched_files.hpp), so a
// restart neither sends it again nor misses what arrived while Skiff was closed.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>

#include <expected>
#include <map>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace skiff::store {
class Store;
struct WatchedFile;
}  // namespace skiff::store

namespace skiff::shell {

class Bridge;

class FolderWatch : public QObject {
    Q_OBJECT

public:
    FolderWatch(Bridge& bridge, store::Store& store, QObject* parent = nullptr);

    Q_INVOKABLE void invoke(int callId, const QString& operation, const QString& argsJson);

Q_SIGNALS:
    void replied(int callId, bool ok, const QString& json);

private:
    struct Seen {
        qint64 size = -1;
        qint64 modified = -1;  // milliseconds since the epoch
        bool operator==(const Seen&) const = default;
    };
    struct Settling {
        Seen seen;
        qint64 since = 0;  // when it was last seen to change, on clock_
    };
    struct Folder {
        bool followLinks = false;  // links in it go too, not only its own regular files
        bool loaded = false;       // its memory was read from the database
        bool paused = false;
        QHash<QString, Seen> remembered;
        QHash<QString, Seen> failed;
        QHash<QString, Settling> settling;
        QSet<QString> handed;   // with the pages, not answered yet
        QSet<QString> leftOut;  // links (and files whose real path is elsewhere) seen at the last look
    };

    std::expected<QJsonValue, QString> run(const QString& operation, const QJsonObject& args);
    QJsonObject configure(const QJsonObject& args);
    // Reads (or, when `fresh`, first writes) the folder's memory on the store thread.
    void load(const QString& folder, bool fresh);
    void loaded(const QString& folder, const std::vector<store::WatchedFile>& files);
    void scan(const QString& folder);
    void settle();
    void scanAll();

    Bridge& bridge_;
    store::Store& store_;
    QFileSystemWatcher* watcher_;
    QTimer* settleTimer_;
    QTimer* rescanTimer_;
    QElapsedTimer clock_;
    std::map<QString, Folder> folders_;
};

}  // namespace skiff::shell
