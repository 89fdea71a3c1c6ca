// A named pipe; QLocalServer's UserAccessOption already lets only this user
// open it, and the client's process token is compared here as well.
#include <windows.h>

#include <memory>
#include <vector>

#include "instance/instance_platform.hpp"

#include <QDir>

namespace skiff::instance {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user SID of a process's token, as its bytes; empty when it cannot be read.
std::vector<unsigned char> tokenUser(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return {};
    const Handle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return {bytes, bytes + GetLengthSid(sid)};
}

}  // namespace

QString socketName(const QString& key) { return QStringLiteral("skiff-") + key; }

QString userRuntimeFolder() { return QDir::tempPath(); }

QString lockPath(const QString& key) { return userRuntimeFolder() + QStringLiteral("/skiff-") + key + QStringLiteral(".lock"); }

bool peerIsThisUser(std::intptr_t descriptor) {
    ULONG clientId = 0;
    if (!GetNamedPipeClientProcessId(reinterpret_cast<HANDLE>(descriptor), &clientId)) return false;
    const Handle client(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, clientId));
    if (!client) return false;
    const std::vector<unsigned char> theirs = tokenUser(client.get());
    return !theirs.empty() && theirs == tokenUser(GetCurrentProcess());
}

void allowRunningInstanceToRaise() { AllowSetForegroundWindow(ASFW_ANY); }

}  // namespace skiff::instance
