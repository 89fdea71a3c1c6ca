#include "runtime/runtime.hpp"

namespace skiff::runtime {

// Workers block on the network while a request is in flight, so the limit is
// about concurrent calls, not cores.
// A part thread holds one request of a batch's budget (at most 32 each).
Runtime::Runtime()
    : workers_("skiff-worker", 256), blocking_("skiff-blocking", 64), parts_("skiff-part", 256) {}

}  // namespace skiff::runtime
