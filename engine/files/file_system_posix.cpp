/*
 * Tells what a path is, reads a file whole and hands out a folder's entries one at a time through
 * POSIX calls, with failures returned as text. A listing owns one directory stream: open() creates
 * it together with the folder's device and inode numbers, and next() advances it until it gives an
 * empty optional. A parent passed to open() must still hold its stream, because the child is
 * opened relative to that stream's descriptor.
 */
#include "files/file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "files/system_error.hpp"

namespace skiff::files {

namespace {

EntryKind kindOf(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return EntryKind::File;
    if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
    return EntryKind::Other;
}

}  // namespace

// stat() follows links, so a link reports the kind and size of its target, and a link that leads
// nowhere is an error.
std::expected<PathStatus, std::string> statusOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(lastSystemDescription());
    return PathStatus{kindOf(info), static_cast<std::uint64_t>(info.st_size)};
}

std::expected<std::string, std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(lastSystemDescription());
    std::string data;
    struct stat info;
    // The size is only a hint for the allocation. The loop below reads until read() gives 0, so a
    // file that grows or reports size 0 is still read to its end.
    if (fstat(fd, &info) == 0 && info.st_size > 0) data.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            // A signal came before any byte was read; the position has not moved, so the same read
            // is tried again.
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

std::string loopDescription() { return systemDescription(ELOOP); }

struct FolderListing::State {
    struct Closer {
        void operator()(DIR* dir) const { closedir(dir); }
    };
    std::unique_ptr<DIR, Closer> dir;
    bool searchable;  // whether its entries' metadata can be read at all
};

FolderListing::FolderListing(std::unique_ptr<State> state, FolderId id) : state_(std::move(state)), id_(id) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;

// With a parent, only the part after the last '/' is opened: "/a/b" gives "b". Without a slash,
// rfind() gives npos, and adding 1 wraps to 0, so the whole text is used. The path must therefore
// name a direct child of the parent and not end in a slash.
std::expected<FolderListing, std::string> FolderListing::open(const std::string& path, const FolderListing* parent) {
    // Opened from the parent's descriptor, so that the system need not look the whole path up again.
    const int fd = parent ? ::openat(dirfd(parent->state_->dir.get()), path.c_str() + path.rfind('/') + 1,
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(kListingFailed + lastSystemDescription());
    struct stat info;
    // Asked of the open descriptor, not the path, so the identity is that of the folder being
    // listed even if the path is renamed meanwhile.
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(kMetadataFailed + systemDescription(error));
    }
    // A folder may be readable but not searchable: its names can be listed while lookups inside it
    // fail. next() uses this to decide whether an entry's listed type is enough.
    const bool searchable = faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
    // On success the stream takes over the descriptor and closedir() closes it; up to here each
    // failure has to close it by hand.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(kListingFailed + systemDescription(error));
    }
    auto state = std::make_unique<State>(State{std::unique_ptr<DIR, State::Closer>(dir), searchable});
    return FolderListing(std::move(state),
                         FolderId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
}

std::expected<std::optional<FolderEntry>, std::string> FolderListing::next() {
    DIR* dir = state_->dir.get();
    for (;;) {
        // readdir() returns null both at the end and on failure, and leaves errno alone at the
        // end. Without this reset an old error would look like a failed listing.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            if (errno != 0) return std::unexpected(lastSystemDescription());
            return std::nullopt;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The listing's own type spares a metadata read per file where it can be
        // trusted: a plain file or folder in a folder whose entries can be looked up.
        // Links, unknown types and unsearchable folders get a real metadata read.
        if (state_->searchable && (entry->d_type == DT_REG || entry->d_type == DT_DIR))
            return FolderEntry{std::string(name), entry->d_type == DT_DIR ? EntryKind::Folder : EntryKind::File};
        struct stat info;
        // Flag 0 follows links, so a link to a folder comes out as a Folder.
        if (fstatat(dirfd(dir), entry->d_name, &info, 0) != 0) {
            // Kept because the second fstatat() may change errno, and the text should say why the
            // target failed.
            const int error = errno;
            // A link whose target cannot be reached is the link's own fault, not the folder's.
            struct stat link;
            if (fstatat(dirfd(dir), entry->d_name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
                return FolderEntry{std::string(name), EntryKind::Unreachable, kMetadataFailed + systemDescription(error)};
            return std::unexpected(kMetadataFailed + systemDescription(error));
        }
        return FolderEntry{std::string(name), kindOf(info)};
    }
}

}  // namespace skiff::files
