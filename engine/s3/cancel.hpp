// Stops S3 requests from another thread: every request in flight is abandoned
// at once (its connection is closed), a retry back-off ends, and no further
// attempt starts. One token may serve several requests, one after another or
// at the same time (the parts of one upload).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace skiff::s3 {

class CancelToken {
public:
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Waits for the time given; true when the token was cancelled meanwhile.
    bool sleepFor(std::chrono::milliseconds duration) const;

    // A hook of whoever waits on this token (a transfer, a queue): run once
    // by cancel() while added. None is added when the token is already
    // cancelled. The hook runs under the token's lock: it must only wake.
    std::optional<std::uint64_t> addWaker(std::function<void()> wake);
    void removeWaker(std::uint64_t id);

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::uint64_t, std::function<void()>> wakers_;
    std::uint64_t nextWaker_ = 0;
};

}  // namespace skiff::s3
