// Whether another process runs as the user this one runs as. Windows only
// (the user SID of each process's token); on Linux the callers ask the kernel
// for a uid instead.
#pragma once

#include <cstdint>

namespace skiff::instance {

// False when the process cannot be opened or its token read: a process of
// another user cannot be, unless this one runs elevated.
bool processIsThisUser(std::uint32_t processId);

}  // namespace skiff::instance
