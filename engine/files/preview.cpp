#include "files/preview.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "files/system_error.hpp"
#include "contract/utf8.hpp"

namespace skiff::files {
namespace {

enum class Kind { Text, Image, Unsupported };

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

// Reads the whole file; the error is the system's description.
std::expected<std::string, std::string> readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(lastSystemDescription());
    std::string data;
    struct stat info;
    if (fstat(fd, &info) == 0 && info.st_size > 0) data.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(systemDescription(error));
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return data;
}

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

std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace

std::expected<std::string, std::string> previewFile(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::unexpected("无法获取文件元数据：" + lastSystemDescription());
    if (static_cast<std::uint64_t>(info.st_size) > PREVIEW_MAX_BYTES)
        return std::unexpected(std::string("文件大小超过 10MB 限制"));

    const Decision decision = decide(path);
    if (decision.kind == Kind::Unsupported) return std::unexpected(std::string("不支持的文件类型"));

    auto bytes = readWhole(path);
    if (decision.kind == Kind::Text) {
        if (!bytes) return std::unexpected("无法读取文件：" + bytes.error());
        if (!contract::isValidUtf8(*bytes)) return std::unexpected(std::string("无法读取文件：stream did not contain valid UTF-8"));
        return firstLines(*bytes);
    }
    if (!bytes) return std::unexpected("无法读取图片文件：" + bytes.error());
    return "data:image/" + std::string(decision.subtype) + ";base64," + base64(*bytes);
}

}  // namespace skiff::files
