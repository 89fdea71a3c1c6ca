// Threads whose work can wait while the window draws. A batch of thousands of
// small items keeps every worker busy, and on a machine with few cores the
// page then gets its frames late; at a lower priority these threads still
// take every idle moment of the processor, but give way to the window's
// threads when both want it. Best effort: where the system refuses, the
// thread keeps its priority.
#pragma once

namespace skiff::runtime {

enum class ThreadPriority { Normal, Background };

// Moves the calling thread to `priority`; Normal leaves it as it is.
void setThisThreadPriority(ThreadPriority priority);

}  // namespace skiff::runtime
