/*
 * Leaves the streams alone and asks isatty about standard error.
 */
#include "cli/console.hpp"

#include <unistd.h>

namespace skiff::cli {

void attachParentConsole() {}

bool errorsGoToTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace skiff::cli
