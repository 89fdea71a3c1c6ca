#include "runtime/thread_priority.hpp"

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace skiff::runtime {
namespace {

// Nice steps below the process: a thread five steps lower gets about a quarter
// of a core that a normal thread also wants, and all of an idle one. Five was
// enough for the page to keep its frames during a batch of 10,000 items on two
// cores; more would only slow uploads further beside other busy programs.
constexpr int kBackgroundSteps = 5;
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
