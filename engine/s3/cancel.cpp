#include "s3/cancel.hpp"

namespace skiff::s3 {

void CancelToken::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_.store(true, std::memory_order_release);
    if (wake_) wake_();
    changed_.notify_all();
}

bool CancelToken::sleepFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return cancelled(); });
}

bool CancelToken::setWaker(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (cancelled()) return false;
    wake_ = std::move(wake);
    return true;
}

void CancelToken::clearWaker() {
    std::lock_guard lock(mutex_);
    wake_ = nullptr;
}

}  // namespace skiff::s3
