#include "files/system_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>

#include "runtime/wide_text_windows.hpp"
#endif

namespace skiff::files {

std::string systemDescription(int code) {
#ifdef _WIN32
    // The wide form, in the user's language, whatever the process's code page.
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string message = runtime::utf8Text(std::wstring_view(buffer ? buffer : L"", buffer ? length : 0));
    LocalFree(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
#else
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not be in the buffer.
    const std::string message = strerror_r(code, buffer, sizeof buffer);
#endif
    return fmt::format("{} (os error {})", message, code);
}

std::string lastSystemDescription() {
#ifdef _WIN32
    return systemDescription(static_cast<int>(GetLastError()));
#else
    return systemDescription(errno);
#endif
}

}  // namespace skiff::files
