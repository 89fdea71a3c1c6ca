// The system's description of a failure, the tail of most engine error texts:
// the operating system's message for the code, then " (os error N)".
#pragma once

#include <string>

namespace skiff::files {

std::string systemDescription(int code);

// The description of the calling thread's last error (errno on POSIX).
std::string lastSystemDescription();

}  // namespace skiff::files
