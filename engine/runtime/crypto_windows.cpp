// BCrypt for the hashes and CryptoAPI for Base64: both ship with every
// Windows, so no cryptographic library is built or carried for them.
#include "runtime/crypto.hpp"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

namespace skiff::runtime::crypto {

namespace {

// Providers are opened once and kept: they are safe to share between threads.
BCRYPT_ALG_HANDLE provider(const wchar_t* algorithm, ULONG flags) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, flags) != 0) return nullptr;
    return handle;
}

BCRYPT_ALG_HANDLE md5Provider() {
    static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_MD5_ALGORITHM, 0);
    return handle;
}

BCRYPT_ALG_HANDLE sha256Provider() {
    static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_SHA256_ALGORITHM, 0);
    return handle;
}

BCRYPT_ALG_HANDLE hmacProvider() {
    static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    return handle;
}

PUCHAR bytesOf(std::string_view text) { return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())); }

// One whole digest; the output stays zero if the system fails, which no valid input makes it do.
Sha256 digestOnce(BCRYPT_ALG_HANDLE algorithm, std::string_view key, std::string_view data) {
    Sha256 out{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!algorithm ||
        BCryptCreateHash(algorithm, &hash, nullptr, 0, bytesOf(key), static_cast<ULONG>(key.size()), 0) != 0)
        return out;
    BCryptHashData(hash, bytesOf(data), static_cast<ULONG>(data.size()), 0);
    BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0);
    BCryptDestroyHash(hash);
    return out;
}

}  // namespace

Sha256 sha256(std::string_view data) { return digestOnce(sha256Provider(), {}, data); }

Sha256 hmacSha256(std::string_view key, std::string_view data) { return digestOnce(hmacProvider(), key, data); }

std::string base64Encode(std::string_view bytes) {
    if (bytes.empty()) return {};
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD size = 0;
    if (!CryptBinaryToStringA(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), flags,
                              nullptr, &size))
        return {};
    std::string out(size, '\0');
    if (!CryptBinaryToStringA(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), flags,
                              out.data(), &size))
        return {};
    out.resize(size);  // the terminating zero is not counted on the second call
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // CryptoAPI takes text without its padding too; the engine asks for whole
    // groups of four, padding only at the end, as on every other system.
    std::string compact;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
    if (compact.empty()) return std::string();
    const auto padding = compact.find('=');
    const bool paddedAtTheEnd = padding == std::string::npos ||
                                (padding >= compact.size() - 2 && compact.find_first_not_of('=', padding) == std::string::npos);
    if (compact.size() % 4 != 0 || !paddedAtTheEnd) return std::nullopt;
    DWORD size = 0;
    if (!CryptStringToBinaryA(compact.data(), static_cast<DWORD>(compact.size()), CRYPT_STRING_BASE64, nullptr,
                              &size, nullptr, nullptr))
        return std::nullopt;
    std::string out(size, '\0');
    if (!CryptStringToBinaryA(compact.data(), static_cast<DWORD>(compact.size()), CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE*>(out.data()), &size, nullptr, nullptr))
        return std::nullopt;
    out.resize(size);
    return out;
}

struct Hasher::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ULONG length = 0;
    ~State() {
        if (hash) BCryptDestroyHash(hash);
    }
};

Hasher::Hasher(std::unique_ptr<State> state) : state_(std::move(state)) {}
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

std::optional<Hasher> Hasher::start(Algorithm algorithm) {
    const BCRYPT_ALG_HANDLE handle = algorithm == Algorithm::Md5 ? md5Provider() : sha256Provider();
    auto state = std::make_unique<State>();
    ULONG written = 0;
    if (!handle ||
        BCryptGetProperty(handle, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&state->length),
                          sizeof state->length, &written, 0) != 0 ||
        BCryptCreateHash(handle, &state->hash, nullptr, 0, nullptr, 0, 0) != 0)
        return std::nullopt;
    return Hasher(std::move(state));
}

bool Hasher::update(std::string_view bytes) {
    return BCryptHashData(state_->hash, bytesOf(bytes), static_cast<ULONG>(bytes.size()), 0) == 0;
}

std::optional<std::string> Hasher::finish() {
    std::string digest(state_->length, '\0');
    if (BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(digest.data()), state_->length, 0) != 0)
        return std::nullopt;
    return digest;
}

}  // namespace skiff::runtime::crypto
