/*
 * Seals and opens short texts with AES-256-GCM and carries them as Base64. seal lays out nonce,
 * ciphertext and tag in one buffer and encodes it; open decodes the text, cuts it at the same
 * offsets and returns the plain text only once the tag has matched. Both must use the same key,
 * associated data and layout, so a change to one side makes values sealed earlier unreadable.
 */
#include "store/secret_box.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

namespace skiff::store {
namespace {

// 12 bytes is the nonce length OpenSSL assumes for GCM, so neither side sets a length on the
// context.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// Binds every sealed value to its purpose: a value sealed for something else never opens here.
constexpr std::string_view kAssociatedData = "skiff bucket secret v1";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string opensslError(const char* what) {
    // Takes the oldest error off OpenSSL's queue for this thread; with an empty queue the text is
    // `what` alone.
    const unsigned long code = ERR_get_error();
    char text[256] = {};
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + (code != 0 ? std::string(": ") + text : std::string());
}

std::string toBase64(const std::vector<unsigned char>& bytes) {
    // Each 3 bytes, or part of them, become 4 characters, and EVP_EncodeBlock adds a closing NUL:
    // 28 bytes need 40 + 1. The resize below drops the NUL, which n does not count.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::expected<std::vector<unsigned char>, std::string> fromBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::unexpected(std::string("not Base64"));
    std::vector<unsigned char> out(3 * (text.size() / 4));
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::unexpected(std::string("not Base64"));
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(n);
    // A sealed one-character secret has 12 + 1 + 16 = 29 bytes, so its Base64 is 40 characters
    // ending in "=". Decoding reports 30, and one is taken off. Left in, the extra zero byte would
    // shift the tag, which open finds by counting from the end.
    if (text.ends_with("==")) size -= 2;
    else if (text.ends_with('=')) size -= 1;
    out.resize(size);
    return out;
}

}  // namespace

std::expected<MasterKeyBytes, std::string> randomMasterKey() {
    MasterKeyBytes key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return std::unexpected(opensslError("no random bytes"));
    return key;
}

std::expected<std::string, std::string> SecretBox::seal(std::string_view plain) const {
    // GCM ciphertext is as long as its plain text, so the size is known beforehand: a 40-byte
    // secret takes 12 + 40 + 16 = 68 bytes.
    std::vector<unsigned char> out(kNonceBytes + plain.size() + kTagBytes);
    unsigned char* nonce = out.data();
    unsigned char* body = out.data() + kNonceBytes;
    // A nonce must not repeat under one key, or GCM loses both its secrecy and its protection
    // against changes.
    if (RAND_bytes(nonce, kNonceBytes) != 1) return std::unexpected(opensslError("no random nonce"));

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    // The order is fixed: key and nonce, then the associated data (a null output marks it as
    // such), then the text, and the tag only after the final call.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                          static_cast<int>(kAssociatedData.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), body + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, body + plain.size()) != 1)
        return std::unexpected(opensslError("sealing failed"));
    return toBase64(out);
}

std::expected<std::string, std::string> SecretBox::open(std::string_view sealed) const {
    auto bytes = fromBase64(sealed);
    if (!bytes) return std::unexpected(bytes.error());
    // Has to come before the subtraction below, which is unsigned and would wrap to a huge size.
    // Exactly 28 bytes is allowed: that is a sealed empty text.
    if (bytes->size() < static_cast<std::size_t>(kNonceBytes + kTagBytes))
        return std::unexpected(std::string("sealed value too short"));
    const unsigned char* nonce = bytes->data();
    const unsigned char* body = bytes->data() + kNonceBytes;
    const std::size_t bodySize = bytes->size() - kNonceBytes - kTagBytes;
    // Copied because the control call that sets the tag takes a pointer to non-const data.
    std::vector<unsigned char> tag(body + bodySize, body + bodySize + kTagBytes);

    std::string plain(bodySize, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                          static_cast<int>(kAssociatedData.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, body,
                          static_cast<int>(bodySize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        return std::unexpected(opensslError("opening failed"));
    // The tag is compared here; until then the bytes in plain are unproven and must not leave this
    // function. A wrong key and an altered value both end in this error.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1)
        return std::unexpected(std::string("the sealed value does not open with this key"));
    return plain;
}

}  // namespace skiff::store
