/*
 * Compares the user SID in another process's token with the one in this process's token, byte for
 * byte; a failed step on the other process gives false.
 */
#include <windows.h>

#include <memory>
#include <vector>

#include "instance/process_user.hpp"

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
    // Without a buffer this call fails but sets size to the bytes needed, the SID behind
    // TOKEN_USER included.
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const auto* bytes = static_cast<const unsigned char*>(sid);
    // The SID points into buffer, which is freed on return, so its bytes are copied out.
    return {bytes, bytes + GetLengthSid(sid)};
}

}  // namespace

bool processIsThisUser(std::uint32_t processId) {
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) return false;
    const std::vector<unsigned char> theirs = tokenUser(process.get());
    // Two failed reads would compare equal as empty vectors, hence the emptiness test first.
    // GetCurrentProcess returns a pseudo handle that needs no closing.
    return !theirs.empty() && theirs == tokenUser(GetCurrentProcess());
}

}  // namespace skiff::instance
