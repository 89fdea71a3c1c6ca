#include "cli/upload_run.hpp"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "cli/bucket_args.hpp"
#include "cli/bucket_choice.hpp"
#include "cli/console.hpp"
#include "cli/engine_texts.hpp"
#include "cli/link_lines.hpp"
#include "cli/link_text.hpp"
#include "cli/main_thread_events.hpp"
#include "cli/path_listing.hpp"
#include "cli/progress_line.hpp"
#include "cli/texts.hpp"
#include "cli/upload_notice.hpp"
#include "cli/upload_status.hpp"
#include "commands/registry.hpp"
#include "contract/encode.hpp"
#include "contract/wire_path.hpp"
#include "contract/wire.hpp"
#include "runtime/runtime.hpp"
#include "store/store.hpp"
#include "store/upload_journal.hpp"

namespace skiff::cli {
namespace {

using Json = contract::Json;

constexpr std::int64_t kDefaultLinkValidity = 604'800;

// A signal handler may do little more than set a flag like this one. The cancelling itself needs
// the event loop, so a timer in exec() polls the flag.
std::atomic<bool> interrupted{false};
extern "C" void noteInterrupt(int) { interrupted = true; }

class UploadRun {
public:
    UploadRun(const CommandLine& line, FilesFromSettings files)
        : line_(line),
          files_(std::move(files)),
          texts_(&textsFor(environmentLocale())),
          store_(store::Store::Options{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)}),
          journal_(store_),
          events_([this](const Json& report) { onProgress(report); }),
          registry_(runtime_, events_, journal_),
          progress_(errorsGoToTerminal()) {
        QObject::connect(&store_, &store::Store::replied, qApp, [this](int id, bool ok, const QString& json) {
            const auto found = storeReplies_.find(id);
            if (found == storeReplies_.end()) return;
            auto reply = std::move(found->second);
            storeReplies_.erase(found);
            const Json value = Json::parse(json.toStdString(), nullptr, false);
            reply(ok, value);
        });
    }

    // Blocks until stop() ends the event loop, and returns the status given there.
    int exec() {
        std::signal(SIGINT, noteInterrupt);
        std::signal(SIGTERM, noteInterrupt);
        QTimer interruptWatch;
        QObject::connect(&interruptWatch, &QTimer::timeout, qApp, [this] {
            // The flag stays set after the first signal, so cancelling_ keeps later ticks from
            // cancelling again.
            if (interrupted && !cancelling_) cancelAll();
        });
        interruptWatch.start(100);
        // The first step waits for the loop to start, because QCoreApplication::exit() has no
        // effect before exec() is running.
        QTimer::singleShot(0, qApp, [this] { readSettings(); });
        const int status = QCoreApplication::exec();
        // Comes after the loop, when the run has handed its last history record to the store.
        store_.finish();
        return status;
    }

private:
    // The callback is stored before the store is invoked, so that even an immediate reply finds
    // it.
    void storeCall(const char* operation, std::function<void(bool, const Json&)> reply) {
        const int id = nextCall_++;
        storeReplies_.emplace(id, std::move(reply));
        store_.invoke(id, QString::fromUtf8(operation), QStringLiteral("{}"));
    }

    // The reply comes back on the main thread.
    void engineCall(const char* command, const Json& args, std::function<void(commands::Registry::Outcome)> reply) {
        // The registry's callback only queues the outcome; the reply then runs on the main thread
        // in a later turn of the loop, never inside this call.
        registry_.call(command, contract::dump(args), [reply = std::move(reply)](commands::Registry::Outcome outcome) {
            QMetaObject::invokeMethod(qApp, [reply, outcome = std::move(outcome)] { reply(outcome); },
                                      Qt::QueuedConnection);
        });
    }

    void stop(int status) {
        progress_.clear();
        if (!line_.notify) return QCoreApplication::exit(status);
        notice_.showAndExit(status, *texts_, uploaded_, failed_, !items_.empty());
    }

    template <class... Args>
    void complain(std::string_view format, Args&&... args) {
        progress_.clear();
        const std::string text = fmt::format(fmt::runtime(format), std::forward<Args>(args)...);
        std::fputs(text.c_str(), stderr);
        std::fputc('\n', stderr);
        notice_.noteProblem(text);
    }

    void readSettings() {
        storeCall("settings.get", [this](bool ok, const Json& value) {
            if (!ok) {
                complain(texts_->storeFailed, value.is_string() ? value.get<std::string>() : value.dump());
                return stop(kCannotStart);
            }
            // Anything but an object is dropped and the empty object kept, since the later lookups
            // with value() work on objects only.
            if (value.is_object()) settings_ = value;
            const std::string locale = textField(settings_, "locale");
            // From here on messages follow the window's language; a failure above is still told in
            // the environment's.
            if (!locale.empty()) texts_ = &textsFor(locale);
            readBuckets();
        });
    }

    void readBuckets() {
        storeCall("buckets.list", [this](bool ok, const Json& value) {
            if (!ok || !value.is_array()) {
                complain(texts_->storeFailed, value.is_string() ? value.get<std::string>() : value.dump());
                return stop(kCannotStart);
            }
            auto bucket = chooseBucket(value, line_.bucket, settings_, *texts_);
            if (!bucket) {
                complain("{}", bucket.error());
                return stop(kCannotStart);
            }
            bucket_ = std::move(*bucket);
            if (!files_) return listNext(0);
            auto files = files_(settings_);
            if (!files) {
                complain("{}", files.error());
                return stop(kCannotStart);
            }
            for (NamedFile& file : *files)
                items_.push_back({"named-" + std::to_string(items_.size() + 1), contract::pathToWire(file.path), std::move(file.key)});
            send();
        });
    }

    // Paths are listed one after another so that items keep the order they were named in.
    void listNext(std::size_t index) {
        if (index == line_.paths.size()) return send();
        const std::string path = absoluteWirePath(line_.paths[index]);
        const Json args{{"path", path}, {"reportSkipped", true}};
        engineCall("get_file_details", args, [this, index](commands::Registry::Outcome outcome) {
            const std::string& given = line_.paths[index];
            if (!outcome) {
                complain(texts_->itemFailed, given, engineText(texts_->language, outcome.error()));
                ++failed_;
            } else {
                PathListing listing = readListing(*outcome, given, *texts_);
                for (const std::string& problem : listing.problems) {
                    complain("{}", problem);
                    ++failed_;
                }
                for (UploadItem& item : listing.items) items_.push_back(std::move(item));
            }
            listNext(index + 1);
        });
    }
    void send() {
        if (items_.empty()) return stop(kSomeFailed);
        Json args = bucketArgs(bucket_, settings_);
        if (const std::string domain = textField(bucket_, "customDomain"); !domain.empty()) args["domain"] = domain;
        if (bucket_.contains("id")) args["bucketId"] = bucket_["id"];
        // The Transfers settings, where they hold a usable value; the engine's defaults otherwise.
        for (const auto& [field, most] : {std::pair{"connectionsPerBatch", 32}, std::pair{"partsPerFile", 16}}) {
            const auto value = settings_.find(field);
            if (value != settings_.end() && value->is_number_integer() && *value >= 1 && *value <= most)
                args[field] = *value;
        }
        Json files = Json::array();
        for (const UploadItem& item : items_) {
            files.push_back({{"id", item.id},
                             {"type", "file"},
                             {"source", {{"filePath", item.path}}},
                             {"remoteFilename", item.key},
                             {"remoteFilenamePrefix", ""}});
            pending_.insert(item.id);
            keys_[item.id] = item.key;
            places_[item.id] = places_.size();
        }
        lines_.resize(items_.size());
        args["files"] = std::move(files);
        engineCall("r2_upload", args, [this](commands::Registry::Outcome outcome) {
            if (outcome) return;
            complain(texts_->storeFailed, outcome.error());
            stop(kCannotStart);
        });
    }

    // Asks the engine to cancel what is still pending but leaves the items pending; their final
    // events count them and end the run. With no items yet, no such event can come, so the run
    // stops here.
    void cancelAll() {
        cancelling_ = true;
        for (const std::string& id : pending_) engineCall("r2_cancel_upload", Json{{"fileId", id}}, [](auto) {});
        if (pending_.empty() && items_.empty()) stop(kSomeFailed);
    }

    void onProgress(const Json& report) {
        const std::string id = textField(report, "fileId");
        if (!pending_.contains(id)) return;
        const Json& status = report.contains("status") ? report["status"] : Json();
        if (status.is_object() && status.contains("uploading")) {
            running_[id] = status["uploading"];
            return drawProgress(false);
        }
        pending_.erase(id);
        running_.erase(id);
        ++ended_;
        const bool kept = status.is_object() && status.contains("error") && status["error"].is_object() &&
                          status["error"].value("resumable", false);
        // A kept upload waits on the Transfer screen among the interrupted ones, not in the history.
        if (!kept) {
            Json record = report;
            if (bucket_.contains("id")) record["bucketId"] = bucket_["id"];
            store_.keepHistory({QString::fromStdString(contract::dump(record))});
        }
        const std::string& key = keys_[id];
        const std::size_t place = places_[id];
        if (status != "success") lines_.settle(place, "");
        if (status == "success") {
            ++uploaded_;
            ++linksPending_;
            makeLink(place, key);
        } else if (status == "cancelled") {
            ++failed_;
            complain(texts_->itemCancelled, key);
        } else {
            ++failed_;
            const std::string message = status.is_object() && status.contains("error")
                                            ? textField(status["error"], "message")
                                            : std::string();
            complain(kept ? texts_->itemKept : texts_->itemFailed, key, engineText(texts_->language, message));
        }
        drawProgress(true);
        finishWhenDone();
    }

    void makeLink(std::size_t place, const std::string& key) {
        const std::string format = line_.format.empty() ? settings_.value("linkFormat", "url") : line_.format;
        const std::string templateText = settings_.value("linkTemplate", "");
        const std::string base = normalPublicUrl(textField(bucket_, "customDomain"));
        if (!base.empty()) return printLink(place, formatLink(format, base + "/" + encodeObjectKey(key), key, templateText));
        Json args = bucketArgs(bucket_, settings_, false);
        args["key"] = key;
        const Json validity = settings_.value("presignValidity", Json(kDefaultLinkValidity));
        args["expiresIn"] = validity.is_number_integer() ? validity : Json(kDefaultLinkValidity);
        engineCall("r2_presign_url", args, [this, place, key, format, templateText](commands::Registry::Outcome outcome) {
            const Json url = outcome ? Json::parse(*outcome, nullptr, false) : Json();
            if (url.is_string()) {
                printLink(place, formatLink(format, url.get<std::string>(), key, templateText));
            } else {
                complain(texts_->noLink, key, outcome ? *outcome : engineText(texts_->language, outcome.error()));
                lines_.settle(place, "");
                --linksPending_;
                finishWhenDone();
            }
        });
    }

    void printLink(std::size_t place, const std::string& link) {
        lines_.settle(place, link);
        --linksPending_;
        finishWhenDone();
    }

    // Called after each item's end and each link; the last of them ends the run,
    // once (a public link is printed at once, before the item's own call comes here).
    void finishWhenDone() {
        if (finished_ || !pending_.empty() || linksPending_ > 0) return;
        finished_ = true;
        progress_.clear();
        if (items_.size() > 1 || failed_ > 0) complain(texts_->summary, uploaded_, failed_);
        stop(failed_ == 0 ? kAllUploaded : kSomeFailed);
    }

    void drawProgress(bool force) {
        if (pending_.empty()) return;
        progress_.draw(force, texts_->progress, ended_, items_.size(), running_);
    }

    const CommandLine& line_;
    FilesFromSettings files_;
    const Texts* texts_;
    store::Store store_;
    store::StoreJournal journal_;
    runtime::Runtime runtime_;
    MainThreadEvents events_;
    commands::Registry registry_;
    ProgressLine progress_;
    LinkLines lines_{progress_};
    UploadNotice notice_;

    int nextCall_ = 1;
    std::map<int, std::function<void(bool, const Json&)>> storeReplies_;
    Json settings_ = Json::object();
    Json bucket_;
    std::vector<UploadItem> items_;
    std::set<std::string> pending_;
    std::map<std::string, std::string> keys_;
    std::map<std::string, std::size_t> places_;  // each item's place in items_
    std::map<std::string, Json> running_;
    std::size_t ended_ = 0;
    std::size_t uploaded_ = 0;
    std::size_t failed_ = 0;
    int linksPending_ = 0;
    bool cancelling_ = false;
    bool finished_ = false;
};

}  // namespace

// The empty callback makes the run list the paths of the command line.
int runUpload(const CommandLine& line) { return runUpload(line, {}); }

// Needs a QCoreApplication whose event loop is not yet running, since the run starts and ends that
// loop itself.
int runUpload(const CommandLine& line, FilesFromSettings files) {
    UploadRun run(line, std::move(files));
    return run.exec();
}

}  // namespace skiff::cli
