// The current user's proxy values from the Windows registry.
#include "s3/proxy.hpp"

#include <windows.h>

#include <string>

#include "runtime/wide_text_windows.hpp"

namespace skiff::s3 {

namespace {

// Asks twice: the first call has no buffer and yields the size in bytes, the second fills the
// buffer. A value that is not REG_SZ, or that has grown between the calls, fails and gives none.
std::optional<std::string> readText(HKEY key, const wchar_t* name) {
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    // One character more than reported, so the buffer is never empty and ends in a null.
    std::wstring wide(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, wide.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // The reported size counts the terminating null, so the text is cut at the first one.
    wide.resize(wcsnlen(wide.c_str(), wide.size()));
    return runtime::utf8Text(wide);
}

}  // namespace

std::optional<SystemProxySettings> readSystemProxy(const Environment&) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    SystemProxySettings settings;
    DWORD value = 0;
    DWORD bytes = sizeof value;
    if (RegGetValueW(key, nullptr, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &value, &bytes) == ERROR_SUCCESS)
        settings.proxyEnable = value;
    // A value that cannot be read leaves its own field unset and does not stop the others.
    settings.proxyServer = readText(key, L"ProxyServer");
    settings.proxyOverride = readText(key, L"ProxyOverride").value_or("");
    RegCloseKey(key);
    return settings;
}

}  // namespace skiff::s3
