// Names the calling thread, for debuggers and the system's tools. Best effort:
// where the system has no way to, the thread stays unnamed.
#pragma once

#include <string>

namespace skiff::runtime {

void nameThisThread(const std::string& name);

}  // namespace skiff::runtime
