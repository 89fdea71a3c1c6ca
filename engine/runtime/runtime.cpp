#include "runtime/runtime.hpp"

namespace skiff::runtime {
namespace {

constexpr std::chrono::milliseconds kIdleTimeout = std::chrono::seconds(10);

}  // namespace

// Workers block on the network while a request is in flight, so the limit is
// about concurrent calls, not cores.
// A part thread holds one request of a batch's budget (at most 32 each).
Runtime::Runtime(ThreadPriority priority)
    : workers_("skiff-worker", 256, kIdleTimeout, priority),
      blocking_("skiff-blocking", 64, kIdleTimeout, priority),
      parts_("skiff-part", 256, kIdleTimeout, priority) {}

}  // namespace skiff::runtime
