#include "cli/console.hpp"

#include <windows.h>

#include <cstdio>
#include <io.h>

namespace skiff::cli {

namespace {

// A stream already sent to a file or a pipe by the caller keeps its handle.
bool redirected(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attachParentConsole() {
    const bool outRedirected = redirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = redirected(STD_ERROR_HANDLE);
    if (outRedirected && errRedirected) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: nowhere to print
    FILE* stream = nullptr;
    if (!outRedirected) freopen_s(&stream, "CONOUT$", "w", stdout);
    if (!errRedirected) freopen_s(&stream, "CONOUT$", "w", stderr);
    // The console shows UTF-8, the encoding every text here is written in.
    SetConsoleOutputCP(CP_UTF8);
}

bool errorsGoToTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace skiff::cli
