#include "runtime/runtime.hpp"

namespace skiff::runtime {

// Workers block on the network while a request is in flight, so the limit is
// about concurrent calls, not cores.
Runtime::Runtime() : workers_("skiff-worker", 256), blocking_("skiff-blocking", 64) {}

}  // namespace skiff::runtime
