// The terminal the command line was started from. A Windows program built for
// the window has no console of its own: it borrows its parent's, so that
// `skiff --version` typed in a terminal prints there.
#pragma once

namespace skiff::cli {

// Sends standard output and errors to the parent's console where there is one
// and they are not already redirected; does nothing on other systems.
void attachParentConsole();

// Whether standard errors go to a terminal, where a progress line may be redrawn.
bool errorsGoToTerminal();

}  // namespace skiff::cli
