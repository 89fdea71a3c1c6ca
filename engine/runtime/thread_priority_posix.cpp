#include "runtime/thread_priority.hpp"

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace skiff::runtime {
namespace {

// Nice steps below the process: a thread ten steps lower gets about a tenth of
// a core that a normal thread also wants, and all of an idle one.
constexpr int kBackgroundSteps = 10;
constexpr int kLowestNice = 19;

}  // namespace

void setThisThreadPriority(ThreadPriority priority) {
    if (priority == ThreadPriority::Normal) return;
#ifdef __linux__
    // Linux keeps a nice value per thread, addressed by its thread id.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return;
    const int lowered = current + kBackgroundSteps;
    setpriority(PRIO_PROCESS, tid, lowered > kLowestNice ? kLowestNice : lowered);
#endif
}

}  // namespace skiff::runtime
