/*
 * Produces the JSON that leaves the engine, by two routes. The toJson overloads build Json values
 * for progress reports and file details, and dump() turns such a value into text. writeJson and
 * writeListingJson skip the value tree and append file lists straight to a string, with
 * appendString doing the escaping. File details exist on both routes, so a field added to one has
 * to be added to the other.
 */
#include "contract/encode.hpp"

#include <cmath>

#include "contract/utf8.hpp"

namespace skiff::contract {
namespace {

// JSON has no spelling for NaN or infinity, so a progress or speed computed from a division by
// zero goes out as null.
Json finiteOrNull(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Appends `text` as a JSON string, escaped as the JSON library escapes it.
void appendString(std::string& out, std::string_view text) {
    // Repairs the whole text and starts again, so the loop below sees valid UTF-8. This ends after
    // one repeat as long as lossyUtf8 returns valid text.
    if (!isValidUtf8(text)) return appendString(out, lossyUtf8(text));
    out += '"';
    // Start of the run not yet copied. For a"b the quote at index 1 flushes a, sets this to 2 and
    // writes the escape; the b is appended after the loop.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        // The comparison needs the unsigned byte: with a signed char, UTF-8 bytes from 0x80 up
        // would be negative and be escaped as control characters.
        if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[ch >> 4];
                out += hex[ch & 0xF];
            }
        }
    }
    out.append(text.substr(plain));
    out += '"';
}

// Merges several lambdas into one overload set for std::visit. A variant alternative that no
// lambda accepts fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}  // namespace

Json toJson(const FileDetail& detail) {
    Json out = Json::object();
    out["id"] = detail.id;
    out["path"] = detail.path;
    out["relativePath"] = detail.relativePath;
    out["isDir"] = detail.isDir;
    return out;
}

Json toJson(const std::vector<FileDetail>& details) {
    Json out = Json::array();
    // Json has no reserve of its own, so this reaches the underlying array. It requires the value
    // to be an array already; on a null value get_ref would throw.
    out.get_ref<Json::array_t&>().reserve(details.size());
    for (const auto& detail : details) out.push_back(toJson(detail));
    return out;
}

namespace {

// Wraps the numbers in an object under the state's name, for example
// {"uploading":{"progress":...,"bytesUploaded":...}}. Uploads and downloads differ in the two
// names passed in.
Json runningJson(const char* name, const char* bytesName, double progress, std::uint64_t bytes, std::uint64_t total,
                 double speed) {
    Json fields = Json::object();
    fields["progress"] = finiteOrNull(progress);
    fields[bytesName] = bytes;
    fields["totalBytes"] = total;
    fields["speed"] = finiteOrNull(speed);
    Json out = Json::object();
    out[name] = std::move(fields);
    return out;
}

Json errorJson(const StatusError& s) {
    Json fields = Json::object();
    fields["message"] = s.message;
    fields["code"] = s.code;
    // Written when true and left out otherwise, so a reader must take absence as false.
    if (s.resumable) fields["resumable"] = true;
    Json out = Json::object();
    out["error"] = std::move(fields);
    return out;
}

}  // namespace

// Finished states are bare strings, while running and failed ones are objects with a single
// member. Readers have to handle both forms.
Json toJson(const UploadStatus& status) {
    return std::visit(Overloaded{
                          [](const StatusSuccess&) { return Json("success"); },
                          [](const StatusCancelled&) { return Json("cancelled"); },
                          [](const StatusUploading& s) {
                              return runningJson("uploading", "bytesUploaded", s.progress, s.bytesUploaded,
                                                 s.totalBytes, s.speed);
                          },
                          [](const StatusError& s) { return errorJson(s); },
                      },
                      status);
}

Json toJson(const DownloadProgress& progress) {
    Json out = Json::object();
    out["id"] = progress.id;
    out["key"] = progress.key;
    out["path"] = progress.path;
    out["status"] = std::visit(Overloaded{
                                   [](const StatusSuccess&) { return Json("success"); },
                                   [](const StatusCancelled&) { return Json("cancelled"); },
                                   [](const DownloadRunning& s) {
                                       return runningJson("downloading", "bytesDownloaded", s.progress,
                                                          s.bytesDownloaded, s.totalBytes, s.speed);
                                   },
                                   [](const StatusError& s) { return errorJson(s); },
                               },
                               progress.status);
    out["timestamp"] = progress.timestamp;
    return out;
}

Json toJson(const UploadProgress& progress) {
    Json out = Json::object();
    out["fileId"] = progress.fileId;
    out["filename"] = progress.filename;
    out["url"] = progress.url;
    out["status"] = toJson(progress.status);
    out["timestamp"] = progress.timestamp;
    return out;
}

std::string writeJson(const std::vector<FileDetail>& details) {
    std::string out;
    std::size_t estimate = 2;
    // The fixed text of an item, with quotes and comma, takes at most 52 bytes, so 96 leaves 44
    // for escapes. A low estimate costs a reallocation, not correctness.
    for (const auto& detail : details) estimate += 96 + detail.id.size() + detail.path.size() + detail.relativePath.size();
    out.reserve(estimate);
    out += '[';
    for (std::size_t i = 0; i < details.size(); ++i) {
        const FileDetail& detail = details[i];
        // The comma goes before every item but the first, so an empty list gives [].
        if (i) out += ',';
        out += "{\"id\":";
        appendString(out, detail.id);
        out += ",\"path\":";
        appendString(out, detail.path);
        out += ",\"relativePath\":";
        appendString(out, detail.relativePath);
        out += detail.isDir ? ",\"isDir\":true}" : ",\"isDir\":false}";
    }
    out += ']';
    return out;
}

// Both members are present even when empty: {"files":[],"skipped":[]}.
std::string writeListingJson(const FileListing& listing) {
    std::string out = "{\"files\":" + writeJson(listing.files) + ",\"skipped\":[";
    for (std::size_t i = 0; i < listing.skipped.size(); ++i) {
        const SkippedEntry& entry = listing.skipped[i];
        if (i) out += ',';
        out += "{\"path\":";
        appendString(out, entry.path);
        out += ",\"relativePath\":";
        appendString(out, entry.relativePath);
        out += ",\"error\":";
        appendString(out, entry.error);
        out += '}';
    }
    out += "]}";
    return out;
}

// Compact output with non-ASCII text left as UTF-8. The replace handler substitutes U+FFFD for
// invalid bytes, where the library's default would throw.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace skiff::contract
