// Seals short secrets (the buckets' secret keys) with AES-256-GCM under the
// master key, so the database file never holds them in a readable form.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace skiff::store {

inline constexpr std::size_t kMasterKeyBytes = 32;
using MasterKeyBytes = std::array<std::uint8_t, kMasterKeyBytes>;

class SecretBox {
public:
    explicit SecretBox(const MasterKeyBytes& key) : key_(key) {}

    // Base64 of nonce, ciphertext and tag; a fresh random nonce every time.
    std::expected<std::string, std::string> seal(std::string_view plain) const;
    // Fails when the text was not sealed under this key or was altered.
    std::expected<std::string, std::string> open(std::string_view sealed) const;

private:
    MasterKeyBytes key_;
};

// Random bytes from OpenSSL's generator.
std::expected<MasterKeyBytes, std::string> randomMasterKey();

}  // namespace skiff::store
