// Stops S3 requests from another thread: a request in flight is abandoned at
// once (its connection is closed), a retry back-off ends, and no further
// attempt starts. One token may serve several requests one after another.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace skiff::s3 {

class CancelToken {
public:
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Waits for the time given; true when the token was cancelled meanwhile.
    bool sleepFor(std::chrono::milliseconds duration) const;

    // The transport's hook: called once by cancel() while set. Returns false
    // when the token is already cancelled.
    bool setWaker(std::function<void()> wake);
    void clearWaker();

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::function<void()> wake_;
};

}  // namespace skiff::s3
