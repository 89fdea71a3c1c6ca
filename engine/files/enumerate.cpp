#include "files/enumerate.hpp"

#include <algorithm>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "contract/utf8.hpp"
#include "files/file_system.hpp"

namespace skiff::files {
namespace {

// Ids only need to be unique and unguessable enough for a queue; a generator
// seeded once from the system's entropy avoids a system call per entry.
std::string newId() {
    thread_local boost::uuids::random_generator_mt19937 generate;
    return boost::uuids::to_string(generate());
}

bool isSeparator(char c) { return kPathSeparators.find(c) != std::string_view::npos; }

// One open folder of the walk: its listing and its path as bytes and as text.
struct Folder {
    FolderListing listing;
    std::string path;  // bytes, for the system
    std::string text;  // the same path as text, for the entries
};

std::string joined(const std::string& folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out += folder;
    if (out.empty() || !isSeparator(out.back())) out += kNativeSeparator;
    out += name;
    return out;
}

class Walk {
public:
    explicit Walk(const std::string& path) : base_(parentText(path)) {}

    std::expected<std::vector<contract::FileDetail>, std::string> run(const std::string& path) {
        auto status = statusOf(path);
        if (!status) return fail(kMetadataFailed + status.error());
        if (status->kind != EntryKind::Folder) {
            if (status->kind == EntryKind::File) add(path);
            return std::move(entries_);
        }
        if (auto opened = open(path, path, nullptr); !opened) return std::unexpected(opened.error());

        while (!stack_.empty()) {
            Folder& folder = stack_.back();
            auto entry = folder.listing.next();
            if (!entry) return fail(std::move(entry.error()));
            if (!*entry) {
                stack_.pop_back();
                continue;
            }
            const auto& [name, kind] = **entry;
            if (kind == EntryKind::Other) continue;
            std::string childText = joined(folder.text, contract::isValidUtf8(name) ? name : contract::lossyUtf8(name));
            if (kind == EntryKind::File) {
                add(std::move(childText));
                continue;
            }
            if (auto opened = open(joined(folder.path, name), std::move(childText), &folder.listing); !opened)
                return std::unexpected(opened.error());
        }
        return std::move(entries_);
    }

private:
    std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

    bool isAncestor(const FolderId& id) const {
        for (const Folder& folder : stack_)
            if (folder.listing.id() == id) return true;
        return false;
    }

    // Opens a folder's listing and puts it on the stack, unless it is already
    // being walked: going round such a loop by path, the system would stop at
    // its limit of links, so that is what is reported.
    std::expected<void, std::string> open(std::string path, std::string text, const FolderListing* parent) {
        auto listing = FolderListing::open(path, parent);
        if (!listing) return std::unexpected(std::move(listing.error()));
        if (isAncestor(listing->id())) return std::unexpected(kMetadataFailed + loopDescription());
        stack_.push_back({std::move(*listing), std::move(path), std::move(text)});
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
    while (rest.size() > 1 && isSeparator(rest.back())) rest.remove_suffix(1);
    const auto slash = rest.find_last_of(kPathSeparators);
    if ((rest.size() == 1 && isSeparator(rest[0])) || slash == std::string_view::npos) return "";  // the root, or a bare name
    rest = rest.substr(0, slash);
    while (rest.size() > 1 && isSeparator(rest.back())) rest.remove_suffix(1);
    return std::string(rest.empty() ? "/" : rest);
}

std::expected<std::vector<contract::FileDetail>, std::string> listFiles(const std::string& path) {
    // Written with the system's own separator throughout, so that every relative
    // path is too (Windows takes either slash, and pickers hand over both).
    std::string picked = path;
    std::ranges::replace_if(picked, isSeparator, kNativeSeparator);
    return Walk(picked).run(picked);
}

}  // namespace skiff::files
