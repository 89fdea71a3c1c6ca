#include "files/enumerate.hpp"

#include <algorithm>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "contract/utf8.hpp"
#include "contract/wire_path.hpp"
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

// One open folder of the walk: its listing and its path as the system's bytes.
struct Folder {
    FolderListing listing;
    std::string path;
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

    std::expected<contract::FileListing, std::string> run(const std::string& path) {
        auto status = statusOf(path);
        if (!status) return fail(kMetadataFailed + status.error());
        if (status->kind != EntryKind::Folder) {
            if (status->kind == EntryKind::File) add(path);
            return std::move(listing_);
        }
        if (auto opened = open(path, nullptr); !opened) return std::unexpected(opened.error());

        while (!stack_.empty()) {
            Folder& folder = stack_.back();
            auto entry = folder.listing.next();
            if (!entry) return fail(std::move(entry.error()));
            if (!*entry) {
                stack_.pop_back();
                continue;
            }
            auto& [name, kind, problem] = **entry;
            if (kind == EntryKind::Other) continue;
            std::string child = joined(folder.path, name);
            if (kind == EntryKind::File) {
                add(std::move(child));
            } else if (kind == EntryKind::Unreachable) {
                skip(std::move(child), std::move(problem));
            } else if (auto opened = open(std::move(child), &folder.listing); !opened) {
                return std::unexpected(opened.error());
            }
        }
        return std::move(listing_);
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
    // its limit of links, so that is why the entry is skipped.
    std::expected<void, std::string> open(std::string path, const FolderListing* parent) {
        auto listing = FolderListing::open(path, parent);
        if (!listing) return std::unexpected(std::move(listing.error()));
        if (isAncestor(listing->id())) {
            skip(std::move(path), kMetadataFailed + loopDescription());
            return {};
        }
        stack_.push_back({std::move(*listing), std::move(path)});
        return {};
    }

    // The readable text of a path below the base. A prefix test on bytes, not
    // a path comparison; a name's invalid bytes cannot reach past its separator.
    std::string relativeText(const std::string& path) const {
        return contract::lossyUtf8(path.starts_with(base_) ? std::string_view(path).substr(base_.size()) : path);
    }

    void add(std::string path) {
        contract::FileDetail detail;
        detail.id = newId();
        detail.relativePath = relativeText(path);
        detail.path = contract::pathToWire(path);
        listing_.files.push_back(std::move(detail));
    }

    void skip(std::string path, std::string why) {
        listing_.skipped.push_back({contract::pathToWire(path), relativeText(path), std::move(why)});
    }

    const std::string base_;
    std::vector<Folder> stack_;
    contract::FileListing listing_;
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

std::expected<contract::FileListing, std::string> listFiles(const std::string& path) {
    // Written with the system's own separator throughout, so that every relative
    // path is too (Windows takes either slash, and pickers hand over both).
    std::string picked = path;
    std::ranges::replace_if(picked, isSeparator, kNativeSeparator);
    return Walk(picked).run(picked);
}

}  // namespace skiff::files
