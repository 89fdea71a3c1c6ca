/*
 * Shares one cancelled flag between threads and wakes those waiting on it, through hooks or the
 * condition variable.
 */
#include "s3/cancel.hpp"

namespace skiff::s3 {

void CancelToken::cancel() {
    // Setting the flag under the mutex keeps a sleeper from checking it and then missing the
    // notification.
    std::lock_guard lock(mutex_);
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    for (auto& [id, wake] : wakers_) wake();
    changed_.notify_all();
}

bool CancelToken::sleepFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return cancelled(); });
}

std::optional<std::uint64_t> CancelToken::addWaker(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (cancelled()) return std::nullopt;
    const std::uint64_t id = nextWaker_++;
    wakers_.emplace(id, std::move(wake));
    return id;
}

void CancelToken::removeWaker(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    wakers_.erase(id);
}

}  // namespace skiff::s3
