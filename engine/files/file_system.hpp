// What the engine asks of the local file system besides reading a file for
// upload (source_file.hpp): a path's metadata, a folder's entries and a small
// file's whole content. Paths are UTF-8 text; links (and, on Windows,
// junctions) are always followed. Error texts are the system's description.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace skiff::files {

// What may end a folder's name in a path (Windows takes either slash), and
// the one the system writes, which the engine joins names with.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\";
inline constexpr char kNativeSeparator = '\\';
#else
inline constexpr std::string_view kPathSeparators = "/";
inline constexpr char kNativeSeparator = '/';
#endif

inline constexpr const char* kMetadataFailed = "无法获取文件元数据：";
inline constexpr const char* kListingFailed = "无法读取目录：";

// Other: a device, FIFO or socket. Unreachable: a link (or junction) that
// leads nowhere or round in a loop, so that what it stands for is unknown.
enum class EntryKind { File, Folder, Other, Unreachable };

struct PathStatus {
    EntryKind kind;
    std::uint64_t size;
};

std::expected<PathStatus, std::string> statusOf(const std::string& path);

std::expected<std::string, std::string> readWholeFile(const std::string& path);

// The description a walk reports when it comes back to a folder it is in:
// what the system says when it gives up following a loop of links.
std::string loopDescription();

// Which folder an open listing is of, whatever path reached it.
struct FolderId {
    std::uint64_t device;
    std::uint64_t index;
    bool operator==(const FolderId&) const = default;
};

struct FolderEntry {
    std::string name;  // as the system gives it; bytes on POSIX, which may not be UTF-8
    EntryKind kind;
    std::string problem = {};  // for an unreachable link: kMetadataFailed and the system's description
};

// The entries of one folder, read one at a time. Errors are whole engine
// texts, kMetadataFailed or kListingFailed and the system's description.
class FolderListing {
public:
    // `path` is a child of `parent`'s folder when a parent is given.
    static std::expected<FolderListing, std::string> open(const std::string& path, const FolderListing* parent);

    FolderListing(FolderListing&&) noexcept;
    FolderListing& operator=(FolderListing&&) noexcept;
    ~FolderListing();

    FolderId id() const { return id_; }

    // The next entry other than "." and "..", none at the end.
    std::expected<std::optional<FolderEntry>, std::string> next();

private:
    struct State;
    FolderListing(std::unique_ptr<State> state, FolderId id);
    std::unique_ptr<State> state_;
    FolderId id_;
};

}  // namespace skiff::files
