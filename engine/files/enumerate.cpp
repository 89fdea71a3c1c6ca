#include "files/enumerate.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cerrno>
#include <memory>

#include "files/system_error.hpp"
#include "contract/utf8.hpp"

namespace skiff::files {
namespace {

constexpr const char* kMetadataFailed = "无法获取文件元数据：";
constexpr const char* kListingFailed = "无法读取目录：";

// Ids only need to be unique and unguessable enough for a queue; a generator
// seeded once from the system's entropy avoids a system call per entry.
std::string newId() {
    thread_local boost::uuids::random_generator_mt19937 generate;
    return boost::uuids::to_string(generate());
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// One open folder of the walk: its listing and its path as bytes and as text.
struct Folder {
    Dir dir;
    std::string path;  // bytes, for the system
    std::string text;  // the same path as text, for the entries
    dev_t device;
    ino_t inode;
    bool searchable;  // whether its entries' metadata can be read at all
};

std::string joined(const std::string& folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out += folder;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

class Walk {
public:
    explicit Walk(const std::string& path) : base_(parentText(path)) {}

    std::expected<std::vector<contract::FileDetail>, std::string> run(const std::string& path) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) return fail(kMetadataFailed + lastSystemDescription());
        if (!S_ISDIR(info.st_mode)) {
            if (S_ISREG(info.st_mode)) add(path);
            return std::move(entries_);
        }
        if (auto opened = open(-1, path, path); !opened) return std::unexpected(opened.error());

        while (!stack_.empty()) {
            Folder& folder = stack_.back();
            errno = 0;
            const dirent* entry = readdir(folder.dir.get());
            if (!entry) {
                if (errno != 0) return fail(lastSystemDescription());
                stack_.pop_back();
                continue;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            const int dirFd = dirfd(folder.dir.get());
            // The listing's own type spares a metadata read per file where it can be
            // trusted: a plain file or folder in a folder whose entries can be looked up.
            // Links, unknown types and unsearchable folders get a real metadata read.
            const bool trustType = folder.searchable && (entry->d_type == DT_REG || entry->d_type == DT_DIR);
            bool isFolder = entry->d_type == DT_DIR;
            if (!trustType) {
                if (fstatat(dirFd, entry->d_name, &info, 0) != 0)
                    return fail(kMetadataFailed + lastSystemDescription());
                isFolder = S_ISDIR(info.st_mode);
                if (!isFolder && !S_ISREG(info.st_mode)) continue;
            }
            std::string childText = joined(folder.text, contract::isValidUtf8(name) ? std::string(name) : contract::lossyUtf8(name));
            if (!isFolder) {
                add(std::move(childText));
                continue;
            }
            if (auto opened = open(dirFd, joined(folder.path, name), std::move(childText)); !opened)
                return std::unexpected(opened.error());
        }
        return std::move(entries_);
    }

private:
    std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

    bool isAncestor(const struct stat& info) const {
        for (const Folder& folder : stack_)
            if (folder.inode == info.st_ino && folder.device == info.st_dev) return true;
        return false;
    }

    // Opens a folder's listing and puts it on the stack, unless it is already
    // being walked: going round such a loop by path, the system would stop at
    // its limit of links, so that is what is reported.
    std::expected<void, std::string> open(int parentFd, std::string path, std::string text) {
        const int fd = parentFd < 0 ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                    : ::openat(parentFd, path.c_str() + path.rfind('/') + 1,
                                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return std::unexpected(kListingFailed + lastSystemDescription());
        struct stat info;
        if (fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(kMetadataFailed + systemDescription(error));
        }
        if (isAncestor(info)) {
            ::close(fd);
            return std::unexpected(kMetadataFailed + systemDescription(ELOOP));
        }
        const bool searchable = faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
        DIR* dir = fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(kListingFailed + systemDescription(error));
        }
        stack_.push_back({Dir(dir), std::move(path), std::move(text), info.st_dev, info.st_ino, searchable});
        return {};
    }

    void add(std::string path) {
        contract::FileDetail detail;
        detail.id = newId();
        // A plain text prefix test, not a path comparison.
        detail.relativePath = path.starts_with(base_) ? path.substr(base_.size()) : path;
        detail.path = std::move(path);
        entries_.push_back(std::move(detail));
    }

    const std::string base_;
    std::vector<Folder> stack_;
    std::vector<contract::FileDetail> entries_;
};

}  // namespace

std::string parentText(const std::string& path) {
    std::string_view rest = path;
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    const auto slash = rest.rfind('/');
    if (rest == "/" || slash == std::string_view::npos) return "";  // the root, or a bare name
    rest = rest.substr(0, slash);
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    return std::string(rest.empty() ? "/" : rest);
}

std::expected<std::vector<contract::FileDetail>, std::string> listFiles(const std::string& path) {
    return Walk(path).run(path);
}

}  // namespace skiff::files
