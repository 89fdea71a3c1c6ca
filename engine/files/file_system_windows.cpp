/*
 * Reads a path's kind and size, a file's content and a folder's entries through Win32 handles held
 * by owning pointers. statusOf() and FolderListing::open() share one route: open a handle, then
 * take the metadata from it. A search yields its first entry as it starts, so the listing keeps
 * that entry pending and next() hands it out before asking for another. Entries that are links go
 * back through statusOf(), with a path built from the folder's own.
 */
#include "files/file_system.hpp"

#include <string_view>

#include "files/system_error.hpp"
#include "files/windows_handles.hpp"
#include "runtime/wide_text_windows.hpp"

namespace skiff::files {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The backup flag is what lets a folder be opened as well as a file. INVALID_HANDLE_VALUE is
// turned into null because unique_ptr takes only null as empty; otherwise a failed open would pass
// the callers' checks.
Handle opened(const std::string& path, DWORD access) {
    const HANDLE handle = windows::openForReading(path, access, FILE_FLAG_BACKUP_SEMANTICS);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The id joins the volume's serial number with the file's index on that volume. Something that is
// not on disk gets kind Other, size 0 and the id 0, 0.
struct Metadata {
    EntryKind kind;
    std::uint64_t size;
    FolderId id;
};

// Of the file or folder a handle is open on, links and junctions followed.
std::optional<Metadata> metadataOf(HANDLE handle) {
    // A device has no file information to give.
    if (!windows::isOnDisk(handle)) return Metadata{EntryKind::Other, 0, FolderId{0, 0}};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    const EntryKind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
    // Each 64-bit number arrives as two 32-bit halves: high 1 and low 5 give 4294967301. The cast
    // comes before the shift, since shifting a 32-bit value by 32 is undefined.
    return Metadata{kind, (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                    FolderId{info.dwVolumeSerialNumber,
                             (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow}};
}

// A separator is added only where none ends the folder: "C:\" and "*" give "C:\*", "C:\a" and "b"
// give "C:\a\b". The empty test comes first because back() needs at least one character.
std::string childPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '\\';
    path += name;
    return path;
}

}  // namespace

// Asks for the right to read attributes only, so the content need not be readable.
std::expected<PathStatus, std::string> statusOf(const std::string& path) {
    const Handle handle = opened(path, FILE_READ_ATTRIBUTES);
    if (!handle) return std::unexpected(lastSystemDescription());
    const auto metadata = metadataOf(handle.get());
    // The text is built before the handle's destructor runs, so closing it cannot replace the
    // error being described.
    if (!metadata) return std::unexpected(lastSystemDescription());
    return PathStatus{metadata->kind, metadata->size};
}

std::expected<std::string, std::string> readWholeFile(const std::string& path) {
    const Handle handle = opened(path, GENERIC_READ);
    if (!handle) return std::unexpected(lastSystemDescription());
    std::string data;
    // Only saves reallocations; if the size is unknown or 0, the loop still reads until the end.
    if (LARGE_INTEGER size{}; GetFileSizeEx(handle.get(), &size) && size.QuadPart > 0)
        data.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr)) {
            // The end may show as this error or as a successful read of 0 bytes; both finish the
            // loop normally.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return std::unexpected(lastSystemDescription());
        }
        if (got == 0) break;
        data.append(buffer, got);
    }
    return data;
}

std::string loopDescription() { return systemDescription(ERROR_CANT_RESOLVE_FILENAME); }

struct FolderListing::State {
    // A search handle must be closed with FindClose(), not CloseHandle(), hence a closer of its
    // own.
    struct FindCloser {
        void operator()(HANDLE handle) const { FindClose(handle); }
    };
    // Kept for next(), which needs a full path to follow a link among the entries.
    std::string path;
    // Null when the folder gave no entry at all; next() then ends at once.
    std::unique_ptr<void, FindCloser> find;
    WIN32_FIND_DATAW pending{};  // the entry FindFirstFileExW gave, not handed out yet
    bool hasPending = false;
};

FolderListing::FolderListing(std::unique_ptr<State> state, FolderId id) : state_(std::move(state)), id_(id) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;

// The parent is not used here: the path is opened in full each time.
std::expected<FolderListing, std::string> FolderListing::open(const std::string& path, const FolderListing*) {
    // The folder itself, for its identity: the walk must know a folder a junction leads back to.
    const Handle folder = opened(path, FILE_READ_ATTRIBUTES);
    if (!folder) return std::unexpected(kListingFailed + lastSystemDescription());
    const auto metadata = metadataOf(folder.get());
    if (!metadata) return std::unexpected(kMetadataFailed + lastSystemDescription());

    auto state = std::make_unique<State>();
    state->path = path;
    // The basic level leaves out the short 8.3 names, and the large fetch asks for bigger batches
    // per query. For "C:\a" the pattern searched is "C:\a\*".
    const HANDLE find = FindFirstFileExW(runtime::wideText(childPath(path, "*")).c_str(), FindExInfoBasic,
                                         &state->pending, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // A folder without even "." and ".." (a drive's root may be empty).
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return std::unexpected(kListingFailed + lastSystemDescription());
    } else {
        state->find.reset(find);
        state->hasPending = true;
    }
    return FolderListing(std::move(state), metadata->id);
}

std::expected<std::optional<FolderEntry>, std::string> FolderListing::next() {
    State& state = *state_;
    for (;;) {
        if (!state.hasPending) {
            // Without a search there is nothing to advance, and the last error would belong to
            // some other call, so the null test comes first in both conditions. Only
            // ERROR_NO_MORE_FILES is a normal end.
            if (!state.find || !FindNextFileW(state.find.get(), &state.pending)) {
                if (!state.find || GetLastError() == ERROR_NO_MORE_FILES) return std::nullopt;
                return std::unexpected(lastSystemDescription());
            }
        }
        // Cleared before the entry is looked at, so that skipping "." or ".." moves on to the next
        // entry instead of meeting the same one again.
        state.hasPending = false;
        const WIN32_FIND_DATAW& found = state.pending;
        const std::wstring_view wideName = found.cFileName;
        if (wideName == L"." || wideName == L"..") continue;
        // Copied out as UTF-8, because the next FindNextFileW() overwrites the pending entry.
        std::string name = runtime::utf8Text(wideName);
        // A link or junction is followed to what it leads to; anything else is told by its attributes.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            auto status = statusOf(childPath(state.path, name));
            // A link with an unreachable target is returned as an entry with its reason, so the
            // rest of the folder can still be listed.
            if (!status) return FolderEntry{std::move(name), EntryKind::Unreachable, kMetadataFailed + status.error()};
            return FolderEntry{std::move(name), status->kind};
        }
        const EntryKind kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder
                               : (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)  ? EntryKind::Other
                                                                                   : EntryKind::File;
        return FolderEntry{std::move(name), kind};
    }
}

}  // namespace skiff::files
