/*
 * Fetches an object in passes: a HEAD fixes size and ETag, the ETag picks the temporary file,
 * ranged GETs append to it, and a last step checks it and moves it to the target. downloadObject
 * registers a stop handle under the request's id and sends the final event; cancelDownload reaches
 * that handle through the shared registry. The length of the open temporary file is the record of
 * progress from which the next request's offset is taken. File and digest must advance together,
 * so emptying the file also means starting the digest anew.
 */
#include "transfer/object_download.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "contract/encode.hpp"
#include "contract/wire_path.hpp"
#include "files/download_place.hpp"
#include "files/file_system.hpp"
#include "files/source_file.hpp"
#include "files/target_file.hpp"
#include "runtime/crypto.hpp"
#include "s3/sigv4.hpp"
#include "transfer/registries.hpp"

namespace skiff::transfer {

namespace {

using Clock = std::chrono::steady_clock;
using runtime::crypto::Hasher;

ShardedMap<std::shared_ptr<StopHandle>>& downloadRegistry() {
    static ShardedMap<std::shared_ptr<StopHandle>> registry;
    return registry;
}

// A clock set before 1970 gives 0; its negative count would wrap to a huge unsigned number.
std::uint64_t nowSeconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::floor<std::chrono::seconds>(since).count());
}

// The MD5 in hex that an ETag of one request is, quotes removed; none for a
// multipart ETag ("md5-N") or anything else.
std::optional<std::string> plainMd5(std::string_view etag) {
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, etag.size() - 2);
    // Length alone rules out a multipart ETag: 32 digits and "-7" make 34 characters.
    if (etag.size() != 32 || !std::all_of(etag.begin(), etag.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }))
        return std::nullopt;
    std::string out(etag);
    // Lower case, since finish() compares this as text with what hex() writes.
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string hex(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out;
}

// One download's events.
class Reporter {
public:
    Reporter(EventSink& events, const DownloadRequest& request, std::chrono::milliseconds interval)
        : events_(events), label_{request.id, request.key, contract::pathToWire(request.path), {}, 0},
          interval_(interval) {}

    // With an interval of 250 ms and a piece every 10 ms, about one call in 25 sends an event. A
    // forced one restarts the interval too.
    void running(std::uint64_t bytes, std::uint64_t total, bool force = false) {
        const auto now = Clock::now();
        if (!force && now - last_ < interval_) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        // Bytes held from an earlier run count as progress but not as speed: 40 MB held and 100 MB
        // now, after 10 s, give 6 MB/s. The min yields 0 instead of a wrapped difference when the
        // file was emptied and holds less than at the start.
        const std::uint64_t fresh = bytes - std::min(bytes, heldAtStart_);
        send(contract::DownloadRunning{total ? static_cast<double>(bytes) / static_cast<double>(total) : 0.0, bytes,
                                       total, seconds > 0 ? static_cast<double>(fresh) / seconds : 0.0});
    }
    void held(std::uint64_t bytes) { heldAtStart_ = bytes; }
    void send(contract::DownloadStatus status) {
        try {
            contract::DownloadProgress progress = label_;
            progress.status = std::move(status);
            progress.timestamp = nowSeconds();
            events_.publish(contract::kDownloadProgressEvent, contract::toJson(progress));
        } catch (...) {
            // An event that cannot be built or sent is dropped; the download goes on.
        }
    }

private:
    EventSink& events_;
    contract::DownloadProgress label_;
    const std::chrono::milliseconds interval_;
    const Clock::time_point start_ = Clock::now();
    Clock::time_point last_{};
    std::uint64_t heldAtStart_ = 0;
};

// How one pass over the object ended.
enum class Pass { Done, Changed, Failed };

// The state of one download, worked on by a single thread. It keeps references, so what the
// constructor is given must outlive it.
class Download {
public:
    Download(const s3::BucketClient& bucket, const DownloadRequest& request, StopHandle& stop, Reporter& report,
             const DownloadOptions& options)
        : bucket_(bucket), request_(request), stop_(stop), report_(report), options_(options) {}

    std::expected<DownloadedObject, std::string> run() {
        if (auto placed = place(); !placed) return std::unexpected(std::move(placed.error()));
        // An object replaced while it is fetched is fetched again, a few times at most.
        for (int round = 0; round < 3; ++round) {
            // Needs this->, because the new variable already hides the method's name in its own
            // initializer.
            auto pass = this->pass();
            if (!pass) return std::unexpected(std::move(pass.error()));
            if (*pass == Pass::Done) return DownloadedObject{head_.size, head_.etag};
        }
        return std::unexpected(std::string(kDownloadSizeMismatch));
    }

    bool stopped() const { return stop_.stopped(); }

private:
    // Inside the chosen folder, its folders made; a file there is kept unless it may be replaced.
    std::expected<void, std::string> place() const {
        // Without a chosen folder nothing is checked here, so with replace off an existing target
        // is noticed only by the move in finish().
        if (request_.inside.empty()) return {};
        if (!files::liesInside(request_.path, request_.inside)) return std::unexpected(std::string(kDownloadOutsideFolder));
        if (auto made = files::makeFoldersFor(request_.path, request_.inside); !made)
            return std::unexpected(std::string(kCannotWriteFile) + made.error());
        // Spares a useless fetch; the answer may be out of date by the end, so the move in
        // finish() decides.
        if (!request_.replace && files::statusOf(request_.path))
            return std::unexpected(std::string(kDownloadTargetExists));
        return {};
    }

    std::expected<Pass, std::string> pass() {
        s3::Client& s3 = *bucket_.s3;
        auto head = s3.headObject(bucket_.bucketName, request_.key, &stop_.token());
        if (!head) return std::unexpected(failureText(head.error()));
        head_ = std::move(*head);
        // A new ETag gives a new name, so bytes of another version of the object are not
        // continued.
        temporary_ = temporaryPathFor(request_.path, head_.etag);
        auto opened = files::TargetFile::openForAppend(temporary_);
        if (!opened) return std::unexpected(std::string(kCannotWriteFile) + opened.error());
        file_.emplace(std::move(*opened));
        // More bytes than the object has cannot be its beginning. Exactly as many skip the loop
        // and go straight to the checks in finish().
        if (file_->size() > head_.size) {
            if (auto emptied = file_->truncate(); !emptied) return writeFailure(emptied.error());
        }
        expectedMd5_ = plainMd5(head_.etag);
        if (auto started = startDigest(); !started) return std::unexpected(std::move(started.error()));
        report_.held(file_->size());
        report_.running(file_->size(), head_.size, true);

        int fruitless = 0;
        while (file_->size() < head_.size) {
            const std::uint64_t before = file_->size();
            // The callback can only answer true or false, so the reason for a refused piece is
            // carried out here and looked at before getObject's own result.
            std::optional<std::string> writeError;
            const auto keep = [&](long status, std::string_view bytes) -> std::expected<void, std::string> {
                // A service that ignores Range sends every byte again from the first.
                if (status == 200 && before > 0 && file_->size() == before) {
                    if (auto emptied = file_->truncate(); !emptied) return emptied;
                    if (auto restarted = startDigest(/*readHeld=*/false); !restarted) return restarted;
                }
                if (auto written = file_->append(bytes); !written) return written;
                if (digest_) digest_->update(bytes);
                report_.running(file_->size(), head_.size);
                return {};
            };
            auto got = s3.getObject(
                bucket_.bucketName, request_.key, before, head_.etag,
                [&](long status, std::string_view bytes) {
                    auto kept = keep(status, bytes);
                    if (!kept) writeError = std::move(kept.error());
                    return kept.has_value();
                },
                &stop_.token());
            if (writeError) return writeFailure(*writeError);
            // Comes before the result, so that a stop also wins over an answer that came through.
            if (stopped()) return std::unexpected(std::string(kDownloadCancelled));
            if (got) {
                // A complete answer that brought nothing new would be asked for again for ever.
                if (file_->size() == before) break;
                continue;
            }
            const s3::Error& error = got.error();
            // 412 answers a failed If-Match: head_ no longer describes the object, and run()
            // begins another pass with a new HEAD.
            if (error.kind == s3::ErrorKind::ServiceError && error.status == 412) {
                discard();
                return Pass::Changed;
            }
            // An error that will not pass gives up the bytes held; running out of attempts, below,
            // keeps them for a later download.
            if (!s3::isRetryable(error)) {
                discard();
                return std::unexpected(failureText(error));
            }
            // An attempt that brought bytes still failed, so the count restarts at 1, not 0.
            fruitless = file_->size() > before ? 1 : fruitless + 1;
            if (fruitless >= std::max(1, options_.retry.maxAttempts)) return std::unexpected(failureText(error));
            // Doubles with each fruitless attempt: from an initialBackoff of 100 ms the pauses are
            // 100, 200, 400 ms, up to maxBackoff. With maxAttempts 4 the fourth failure in a row
            // returns above without a pause. The exponent stops at 10, which keeps the shift
            // within an int.
            const auto pause = std::min(options_.retry.maxBackoff, options_.retry.initialBackoff * (1 << std::min(fruitless - 1, 10)));
            if (stop_.token().sleepFor(pause)) return std::unexpected(std::string(kDownloadCancelled));
        }
        return finish();
    }

    std::expected<Pass, std::string> finish() {
        if (file_->size() != head_.size) {
            discard();
            return std::unexpected(std::string(kDownloadSizeMismatch));
        }
        // Without a plain MD5 there is no digest, and the size is the one check made.
        if (digest_) {
            auto digest = digest_->finish();
            if (!digest || hex(*digest) != *expectedMd5_) {
                discard();
                return std::unexpected(std::string(kDownloadDigestMismatch));
            }
        }
        // A close that fails counts as a failed write, caught before the file can take the
        // target's name.
        if (auto closed = file_->close(); !closed) return writeFailure(closed.error());
        file_.reset();
        if (request_.replace) {
            if (auto renamed = files::replaceFile(temporary_, request_.path); !renamed) return writeFailure(renamed.error());
        } else {
            // A file that came to that name while the object was fetched is not replaced either.
            auto moved = files::moveFileKeeping(temporary_, request_.path);
            if (!moved) return writeFailure(moved.error());
            // False means the name was taken, which is no system error and has its own text.
            if (!*moved) {
                discard();
                return std::unexpected(std::string(kDownloadTargetExists));
            }
        }
        report_.running(head_.size, head_.size, true);
        return Pass::Done;
    }

    // The MD5 of a single-part object is taken as the bytes arrive, starting
    // with those the temporary file already holds.
    std::expected<void, std::string> startDigest(bool readHeld = true) {
        digest_.reset();
        if (!expectedMd5_) return {};
        digest_ = Hasher::start(Hasher::Algorithm::Md5);
        if (!digest_ || !readHeld || file_->size() == 0) return {};
        // These bytes come from an earlier run whose digest state is gone, so they are read back,
        // through a second handle because file_ is open for appending.
        auto held = files::SourceFile::open(temporary_);
        if (!held) return std::unexpected(std::string(kCannotWriteFile) + held.error());
        std::string buffer(1 << 20, '\0');
        for (std::uint64_t left = file_->size(); left > 0;) {
            auto n = held->read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
            if (!n) return std::unexpected(std::string(kCannotWriteFile) + n.error());
            if (*n == 0) break;
            digest_->update(std::string_view(buffer.data(), *n));
            left -= *n;
        }
        return {};
    }

    // Gives up the fetched bytes as well: after a failed write, close or move the next download
    // starts from the first byte.
    std::unexpected<std::string> writeFailure(const std::string& description) {
        discard();
        return std::unexpected(std::string(kCannotWriteFile) + description);
    }

    std::string failureText(const s3::Error& error) const {
        // A request cut short by a stop fails with an error of its own; the cancellation is
        // reported in its place.
        if (error.cancelled || stopped()) return std::string(kDownloadCancelled);
        return s3::objectErrorText(error);
    }

public:
    // Removes the temporary file: after a cancellation, or when its bytes cannot be resumed.
    void discard() {
        // Closes the file before removing it. The path is still empty when place() or the first
        // HEAD failed, and then nothing is removed.
        file_.reset();
        if (!temporary_.empty()) files::removeFile(temporary_);
    }

private:
    const s3::BucketClient& bucket_;
    const DownloadRequest& request_;
    StopHandle& stop_;
    Reporter& report_;
    const DownloadOptions& options_;
    s3::ObjectHead head_;
    std::string temporary_;
    std::optional<files::TargetFile> file_;
    // Set anew in each pass; digest_ exists only while this holds a value, which finish() relies
    // on.
    std::optional<std::string> expectedMd5_;
    std::optional<Hasher> digest_;
};

}  // namespace

// The same path and ETag must give the same name in every run, or nothing could be resumed.
// Hashing leaves 12 hex digits, free of the quotes an ETag carries.
std::string temporaryPathFor(const std::string& path, std::string_view etag) {
    return fmt::format("{}.{}.skiff-download", path, s3::sigv4::sha256Hex(etag).substr(0, 12));
}

std::expected<DownloadedObject, std::string> downloadObject(const s3::BucketClient& bucket,
                                                            const DownloadRequest& request, EventSink& events,
                                                            DownloadOptions options) {
    // Owned by the registry and this call together: the download still asks the handle after its
    // entry is erased.
    auto stop = std::make_shared<StopHandle>();
    downloadRegistry().put(request.id, stop);
    Reporter report(events, request, options.progressInterval);
    report.running(0, 0, true);
    Download download(bucket, request, *stop, report, options);
    auto outcome = download.run();
    // Erases only its own entry; one that another download has put under the same id stays.
    downloadRegistry().eraseIf(request.id, [&](const std::shared_ptr<StopHandle>& entry) { return entry == stop; });
    // Success is looked at first, so a stop that comes after the file was moved changes nothing.
    if (outcome) {
        report.send(contract::StatusSuccess{});
    } else if (download.stopped()) {
        // The cancelled returns inside the loop leave the temporary file in place; it is removed
        // here.
        download.discard();
        report.send(contract::StatusCancelled{});
        return std::unexpected(std::string(kDownloadCancelled));
    } else {
        report.send(contract::StatusError{outcome.error(), contract::kDownloadErrorCode});
    }
    return outcome;
}

void cancelDownload(const std::string& id) {
    // Only signals: the downloading thread itself removes the file and sends the cancelled event.
    if (auto stop = downloadRegistry().get(id)) (*stop)->stop();
}

}  // namespace skiff::transfer
