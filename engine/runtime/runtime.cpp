#include "runtime/runtime.hpp"

namespace skiff::runtime {

// Workers block on the network while a request is in flight, so the limit is
// about concurrent calls, not cores.
// A part thread holds one request of a batch's budget (at most 32 each).
Runtime::Runtime(ThreadPriority priority)
    : workers_("skiff-worker", 256, ThreadPool::kDefaultIdleTimeout, priority),
      blocking_("skiff-blocking", 64, ThreadPool::kDefaultIdleTimeout, priority),
      parts_("skiff-part", 256, ThreadPool::kDefaultIdleTimeout, priority) {}

}  // namespace skiff::runtime
