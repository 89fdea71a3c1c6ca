// Writing engine results and events. Keys come out in the documented order and
// doubles that are not finite become null.
#pragma once

#include <string>
#include <vector>

#include "contract/wire.hpp"

namespace skiff::contract {

Json toJson(const FileDetail& detail);
Json toJson(const std::vector<FileDetail>& details);
Json toJson(const UploadStatus& status);
Json toJson(const UploadProgress& progress);
Json toJson(const DownloadProgress& progress);

// The same text as dump(toJson(details)), written straight from the entries:
// listings of a hundred thousand files would otherwise spend most of their
// time building and walking a JSON tree.
std::string writeJson(const std::vector<FileDetail>& details);
// {"files": [...], "skipped": [{"path", "relativePath", "error"}, ...]}
std::string writeListingJson(const FileListing& listing);

// Serialises for the bridge. Strings that are not valid UTF-8 are written with
// U+FFFD instead of failing, so no reply or event is ever lost to a bad byte.
std::string dump(const Json& value);

}  // namespace skiff::contract
