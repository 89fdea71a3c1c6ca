// The engine's two pools: command calls (and the tasks they start) run on the
// worker pool; reading metadata, directories and files runs on the blocking
// pool so that waiting on a disk never takes a worker's place.
#pragma once

#include "runtime/thread_pool.hpp"

namespace skiff::runtime {

class Runtime {
public:
    Runtime();

    ThreadPool& workers() { return workers_; }
    ThreadPool& blocking() { return blocking_; }

private:
    ThreadPool workers_;
    ThreadPool blocking_;
};

}  // namespace skiff::runtime
