// A pool of named threads that grows when every thread is busy and shrinks
// when threads stay idle. Handlers block on the file system and the network,
// so a slow task must never hold up the next one: a new task starts at once
// as long as the pool is below its limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "runtime/thread_priority.hpp"

namespace skiff::runtime {

class ThreadPool {
public:
    using Task = std::function<void()>;
    static constexpr std::chrono::milliseconds kDefaultIdleTimeout = std::chrono::seconds(10);

    ThreadPool(std::string name, std::size_t maxThreads,
               std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout,
               ThreadPriority priority = ThreadPriority::Normal);
    // Waits for running tasks to finish; tasks still queued are dropped.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void spawn(Task task);

    std::size_t threadCount() const;

private:
    void run();

    const std::string name_;
    const std::size_t maxThreads_;
    const std::chrono::milliseconds idleTimeout_;
    const ThreadPriority priority_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable allExited_;
    std::deque<Task> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace skiff::runtime
