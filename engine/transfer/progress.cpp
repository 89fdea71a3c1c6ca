/*
 * Turns the byte counts of an upload's parts into progress events. PartTally adds the parts up
 * under its lock and passes a sample to ProgressReporter, whose worker takes it from the one-slot
 * ProgressChannel, works out fraction and speed, and publishes through emitStatus. With a single
 * slot, a slow event sink holds the senders back instead of letting samples pile up. Once finish()
 * returns, the worker emits nothing more.
 */
#include "transfer/progress.hpp"

#include <algorithm>

#include "contract/encode.hpp"

namespace skiff::transfer {

namespace {

std::uint64_t nowSeconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch gives 0, as a negative count would wrap to a huge unsigned
    // number.
    return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::floor<std::chrono::seconds>(since).count());
}

std::chrono::nanoseconds elapsedSince(std::chrono::system_clock::time_point start) {
    const auto elapsed = std::chrono::system_clock::now() - start;
    return elapsed.count() < 0 ? std::chrono::nanoseconds(0)
                               : std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
}

}  // namespace

void emitStatus(EventSink& events, const ItemLabel& label, contract::UploadStatus status) {
    try {
        contract::UploadProgress progress{label.fileId, label.filename, label.url, std::move(status), nowSeconds()};
        events.publish(contract::kUploadProgressEvent, contract::toJson(progress));
    } catch (...) {
        // An event that cannot be built or sent is dropped; the item goes on.
    }
}

void emitAnnouncement(EventSink& events, const ItemLabel& label) {
    emitStatus(events, label, contract::StatusUploading{0, 0, 0, 0});
}

contract::StatusUploading runningStatus(const ProgressSample& sample, std::uint64_t totalBytes) {
    const double bytes = static_cast<double>(sample.bytesUploaded);
    // The min keeps the unsigned subtraction from wrapping when bytesBefore is the larger. With
    // 100 bytes uploaded, 40 of them held from before, 3 seconds give a speed of 20 bytes per
    // second.
    const double sent = static_cast<double>(sample.bytesUploaded - std::min(sample.bytesBefore, sample.bytesUploaded));
    const double seconds = std::chrono::duration<double>(sample.elapsed).count();
    // A zero interval gives a speed that is not finite, which is written as null.
    return {bytes / static_cast<double>(totalBytes), sample.bytesUploaded, totalBytes, sent / seconds};
}

void ProgressChannel::send(const ProgressSample& sample) {
    std::unique_lock lock(mutex_);
    // Closing also ends this wait, and the sample still in hand is then dropped.
    changed_.wait(lock, [this] { return !slot_ || closed_; });
    if (closed_) return;
    slot_ = sample;
    changed_.notify_all();
}

std::optional<ProgressSample> ProgressChannel::receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return slot_ || closed_; });
    // A sample left in the slot at closing is still handed out; the call after it returns none.
    // Emptying the slot lets a waiting sender go on.
    auto sample = std::exchange(slot_, std::nullopt);
    changed_.notify_all();
    return sample;
}

void ProgressChannel::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

ProgressReporter::ProgressReporter(runtime::Runtime& runtime, EventSink& events, ItemLabel label,
                                   std::uint64_t totalBytes)
    : state_(std::make_shared<State>()) {
    // The worker shares ownership of the state but holds events by reference, so the sink must
    // outlive it.
    runtime.workers().spawn([state = state_, &events, label = std::move(label), totalBytes] {
        while (auto sample = state->channel.receive()) emitStatus(events, label, runningStatus(*sample, totalBytes));
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    });
}

ProgressReporter::~ProgressReporter() { finish(); }

void ProgressReporter::finish() {
    // The destructor calls this again after an explicit finish(). The flag has no lock, so two
    // threads must not finish at once.
    if (finished_) return;
    finished_ = true;
    state_->channel.close();
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->done; });
}

PartTally::PartTally(ProgressReporter& reporter, std::uint64_t heldBytes, std::chrono::milliseconds interval)
    : reporter_(reporter), heldBytes_(heldBytes), interval_(interval), completed_(heldBytes) {}

void PartTally::sent(int part, std::uint64_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    inFlight_[part] = bytes;
    if (now - lastSample_ >= interval_) sample(now);
}

void PartTally::done(int part, std::uint64_t length) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    inFlight_.erase(part);
    // The part leaves inFlight_ and joins completed_ under one lock, so no sample counts it twice
    // or misses it.
    completed_ += length;
    if (now - lastSample_ >= interval_) sample(now);
}

void PartTally::dropped(int part) {
    std::lock_guard lock(mutex_);
    inFlight_.erase(part);
}

void PartTally::close() {
    std::lock_guard lock(mutex_);
    sample(std::chrono::steady_clock::now());
}

void PartTally::sample(std::chrono::steady_clock::time_point now) {
    std::uint64_t counted = completed_;
    for (const auto& [part, bytes] : inFlight_) counted += bytes;
    // With 50 bytes completed and 30 in flight, 80 is reported. If that part restarts and has sent
    // 5, the count is 55 but 80 is reported until the count passes it.
    reported_ = std::max(reported_, counted);
    lastSample_ = now;
    // This can block with mutex_ held, which keeps samples in order but makes other parts' calls
    // wait too.
    reporter_.send({reported_, elapsedSince(start_), heldBytes_});
}

}  // namespace skiff::transfer
