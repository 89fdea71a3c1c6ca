// The engine's pools: command calls (and the tasks they start) run on the
// worker pool; reading metadata, directories and files runs on the blocking
// pool so that waiting on a disk never takes a worker's place; the parts of a
// multipart upload that go at once are read and sent on the part pool.
#pragma once

#include <future>
#include <type_traits>

#include "runtime/thread_pool.hpp"
#include "runtime/thread_priority.hpp"

namespace skiff::runtime {

class Runtime {
public:
    // The window's engine runs its pools at Background, so that a large batch
    // does not take the processor from the page; the command line and the
    // benchmarks have no window to give way to.
    explicit Runtime(ThreadPriority priority = ThreadPriority::Normal);

    ThreadPool& workers() { return workers_; }
    ThreadPool& blocking() { return blocking_; }
    ThreadPool& parts() { return parts_; }

    // Runs file-system work on the blocking pool and waits for its result.
    template <class Work>
    std::invoke_result_t<Work> onBlockingPool(Work work) {
        std::promise<std::invoke_result_t<Work>> done;
        auto result = done.get_future();
        blocking_.spawn([&done, &work] { done.set_value(work()); });
        return result.get();
    }

private:
    ThreadPool workers_;
    ThreadPool blocking_;
    ThreadPool parts_;
};

}  // namespace skiff::runtime
