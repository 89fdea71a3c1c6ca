// Hashes and Base64 from the platform's own facilities: OpenSSL on Linux,
// BCrypt and CryptoAPI on Windows. The engine needs no more than these.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace skiff::runtime::crypto {

using Sha256 = std::array<unsigned char, 32>;

Sha256 sha256(std::string_view data);
Sha256 hmacSha256(std::string_view key, std::string_view data);

std::string base64Encode(std::string_view bytes);
// None when the text is not Base64 (line breaks and blanks are allowed).
std::optional<std::string> base64Decode(std::string_view text);

// A digest fed piece by piece, for files of any size.
class Hasher {
public:
    enum class Algorithm { Md5, Sha256 };

    // None when the platform refuses the algorithm.
    static std::optional<Hasher> start(Algorithm algorithm);

    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    ~Hasher();

    bool update(std::string_view bytes);
    // The raw digest; none when the platform fails.
    std::optional<std::string> finish();

private:
    struct State;
    explicit Hasher(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace skiff::runtime::crypto
