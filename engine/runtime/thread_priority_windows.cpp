/*
 * Lowers the calling thread to below-normal priority when Background is asked for.
 */
#include "runtime/thread_priority.hpp"

#include <windows.h>

namespace skiff::runtime {

void setThisThreadPriority(ThreadPriority priority) {
    if (priority == ThreadPriority::Normal) return;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace skiff::runtime
