// Progress reporting: the upload-progress events of one item, and the
// reporter that turns the part loop's samples into running events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "contract/wire.hpp"
#include "transfer/context.hpp"

namespace skiff::transfer {

// What every event of one item carries besides its status.
struct ItemLabel {
    std::string fileId;
    std::string filename;  // the object key
    std::string url;
};

// Builds the event with the current time and sends it; a failed send is ignored.
void emitStatus(EventSink& events, const ItemLabel& label, contract::UploadStatus status);

// The first event of every item: running, all four numbers 0.
void emitAnnouncement(EventSink& events, const ItemLabel& label);

struct ProgressSample {
    std::uint64_t bytesUploaded = 0;
    std::chrono::nanoseconds elapsed{0};  // since the multipart upload started; zero if the clock went back
    std::uint64_t bytesBefore = 0;  // of bytesUploaded, those held from before (a resumed upload)
};

// The running status of a sample: progress b / T and the average speed (b - bytesBefore) / E.
contract::StatusUploading runningStatus(const ProgressSample& sample, std::uint64_t totalBytes);

// First in, first out, holding at most one sample: the sender waits while the
// reporter has not taken the previous one.
class ProgressChannel {
public:
    void send(const ProgressSample& sample);
    // The next sample; none once the channel is closed and empty.
    std::optional<ProgressSample> receive();
    void close();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<ProgressSample> slot_;
    bool closed_ = false;
};

// Emits one running event per sample on a worker until its channel closes.
class ProgressReporter {
public:
    ProgressReporter(runtime::Runtime& runtime, EventSink& events, ItemLabel label,
                     std::uint64_t totalBytes);
    // Closes the channel and waits for the reporter, as finish() does.
    ~ProgressReporter();

    void send(const ProgressSample& sample) { state_->channel.send(sample); }
    // Closes the channel and returns once every queued sample has been emitted.
    void finish();

private:
    struct State {
        ProgressChannel channel;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    std::shared_ptr<State> state_;
    bool finished_ = false;
};

// The running progress of a multipart upload whose parts go at once: the
// completed parts plus the body bytes sent of every part in flight. Samples go
// to the reporter at most once per interval and never below the last one: a
// part sent again takes its bytes back only in this count.
class PartTally {
public:
    PartTally(ProgressReporter& reporter, std::uint64_t heldBytes, std::chrono::milliseconds interval);

    // Callable from any thread.
    void sent(int part, std::uint64_t bytes);  // the part's body bytes sent by its current attempt
    void done(int part, std::uint64_t length);
    void dropped(int part);  // the part failed; its bytes no longer count
    // The closing sample, sent whatever the interval: every byte counted so far.
    void close();

private:
    void sample(std::chrono::steady_clock::time_point now);  // under the lock

    ProgressReporter& reporter_;
    const std::uint64_t heldBytes_;
    const std::chrono::milliseconds interval_;
    const std::chrono::system_clock::time_point start_ = std::chrono::system_clock::now();
    std::mutex mutex_;
    std::chrono::steady_clock::time_point lastSample_ = std::chrono::steady_clock::now();
    std::map<int, std::uint64_t> inFlight_;
    std::uint64_t completed_;
    std::uint64_t reported_ = 0;
};

}  // namespace skiff::transfer
