/*
 * Carries one command-line upload from reading the settings to the exit status, as a chain of
 * callbacks on Qt's main event loop. Settings come first, then the bucket, then the files, either
 * listed from the given paths or named by a callback; one engine call then sends them together.
 * Progress events end the items one by one, each success gets a link, and the run stops when no
 * item and no link is outstanding. Engine answers and events are queued to the main thread, so the
 * run's state is used there without locks.
 */
#include "cli/upload_run.hpp"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include <optional>

#include <fmt/format.h>

#include "cli/bucket_args.hpp"
#include "cli/console.hpp"
#include "cli/engine_texts.hpp"
#include "cli/link_text.hpp"
#include "cli/texts.hpp"
#include "commands/registry.hpp"
#include "contract/encode.hpp"
#include "contract/utf8.hpp"
#include "contract/wire_path.hpp"
#include "contract/wire.hpp"
#include "desktop/notifier.hpp"
#include "runtime/runtime.hpp"
#include "store/store.hpp"
#include "store/upload_journal.hpp"

namespace skiff::cli {
namespace {

using Json = contract::Json;

// These are the exit statuses that the usage text promises to scripts, so their values must stay
// as they are.
constexpr int kAllUploaded = 0;
constexpr int kSomeFailed = 1;
constexpr int kCannotStart = 2;
// Stands in when the settings hold no presign validity or one that is not an integer.
constexpr std::int64_t kDefaultLinkValidity = 604'800;
// Limits ordinary redraws to about five a second; the end of an item redraws at once.
constexpr auto kProgressRedraw = std::chrono::milliseconds(200);
// The longest a --notify run waits for the desktop to take its message.
constexpr int kNotifyWaitMs = 10'000;

// A signal handler may do little more than set a flag like this one. The cancelling itself needs
// the event loop, so a timer in exec() polls the flag.
std::atomic<bool> interrupted{false};
extern "C" void noteInterrupt(int) { interrupted = true; }

std::string humanBytes(double bytes) {
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    return unit == 0 ? fmt::format("{:.0f} {}", bytes, kUnits[unit]) : fmt::format("{:.1f} {}", bytes, kUnits[unit]);
}

// The absolute form of a path named on the command line, in the engine's wire
// form: the name's bytes kept as given (no round trip through Qt's text, which
// would turn bytes that are not UTF-8 into U+FFFD), "." and ".." resolved.
std::string absoluteWirePath(const std::string& given) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path = fs::absolute(fs::path(std::u8string(given.begin(), given.end())), error);
    // When the current directory cannot be used, the path goes on as given, and an error about it
    // can still be reported for that item.
    if (error) path = fs::path(std::u8string(given.begin(), given.end()));
    path = path.lexically_normal();
    // "/home/u/docs/" has an empty file name, so its parent "/home/u/docs" is the same folder
    // without the slash. The root "/" has no relative part and is left alone.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // no trailing separator
    const std::u8string bytes = path.u8string();
    return contract::pathToWire(std::string(bytes.begin(), bytes.end()));
}

// Engine events, handed to the main thread in the order they were sent.
class MainThreadEvents final : public transfer::EventSink {
public:
    explicit MainThreadEvents(std::function<void(const Json&)> onProgress) : onProgress_(std::move(onProgress)) {}

    // May not throw, as the engine calls it through a noexcept interface. The payload is copied
    // into the queued call because the caller's object may be gone when the main thread gets to
    // it. The sink itself is captured by pointer and has to outlive the calls it queued.
    void publish(std::string_view event, const Json& payload) noexcept override {
        if (event != contract::kUploadProgressEvent) return;
        try {
            QMetaObject::invokeMethod(qApp, [this, payload] { onProgress_(payload); }, Qt::QueuedConnection);
        } catch (...) {
            // An event that cannot be handed over is lost; the item's final one still ends it.
        }
    }

private:
    std::function<void(const Json&)> onProgress_;
};

class UploadRun {
public:
    // Messages start in the environment's language, since the settings that name the real one are
    // not read yet. Needs an existing QCoreApplication, because the connection below uses it as
    // context.
    UploadRun(const CommandLine& line, FilesFromSettings files)
        : line_(line),
          files_(std::move(files)),
          texts_(&textsFor(environmentLocale())),
          store_(store::Store::Options{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)}),
          journal_(store_),
          events_([this](const Json& report) { onProgress(report); }),
          registry_(runtime_, events_, journal_),
          terminal_(errorsGoToTerminal()) {
        // Matches each store reply to its call by id; an unknown id is ignored. The callback is
        // moved out and erased before it runs, so it can start further store calls that change the
        // map.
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

    // Ends the run with a status. Without --notify the loop is left at once; with it, the exit
    // waits until the notification has settled or the time limit has passed, whichever comes
    // first.
    void stop(int status) {
        clearProgress();
        if (!line_.notify) return QCoreApplication::exit(status);
        // Only the first outcome is told; a later call would otherwise put up a second
        // notification.
        if (std::exchange(notified_, true)) return;
        // Launchers show no terminal: the outcome goes to the desktop as well.
        auto* notifier = shell::Notifier::create(nullptr, qApp);
        QObject::connect(notifier, &shell::Notifier::settled, qApp, [status] { QCoreApplication::exit(status); });
        QTimer::singleShot(kNotifyWaitMs, qApp, [status] { QCoreApplication::exit(status); });
        // Full success gives "3 uploaded; the links are in Skiff's history". A partial failure
        // gives the counts, such as "2 uploaded, 1 failed", with the first problem on the next
        // line. A run that could not start shows the problem alone.
        std::string body = status == kAllUploaded ? fmt::format(fmt::runtime(texts_->notifyUploaded), uploaded_) : "";
        if (status == kSomeFailed && !items_.empty()) body = fmt::format(fmt::runtime(texts_->summary), uploaded_, failed_);
        if (status != kAllUploaded && !firstProblem_.empty()) body += (body.empty() ? "" : "\n") + firstProblem_;
        notifier->notify(QStringLiteral("Skiff"), QString::fromStdString(body));
    }

    template <class... Args>
    void complain(std::string_view format, Args&&... args) {
        // The progress line shares the terminal with this message and would be left in front of
        // it.
        clearProgress();
        // The format comes from the language table at run time, so fmt cannot check its
        // placeholders during compilation.
        const std::string text = fmt::format(fmt::runtime(format), std::forward<Args>(args)...);
        std::fputs(text.c_str(), stderr);
        std::fputc('\n', stderr);
        // For the notification, without the program's name, which its title already says.
        if (!firstProblem_.empty()) return;
        // Keeps the first message only, as the likeliest cause to show. After a full success this
        // can be the summary line, which does no harm because stop() adds it only to other
        // outcomes.
        firstProblem_ = text;
        for (const std::string_view name : {"skiff: ", "skiff："})
            if (firstProblem_.starts_with(name)) firstProblem_.erase(0, name.size());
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
            if (!chooseBucket(value)) return stop(kCannotStart);
            // Without a callback for the files, the paths of the command line are listed by the
            // engine. With one, the callback gets the settings and names both files and keys, so
            // no listing is needed.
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

    // Picks the bucket named by --bucket, or the default one, and copies it to bucket_ because the
    // reply's value ends with the callback. Returns false after telling the reason, and the caller
    // then stops with the status for a run that could not start.
    bool chooseBucket(const Json& buckets) {
        if (buckets.empty()) {
            complain(texts_->noBuckets);
            return false;
        }
        std::string names;
        for (const Json& bucket : buckets) names += (names.empty() ? "" : ", ") + textField(bucket, "bucketName");
        std::vector<const Json*> fits;
        for (const Json& bucket : buckets) {
            if (line_.bucket.empty() ? bucket.value("id", Json()) == settings_.value("defaultBucketId", Json())
                                     : textField(bucket, "bucketName") == line_.bucket)
                fits.push_back(&bucket);
        }
        // A single saved bucket needs no default: it is taken when --bucket was not given. A name
        // that matches nothing is still an error, even with one bucket saved.
        if (line_.bucket.empty() && fits.empty() && buckets.size() == 1) fits.push_back(&buckets.front());
        if (fits.empty()) {
            if (line_.bucket.empty()) complain(texts_->noDefaultBucket, names);
            else complain(texts_->noSuchBucket, line_.bucket, names);
            return false;
        }
        // Names need not be unique, and choosing one of several equal ones could send the files to
        // the wrong place.
        if (fits.size() > 1) {
            complain(texts_->sameNamedBuckets, line_.bucket);
            return false;
        }
        bucket_ = *fits.front();
        // Tested before anything is listed or sent, so a missing key ends the run with one message
        // instead of one per file.
        if (bucket_.value("secretKeyUnreadable", false) || textField(bucket_, "secretKey").empty()) {
            complain(texts_->secretUnreadable, textField(bucket_, "bucketName"));
            return false;
        }
        return true;
    }

    // Paths are listed one after another so that items keep the order they were named in.
    void listNext(std::size_t index) {
        // Reached after the last path, whether or not earlier ones failed: a bad path is counted
        // and the others are still uploaded.
        if (index == line_.paths.size()) return send();
        const std::string path = absoluteWirePath(line_.paths[index]);
        const Json args{{"path", path}, {"reportSkipped", true}};
        engineCall("get_file_details", args, [this, index](commands::Registry::Outcome outcome) {
            const std::string& given = line_.paths[index];
            if (!outcome) {
                complain(texts_->itemFailed, given, engineText(texts_->language, outcome.error()));
                ++failed_;
            } else {
                // Parsing without exceptions gives a discarded value on bad JSON; that is not an
                // object, so both lists below come out empty.
                const Json listing = Json::parse(*outcome, nullptr, false);
                const Json entries = listing.is_object() ? listing.value("files", Json::array()) : Json::array();
                const Json skipped = listing.is_object() ? listing.value("skipped", Json::array()) : Json::array();
                // Each entry left out of a folder counts as an item that failed.
                for (const Json& entry : skipped.is_array() ? skipped : Json::array()) {
                    const std::string where = contract::lossyUtf8(contract::pathFromWire(textField(entry, "path")));
                    complain(texts_->skipped, where, engineText(texts_->language, textField(entry, "error")));
                    ++failed_;
                }
                std::size_t files = 0;
                for (const Json& entry : entries.is_array() ? entries : Json::array()) {
                    if (entry.value("isDir", false)) continue;
                    std::string key = textField(entry, "relativePath");
                    // Object keys here start without a slash: "/photos/a.jpg" becomes
                    // "photos/a.jpg".
                    if (key.starts_with('/')) key.erase(0, 1);
                    items_.push_back({textField(entry, "id"), textField(entry, "path"), std::move(key)});
                    ++files;
                }
                // A folder whose entries were all skipped has been reported above, so only one
                // with nothing at all is called empty.
                if (files == 0 && skipped.empty()) {
                    complain(texts_->emptyFolder, given);
                    ++failed_;
                }
            }
            // The next listing starts from a queued reply, so a long list of paths does not deepen
            // the stack.
            listNext(index + 1);
        });
    }

    void send() {
        // Nothing was found to send, so no event would ever come to end the run.
        if (items_.empty()) return stop(kSomeFailed);
        Json args = bucketArgs(bucket_, settings_);
        if (const std::string domain = textField(bucket_, "customDomain"); !domain.empty()) args["domain"] = domain;
        if (bucket_.contains("id")) args["bucketId"] = bucket_["id"];
        // The Transfers settings, where they hold a usable value; the engine's defaults otherwise.
        for (const auto& [field, most] : {std::pair{"connectionsPerBatch", 32}, std::pair{"partsPerFile", 16}}) {
            const auto value = settings_.find(field);
            // A value outside the range is left out, not clamped: with a limit of 32, both 0 and
            // 33 leave the field to the engine.
            if (value != settings_.end() && value->is_number_integer() && *value >= 1 && *value <= most)
                args[field] = *value;
        }
        Json files = Json::array();
        for (const Item& item : items_) {
            files.push_back({{"id", item.id},
                             {"type", "file"},
                             {"source", {{"filePath", item.path}}},
                             {"remoteFilename", item.key},
                             {"remoteFilenamePrefix", ""}});
            // The bookkeeping is complete before the engine is called, because onProgress() drops
            // events whose id is not pending. Ids must be distinct, as the maps are keyed by them.
            pending_.insert(item.id);
            keys_[item.id] = item.key;
            // The right side is evaluated before the new key is inserted, so the first item gets
            // place 0 and the second place 1.
            places_[item.id] = places_.size();
        }
        lines_.resize(items_.size());
        args["files"] = std::move(files);
        engineCall("r2_upload", args, [this](commands::Registry::Outcome outcome) {
            // Acceptance needs no action here: the items are ended by their progress events, not
            // by this reply.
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
        // Drops events for unknown items and for items already ended, so a repeated final event
        // cannot be counted twice.
        if (!pending_.contains(id)) return;
        const Json& status = report.contains("status") ? report["status"] : Json();
        if (status.is_object() && status.contains("uploading")) {
            // Only the latest numbers of an item are kept, since each report replaces the one
            // before.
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
        // An item without a link settles at once with an empty line; otherwise the links of later
        // items would be held back for good.
        if (status != "success") settle(place, "");
        if (status == "success") {
            ++uploaded_;
            // Counted before makeLink(), which with a public URL prints the link and counts it
            // down again before it returns.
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

    // Writes the link from the bucket's public URL when there is one, at once and without the
    // engine. Otherwise the engine is asked for a presigned URL and the link follows in its reply.
    // A --format on the command line goes before the format of the settings.
    void makeLink(std::size_t place, const std::string& key) {
        const std::string format = line_.format.empty() ? settings_.value("linkFormat", "url") : line_.format;
        const std::string templateText = settings_.value("linkTemplate", "");
        const std::string base = normalPublicUrl(textField(bucket_, "customDomain"));
        // The key's slashes stay as separators: "a b/c.txt" is appended as "a%20b/c.txt".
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
                // The upload itself succeeded, so a link that cannot be made is told but not
                // counted as failed, and the exit status stays 0 if nothing else went wrong.
                complain(texts_->noLink, key, outcome ? *outcome : engineText(texts_->language, outcome.error()));
                settle(place, "");
                --linksPending_;
                finishWhenDone();
            }
        });
    }

    void printLink(std::size_t place, const std::string& link) {
        settle(place, link);
        --linksPending_;
        finishWhenDone();
    }

    // The item at `place` has its line (empty: none, it failed). Lines go out in
    // the order the items were listed, so that an editor running this command
    // can match the last lines to the files it gave.
    void settle(std::size_t place, const std::string& line) {
        if (place >= lines_.size()) return;
        lines_[place] = line;
        bool wrote = false;
        // Writes on from the first unwritten place until it meets an unsettled one. If the second
        // of three items settles first, nothing is printed; when the first settles, both lines go
        // out, and the third follows later.
        for (; printed_ < lines_.size() && lines_[printed_]; ++printed_) {
            if (lines_[printed_]->empty()) continue;
            if (!wrote) clearProgress();
            wrote = true;
            std::fputs(lines_[printed_]->c_str(), stdout);
            std::fputc('\n', stdout);
        }
        // Output to a pipe is buffered in blocks, so a reader would otherwise see the links only
        // at the end.
        if (wrote) std::fflush(stdout);
    }

    // Called after each item's end and each link; the last of them ends the run,
    // once (a public link is printed at once, before the item's own call comes here).
    void finishWhenDone() {
        if (finished_ || !pending_.empty() || linksPending_ > 0) return;
        finished_ = true;
        clearProgress();
        // The summary is left out for a single item that went well, so that its link stands alone.
        // Paths that failed during listing are in failed_ although they never became items.
        if (items_.size() > 1 || failed_ > 0) complain(texts_->summary, uploaded_, failed_);
        stop(failed_ == 0 ? kAllUploaded : kSomeFailed);
    }

    // One line on a terminal, rewritten in place; nothing when stderr is a file or a pipe.
    void drawProgress(bool force) {
        if (!terminal_ || pending_.empty()) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastDraw_ < kProgressRedraw) return;
        lastDraw_ = now;
        double sent = 0, total = 0, speed = 0;
        // Adds up the uploads now running; ended ones have left the map. With 30 of 100 and 20 of
        // 100 bytes sent the line shows 25 %, and with no sizes known it shows 0 instead of
        // dividing by zero.
        for (const auto& [id, numbers] : running_) {
            sent += numbers.value("bytesUploaded", 0.0);
            total += numbers.value("totalBytes", 0.0);
            const Json& s = numbers.contains("speed") ? numbers["speed"] : Json();
            if (s.is_number()) speed += s.get<double>();
        }
        const int percent = total > 0 ? static_cast<int>(100 * sent / total) : 0;
        std::fputs(("\r\033[K" + fmt::format(fmt::runtime(texts_->progress), ended_, items_.size(), percent,
                                             humanBytes(speed)))
                       .c_str(),
                   stderr);
        std::fflush(stderr);
        progressShown_ = true;
    }

    void clearProgress() {
        // The flag is set only after drawing on a terminal, so the escape sequence never gets into
        // a redirected stderr.
        if (!progressShown_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        progressShown_ = false;
    }

    struct Item {
        std::string id;
        std::string path;
        std::string key;
    };

    // Held by reference, so the caller's command line must live until exec() returns.
    const CommandLine& line_;
    FilesFromSettings files_;
    const Texts* texts_;
    // The order of these members matters: the registry is built from the runtime, the events and
    // the journal, and the journal from the store. Destruction runs in reverse, so each goes
    // before what it was built from.
    store::Store store_;
    store::StoreJournal journal_;
    runtime::Runtime runtime_;
    MainThreadEvents events_;
    commands::Registry registry_;
    bool terminal_;

    int nextCall_ = 1;
    std::map<int, std::function<void(bool, const Json&)>> storeReplies_;
    Json settings_ = Json::object();
    Json bucket_;
    std::vector<Item> items_;
    std::set<std::string> pending_;
    std::map<std::string, std::string> keys_;
    std::map<std::string, std::size_t> places_;       // each item's place in items_
    std::vector<std::optional<std::string>> lines_;  // by place: the link line, "" for none, unset until settled
    std::size_t printed_ = 0;                         // places up to here are written
    std::map<std::string, Json> running_;
    std::size_t ended_ = 0;
    std::size_t uploaded_ = 0;
    std::size_t failed_ = 0;
    int linksPending_ = 0;
    bool cancelling_ = false;
    bool finished_ = false;
    bool progressShown_ = false;
    // The first complaint without the program's name, kept for the notification.
    std::string firstProblem_;
    bool notified_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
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
