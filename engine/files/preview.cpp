/*
 * Builds a preview string from a local file, refusing it by size and then by name before any
 * content is read. Text must be valid UTF-8 and is cut to the line limit, while an image is
 * encoded whole.
 */
#include "files/preview.hpp"

#include <string_view>

#include "contract/utf8.hpp"
#include "files/file_system.hpp"
#include "runtime/crypto.hpp"

namespace skiff::files {
namespace {

enum class Kind { Text, Image, Unsupported };

// The subtype is the ending without its dot, such as "png", and is empty unless the kind is Image.
// It points into a string literal, so it outlives the path.
struct Decision {
    Kind kind;
    std::string_view subtype;
};

// By the ending of the path alone, case-sensitive; the content is never inspected.
Decision decide(std::string_view path) {
    if (path.ends_with(".txt")) return {Kind::Text, {}};
    for (std::string_view ending : {".png", ".jpg", ".jpeg"})
        if (path.ends_with(ending)) return {Kind::Image, ending.substr(1)};
    return {Kind::Unsupported, {}};
}

// The cut falls just before the line feed that ends the last allowed line. A text with fewer feeds
// than the limit comes back whole, its final feed included.
std::string firstLines(std::string_view text) {
    std::size_t end = 0;
    for (std::size_t lines = 0; lines < PREVIEW_MAX_LINES; ++lines) {
        const auto feed = text.find('\n', end);
        if (feed == std::string_view::npos) return std::string(text);
        if (lines + 1 == PREVIEW_MAX_LINES) return std::string(text.substr(0, feed));
        end = feed + 1;
    }
    return std::string(text);
}

}  // namespace

std::expected<std::string, std::string> previewFile(const std::string& path) {
    const auto status = statusOf(path);
    if (!status) return std::unexpected(kMetadataFailed + status.error());
    // A file of exactly 10485760 bytes still passes.
    if (status->size > PREVIEW_MAX_BYTES)
        return std::unexpected(std::string("文件大小超过 10MB 限制"));

    const Decision decision = decide(path);
    if (decision.kind == Kind::Unsupported) return std::unexpected(std::string("不支持的文件类型"));

    auto bytes = readWholeFile(path);
    if (decision.kind == Kind::Text) {
        if (!bytes) return std::unexpected("无法读取文件：" + bytes.error());
        // The whole file is checked, so a bad byte after the last line shown also refuses the
        // preview.
        if (!contract::isValidUtf8(*bytes)) return std::unexpected(std::string("无法读取文件：stream did not contain valid UTF-8"));
        return firstLines(*bytes);
    }
    if (!bytes) return std::unexpected("无法读取图片文件：" + bytes.error());
    return "data:image/" + std::string(decision.subtype) + ";base64," + runtime::crypto::base64Encode(*bytes);
}

}  // namespace skiff::files
