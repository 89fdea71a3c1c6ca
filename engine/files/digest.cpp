#include "files/digest.hpp"

#include <openssl/evp.h>

#include <memory>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "files/source_file.hpp"

namespace skiff::files {
namespace {

constexpr std::size_t kChunkSize = 1024 * 1024;

// Only reached when OpenSSL itself refuses, e.g. a digest its configuration disables.
constexpr std::string_view kDigestFailed = "failed to compute digest";

const EVP_MD* digestFor(contract::DigestAlgorithm algorithm) {
    switch (algorithm) {
        case contract::DigestAlgorithm::Md5: return EVP_md5();
        case contract::DigestAlgorithm::Sha256: return EVP_sha256();
    }
    return nullptr;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::expected<std::string, std::string> digestFile(const std::string& path, contract::DigestAlgorithm algorithm) {
    auto file = SourceFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));

    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), digestFor(algorithm), nullptr) != 1)
        return std::unexpected(std::string(kDigestFailed));

    // Read to the end, as a file checksum tool does, whatever size the file had when opened.
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunkSize);
    for (;;) {
        auto got = file->read(chunk.get(), kChunkSize);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) break;
        if (EVP_DigestUpdate(context.get(), chunk.get(), *got) != 1) return std::unexpected(std::string(kDigestFailed));
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::unexpected(std::string(kDigestFailed));
    return fmt::format("{:02x}", fmt::join(std::span(digest, length), ""));
}

}  // namespace skiff::files
