/*
 * Runs queued tasks on detached threads that are started on demand. spawn queues a task and either
 * starts a thread or wakes one; run takes tasks in order until it idles out or the pool stops. The
 * counters, the queue and the stop flag are shared under one mutex.
 */
#include "runtime/thread_pool.hpp"

#include <thread>

#include "runtime/thread_name.hpp"

namespace skiff::runtime {

ThreadPool::ThreadPool(std::string name, std::size_t maxThreads, std::chrono::milliseconds idleTimeout,
                       ThreadPriority priority)
    : name_(std::move(name)),
      maxThreads_(maxThreads == 0 ? 1 : maxThreads),
      idleTimeout_(idleTimeout),
      priority_(priority) {}

ThreadPool::~ThreadPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    queue_.clear();
    wake_.notify_all();
    // The threads are detached and use this object's members, so destruction must wait for the
    // last one to leave.
    allExited_.wait(lock, [this] { return threads_ == 0; });
}

void ThreadPool::spawn(Task task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
    // Only start a thread when no idle one will pick the task up.
    if (idle_ < queue_.size() && threads_ < maxThreads_) {
        // Counted here, not in run, so that spawns made before the thread starts respect the
        // limit.
        ++threads_;
        std::thread([this] { run(); }).detach();
    } else {
        wake_.notify_one();
    }
}

std::size_t ThreadPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

void ThreadPool::run() {
    nameThisThread(name_);
    setThisThreadPriority(priority_);
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        const bool woke = wake_.wait_for(lock, idleTimeout_, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_ || !woke) break;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // destroy captures outside the lock
        lock.lock();
    }
    if (--threads_ == 0) allExited_.notify_all();
}

}  // namespace skiff::runtime
