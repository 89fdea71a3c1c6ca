#include "files/digest.hpp"

#include <memory>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "files/source_file.hpp"
#include "runtime/crypto.hpp"

namespace skiff::files {
namespace {

constexpr std::size_t kChunkSize = 1024 * 1024;

// Only reached when the system's cryptography refuses, e.g. a digest its configuration disables.
constexpr std::string_view kDigestFailed = "failed to compute digest";

}  // namespace

std::expected<std::string, std::string> digestFile(const std::string& path, contract::DigestAlgorithm algorithm) {
    auto file = SourceFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));

    using runtime::crypto::Hasher;
    auto hasher = Hasher::start(algorithm == contract::DigestAlgorithm::Md5 ? Hasher::Algorithm::Md5
                                                                           : Hasher::Algorithm::Sha256);
    if (!hasher) return std::unexpected(std::string(kDigestFailed));

    // Read to the end, as a file checksum tool does, whatever size the file had when opened.
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunkSize);
    for (;;) {
        auto got = file->read(chunk.get(), kChunkSize);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) break;
        if (!hasher->update({chunk.get(), *got})) return std::unexpected(std::string(kDigestFailed));
    }

    const auto digest = hasher->finish();
    if (!digest) return std::unexpected(std::string(kDigestFailed));
    return fmt::format("{:02x}", fmt::join(std::span(reinterpret_cast<const unsigned char*>(digest->data()), digest->size()), ""));
}

}  // namespace skiff::files
