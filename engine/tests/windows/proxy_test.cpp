// The system proxy on Windows: the current user's Internet settings read from
// the registry and the decision taken on them. Each case writes the values with
// RegSetValueExW; the values in place before the test are put back after it.
// One more case is written by scripts/windows-tests.sh with `reg add`.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "s3/proxy.hpp"

namespace skiff {
namespace {

constexpr const wchar_t* kSettings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

using Value = std::variant<std::monostate, DWORD, std::wstring>;  // missing, REG_DWORD or REG_SZ

class InternetSettings {
public:
    InternetSettings() {
        RegCreateKeyExW(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        for (const wchar_t* name : kNames) saved_.push_back(read(name));
    }
    ~InternetSettings() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) write(kNames[i], saved_[i]);
        RegCloseKey(key_);
    }

    void write(const wchar_t* name, const Value& value) {
        if (const auto* number = std::get_if<DWORD>(&value)) {
            RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(number), sizeof *number);
        } else if (const auto* text = std::get_if<std::wstring>(&value)) {
            RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                           static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
        } else {
            RegDeleteValueW(key_, name);
        }
    }

private:
    static constexpr const wchar_t* kNames[] = {L"ProxyEnable", L"ProxyServer", L"ProxyOverride"};

    Value read(const wchar_t* name) const {
        DWORD type = 0, bytes = 0;
        if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return {};
        std::vector<BYTE> data(bytes + sizeof(wchar_t));
        RegQueryValueExW(key_, name, nullptr, &type, data.data(), &bytes);
        if (type == REG_DWORD) return *reinterpret_cast<const DWORD*>(data.data());
        return std::wstring(reinterpret_cast<const wchar_t*>(data.data()));
    }

    HKEY key_ = nullptr;
    std::vector<Value> saved_;
};

TEST(WindowsProxy, RegistryValuesDecideTheProxy) {
    InternetSettings settings;
    const struct {
        const char* label;
        Value enable;
        Value server;
        std::optional<std::string> proxy;
    } cases[] = {
        {"enabled IPv4 address", DWORD{1}, std::wstring(L"127.0.0.1:3128"), "http://127.0.0.1:3128"},
        {"enabled IPv6 address", DWORD{1}, std::wstring(L"[::1]:8080"), "http://[::1]:8080"},
        {"disabled", DWORD{0}, std::wstring(L"127.0.0.1:3128"), std::nullopt},
        {"enabled, another number", DWORD{2}, std::wstring(L"127.0.0.1:3128"), std::nullopt},
        {"a host name", DWORD{1}, std::wstring(L"proxy.example:8080"), std::nullopt},
        {"one per scheme", DWORD{1}, std::wstring(L"http=127.0.0.1:3128;https=127.0.0.1:3129"), std::nullopt},
        {"no port", DWORD{1}, std::wstring(L"127.0.0.1"), std::nullopt},
        {"ProxyEnable missing", {}, std::wstring(L"127.0.0.1:3128"), std::nullopt},
        {"ProxyEnable as text", std::wstring(L"1"), std::wstring(L"127.0.0.1:3128"), std::nullopt},
        {"ProxyServer missing", DWORD{1}, {}, std::nullopt},
        {"ProxyServer as a number", DWORD{1}, DWORD{3128}, std::nullopt},
    };
    for (const auto& row : cases) {
        settings.write(L"ProxyEnable", row.enable);
        settings.write(L"ProxyServer", row.server);
        settings.write(L"ProxyOverride", std::wstring(L"*.local;<local>"));
        const auto read = s3::readSystemProxy(s3::processEnvironment());
        ASSERT_TRUE(read.has_value()) << row.label;
        EXPECT_EQ(read->proxyOverride, "*.local;<local>") << row.label;
        EXPECT_EQ(s3::decideProxy(read), row.proxy) << row.label;
    }
}

// Values written from outside, as the system's own tools write them:
// scripts/windows-tests.sh sets them with `wine reg add` and names the
// decision it expects in SKIFF_EXPECTED_SYSTEM_PROXY ("none" for a direct connection).
TEST(WindowsProxy, ValuesWrittenByRegAddAreRead) {
    const char* expected = std::getenv("SKIFF_EXPECTED_SYSTEM_PROXY");
    if (!expected) GTEST_SKIP() << "run by scripts/windows-tests.sh, which writes the values first";
    const auto decided = s3::decideProxy(s3::readSystemProxy(s3::processEnvironment()));
    EXPECT_EQ(decided.value_or("none"), expected);
}

}  // namespace
}  // namespace skiff
