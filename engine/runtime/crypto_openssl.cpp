/*
 * Computes digests, HMACs and Base64 through OpenSSL. The one-shot functions fill a fixed array or
 * a presized string and return it. Hasher instead keeps an EVP context between calls: start sets
 * it up, update feeds it in order, and finish closes the digest, after which that Hasher takes no
 * more bytes.
 */
#include "runtime/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace skiff::runtime::crypto {

namespace {

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

Sha256 sha256(std::string_view data) {
    Sha256 digest{};
    SHA256(bytesOf(data), data.size(), digest.data());
    return digest;
}

Sha256 hmacSha256(std::string_view key, std::string_view data) {
    Sha256 out{};
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytesOf(data), data.size(), out.data(), &size);
    return out;
}

std::string base64Encode(std::string_view bytes) {
    // Three bytes become four characters, a partial group rounded up: 4 bytes give 4 * (6 / 3) =
    // 8. EVP_EncodeBlock also writes a terminating zero, which falls on the string's own.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(bytes),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Room for more than the text can hold: 8 characters reserve 9 bytes for at most 6. The real
    // length is known only after both decoding calls.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    if (!ctx) return std::nullopt;
    EVP_DecodeInit(ctx);
    int written = 0, tail = 0;
    const int updated = EVP_DecodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written, bytesOf(text),
                                         static_cast<int>(text.size()));
    // The final call reports a group left incomplete, so text that ends mid-group fails here even
    // when the update went well.
    const int finished =
        updated < 0 ? -1 : EVP_DecodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &tail);
    EVP_ENCODE_CTX_free(ctx);
    if (updated < 0 || finished < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(written + tail));
    return out;
}

struct Hasher::State {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context;
};

Hasher::Hasher(std::unique_ptr<State> state) : state_(std::move(state)) {}
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

std::optional<Hasher> Hasher::start(Algorithm algorithm) {
    auto state = std::make_unique<State>();
    // Owned by the state at once, so the early return below frees it.
    state->context.reset(EVP_MD_CTX_new());
    const EVP_MD* md = algorithm == Algorithm::Md5 ? EVP_md5() : EVP_sha256();
    if (!state->context || EVP_DigestInit_ex(state->context.get(), md, nullptr) != 1) return std::nullopt;
    return Hasher(std::move(state));
}

bool Hasher::update(std::string_view bytes) {
    return EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) == 1;
}

std::optional<std::string> Hasher::finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context.get(), digest, &length) != 1) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace skiff::runtime::crypto
