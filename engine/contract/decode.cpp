/*
 * Turns the JSON arguments of an engine command into a typed struct, or into one error text for
 * the first problem found. Each public decoder goes, directly or through a helper, to decode(),
 * which sets up an ArgReader, refuses anything but an object and then runs the decoder's lambda.
 * The lambda reads one argument after another and returns at the first bad one, so the reading
 * order decides which error a caller sees. Handlers such as hashFile return that text unchanged,
 * before any work has begun.
 */
#include "contract/decode.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "contract/service_args.hpp"
#include "contract/wire_path.hpp"

namespace skiff::contract {
namespace {

// The JSON library's own word for the value's type, used in the "found ..." part of messages. It
// says "number" for integers and fractions alike, so 1.5 given for an integer reads "expected an
// integer, found number".
const char* typeName(const Json& value) { return value.type_name(); }

// Typed access to one command's arguments. Readers return a value or a finished error text and
// never throw for a missing key or a wrong type. The required readers refuse an explicit null as a
// wrong type, while the optional ones treat null as absent.
class ArgReader {
public:
    // Keeps a reference and a view, not copies, so the JSON and the command name must outlive the
    // reader. decode() holds it as a local for the length of one call.
    ArgReader(const Json& args, std::string_view command) : args_(args), command_(command) {}

    // The argument set itself must be an object before any argument is read.
    std::expected<void, std::string> requireObject() const {
        // find() on a value that is not an object just returns end(), so without this check an
        // array or a number would be reported as a missing key rather than as the wrong kind of
        // argument set.
        if (args_.is_object()) return {};
        return std::unexpected(fmt::format("invalid arguments of command \"{}\": expected an object, found {}",
                                           command_, typeName(args_)));
    }

    // Adds the argument and the command to a bare problem text. Messages from the static helpers
    // below lack both until files() passes them through here.
    std::string error(std::string_view arg, std::string_view problem) const {
        return argumentError(arg, command_, problem);
    }

    // Checks presence and type only. An empty string is accepted, so a decoder or handler that
    // needs more must test for it itself.
    Decoded<std::string> requiredString(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end()) return std::unexpected(error(key, "missing required key"));
        if (!it->is_string())
            return std::unexpected(error(key, fmt::format("expected a string, found {}", typeName(*it))));
        return it->get<std::string>();
    }

    // The result has two layers: the outer one holds an error, the inner one says whether a string
    // was given. Callers therefore test `!value` for failure first and look inside only after
    // that.
    Decoded<std::optional<std::string>> optionalString(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end() || it->is_null()) return std::optional<std::string>{};
        if (!it->is_string())
            return std::unexpected(error(key, fmt::format("expected a string or null, found {}", typeName(*it))));
        return std::optional<std::string>{it->get<std::string>()};
    }

    // Absent or null is false.
    Decoded<bool> optionalBoolean(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end() || it->is_null()) return false;
        if (!it->is_boolean())
            return std::unexpected(error(key, fmt::format("expected a boolean or null, found {}", typeName(*it))));
        return it->get<bool>();
    }

    Decoded<std::int64_t> requiredInteger(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end()) return std::unexpected(error(key, "missing required key"));
        // True for signed and unsigned integers but not for floating-point numbers, so 5 passes
        // and 5.0 is refused.
        if (!it->is_number_integer())
            return std::unexpected(error(key, fmt::format("expected an integer, found {}", typeName(*it))));
        // The parser stores non-negative integers as unsigned, and those above the signed maximum
        // would turn negative in a plain cast. They are capped instead: 18446744073709551615
        // becomes 9223372036854775807 and not -1, so requiredCount does not mistake a huge count
        // for a negative one.
        if (it->is_number_unsigned())
            return static_cast<std::int64_t>(
                std::min<std::uint64_t>(it->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
        return it->get<std::int64_t>();
    }

    // Absent and null both give an empty inner optional, so a caller can keep its default. No
    // range is applied here; readBounded and decodeListObjects compare the result with their own
    // limits.
    Decoded<std::optional<std::int64_t>> optionalInteger(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end() || it->is_null()) return std::optional<std::int64_t>{};
        if (!it->is_number_integer())
            return std::unexpected(error(key, fmt::format("expected an integer or null, found {}", typeName(*it))));
        return std::optional<std::int64_t>{it->get<std::int64_t>()};
    }

    // A whole number of 0 or more.
    Decoded<std::uint64_t> requiredCount(std::string_view key) const {
        auto value = requiredInteger(key);
        if (!value) return std::unexpected(value.error());
        // The sign is tested while the value is still signed. After the cast below, -1 would be
        // the largest unsigned number and pass for a count.
        if (*value < 0) return std::unexpected(error(key, "expected 0 or more"));
        return static_cast<std::uint64_t>(*value);
    }

    // Reads string arguments in the order listed, stopping at the first bad one.
    std::expected<void, std::string> requiredStrings(
        std::initializer_list<std::pair<std::string_view, std::string*>> fields) const {
        // Each value is moved into its target as soon as it is read, so when a later key fails the
        // earlier targets are already filled. Callers must drop the half-filled struct on error,
        // as the decoders here do.
        for (auto [key, field] : fields) {
            auto value = requiredString(key);
            if (!value) return std::unexpected(value.error());
            *field = std::move(*value);
        }
        return {};
    }

    // All or nothing: one item that is not a string refuses the whole array. Order and duplicates
    // are kept, and an empty array gives an empty vector.
    Decoded<std::vector<std::string>> requiredStringArray(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end()) return std::unexpected(error(key, "missing required key"));
        if (!it->is_array())
            return std::unexpected(error(key, fmt::format("expected an array, found {}", typeName(*it))));
        std::vector<std::string> out;
        out.reserve(it->size());
        for (std::size_t i = 0; i < it->size(); ++i) {
            const Json& item = (*it)[i];
            // Items are counted from 0 in the message: ["a", 5] yields "item 1: expected a string,
            // found number".
            if (!item.is_string())
                return std::unexpected(error(key, fmt::format("item {}: expected a string, found {}", i, typeName(item))));
            out.push_back(item.get<std::string>());
        }
        return out;
    }

    // The part shared by the commands that reach a bucket: four required strings, then the service
    // arguments, which are read into the same struct. The strings come first, so a missing
    // bucketName is reported before any problem with the service.
    Decoded<BucketArgs> bucket() const {
        BucketArgs out;
        auto read = requiredStrings({{"bucketName", &out.bucketName}, {"accountId", &out.accountId},
                                     {"accessKey", &out.accessKey}, {"secretKey", &out.secretKey}});
        if (!read) return std::unexpected(read.error());
        // `this->` is needed because the local variable named service hides the member function
        // within its own initialiser.
        if (auto service = this->service(out); !service) return std::unexpected(service.error());
        return out;
    }

    // Passes the whole argument set, since the service arguments lie beside the others at the top
    // level and not in an object of their own. It is separate from bucket() so that decodePresign
    // can read its strings in a different order.
    std::expected<void, std::string> service(BucketArgs& out) const { return readServiceArgs(args_, command_, out); }

    // Decodes the upload list as a unit: the first bad item fails the call, so r2Upload starts no
    // item of a batch that has a malformed one.
    Decoded<std::vector<File>> files(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end()) return std::unexpected(error(key, "missing required key"));
        if (!it->is_array())
            return std::unexpected(error(key, fmt::format("expected an array, found {}", typeName(*it))));
        std::vector<File> out;
        out.reserve(it->size());
        for (std::size_t i = 0; i < it->size(); ++i) {
            auto file = decodeFile((*it)[i]);
            // Puts the item's place, counted from 0, before the helper's text. A second entry
            // without an id gives `item 1: missing required key "id"`, to which error() adds the
            // argument and the command.
            if (!file) return std::unexpected(error(key, fmt::format("item {}: {}", i, file.error())));
            out.push_back(std::move(*file));
        }
        return out;
    }

private:
    // Like requiredString, but for a member of a list item. The text names only the member,
    // because files() knows the item's place and adds the rest.
    static Decoded<std::string> fieldString(const Json& object, std::string_view key) {
        auto it = object.find(key);
        if (it == object.end()) return std::unexpected(fmt::format("missing required key \"{}\"", key));
        if (!it->is_string())
            return std::unexpected(fmt::format("\"{}\" must be a string, found {}", key, typeName(*it)));
        return it->get<std::string>();
    }

    // Reads a tagged choice: the name of the single member says which kind of source it is, as in
    // {"filePath": "/a/b.txt"}. No member, two members or another name are all refused, so a
    // source can never be ambiguous.
    static Decoded<FileSource> decodeSource(const Json& object) {
        auto it = object.find("source");
        if (it == object.end()) return std::unexpected(std::string("missing required key \"source\""));
        const Json& source = *it;
        const auto expected = [&](std::string found) {
            return std::unexpected(fmt::format(
                "\"source\" must be an object with exactly one member, \"filePath\" or \"fileContent\"; found {}",
                found));
        };
        if (!source.is_object()) return expected(typeName(source));
        // Must come before begin() is used: with exactly one member the iterator is sure to point
        // at something, and there is no second member that would go unnoticed.
        if (source.size() != 1) return expected(fmt::format("an object with {} members", source.size()));
        const auto member = source.begin();
        const std::string& name = member.key();
        const Json& value = member.value();
        if (name != "filePath" && name != "fileContent") return expected(fmt::format("member \"{}\"", name));
        if (!value.is_string())
            return std::unexpected(fmt::format("\"source.{}\" must be a string, found {}", name, typeName(value)));
        // Only a path goes through pathFromWire. Content is taken over as the text that was sent.
        if (name == "filePath") return FileSource{FilePath{pathFromWire(value.get_ref<const std::string&>())}};
        return FileSource{FileContent{value.get<std::string>()}};
    }

    // Reads id, source, type and remoteFilename in that order and reports the first problem. Other
    // members of the item are not looked at, unlike in "source", where an extra member is an
    // error.
    static Decoded<File> decodeFile(const Json& item) {
        if (!item.is_object()) return std::unexpected(fmt::format("expected an object, found {}", typeName(item)));
        File file;
        auto id = fieldString(item, "id");
        if (!id) return std::unexpected(id.error());
        file.id = std::move(*id);
        auto source = decodeSource(item);
        if (!source) return std::unexpected(source.error());
        file.source = std::move(*source);
        // The type may be left out or null, and file.type then keeps its initial value. Any other
        // value that is not a string is still an error.
        if (auto type = item.find("type"); type != item.end() && !type->is_null()) {
            if (!type->is_string())
                return std::unexpected(fmt::format("\"type\" must be a string, found {}", typeName(*type)));
            file.type = type->get<std::string>();
        }
        auto key = fieldString(item, "remoteFilename");
        if (!key) return std::unexpected(key.error());
        file.remoteFilename = std::move(*key);
        return file;
    }

    const Json& args_;
    std::string_view command_;
};

// Builds a result from one decoded value, passing an error through unchanged.
template <class T, class U, class Make>
Decoded<T> then(Decoded<U> value, Make make) {
    // make runs only on success, so it can take a plain value and need not know about errors. T
    // has to be named by the caller, since it cannot be deduced from make.
    if (!value) return std::unexpected(std::move(value.error()));
    return make(std::move(*value));
}

// The common entry of the decoders. `command` serves only for error texts and does not select
// anything, so it must be kept equal to the name in the registry's table by hand. `read` runs
// before this returns, which lets the lambdas borrow locals of their callers.
template <class T, class Read>
Decoded<T> decode(const Json& args, std::string_view command, Read read) {
    ArgReader reader(args, command);
    if (auto ok = reader.requireObject(); !ok) return std::unexpected(ok.error());
    return read(reader);
}

}  // namespace

// The path is converted from its wire form here, so the handler receives one that is ready for
// use.
Decoded<PreviewFileArgs> decodePreviewFile(const Json& args) {
    return decode<PreviewFileArgs>(args, "preview_file", [](const ArgReader& r) -> Decoded<PreviewFileArgs> {
        return then<PreviewFileArgs>(r.requiredString("path"), [](std::string p) { return PreviewFileArgs{pathFromWire(p)}; });
    });
}

// Reads the path first and then the flag; an absent or null reportSkipped gives false, and
// getFileDetails then answers with the files alone.
Decoded<GetFileDetailsArgs> decodeGetFileDetails(const Json& args) {
    return decode<GetFileDetailsArgs>(args, "get_file_details", [](const ArgReader& r) -> Decoded<GetFileDetailsArgs> {
        auto path = r.requiredString("path");
        if (!path) return std::unexpected(path.error());
        auto reportSkipped = r.optionalBoolean("reportSkipped");
        if (!reportSkipped) return std::unexpected(reportSkipped.error());
        return GetFileDetailsArgs{pathFromWire(*path), *reportSkipped};
    });
}

// The paths stay in wire form, unlike in the other path decoders. findExistingPaths converts each
// one for its lookup and answers with the string as it was given, so converting here would change
// what the caller gets back.
Decoded<FindExistingPathsArgs> decodeFindExistingPaths(const Json& args) {
    return decode<FindExistingPathsArgs>(args, "find_existing_paths", [](const ArgReader& r) -> Decoded<FindExistingPathsArgs> {
        return then<FindExistingPathsArgs>(r.requiredStringArray("paths"),
                                           [](std::vector<std::string> paths) { return FindExistingPathsArgs{std::move(paths)}; });
    });
}

Decoded<HashFileArgs> decodeHashFile(const Json& args) {
    return decode<HashFileArgs>(args, "hash_file", [](const ArgReader& r) -> Decoded<HashFileArgs> {
        HashFileArgs out;
        std::string algorithm;
        // The algorithm goes into a local string first, because the struct holds an enum value and
        // the name has yet to be matched.
        auto strings = r.requiredStrings({{"path", &out.path}, {"algorithm", &algorithm}});
        if (!strings) return std::unexpected(strings.error());
        out.path = pathFromWire(out.path);
        // Exact names only, as the pages send them.
        if (algorithm == "md5") {
            out.algorithm = DigestAlgorithm::Md5;
        } else if (algorithm == "sha256") {
            out.algorithm = DigestAlgorithm::Sha256;
        } else {
            // Case counts: "MD5" ends here with `expected "md5" or "sha256", found "MD5"`.
            return std::unexpected(
                r.error("algorithm", fmt::format(R"(expected "md5" or "sha256", found "{}")", algorithm)));
        }
        return out;
    });
}

namespace {

// r2_ping and r2_check take the same arguments and share one struct, so the command name, passed
// in for the messages, is all that differs.
Decoded<PingArgs> decodeBucketOnly(const Json& args, std::string_view command) {
    return decode<PingArgs>(args, command, [](const ArgReader& r) -> Decoded<PingArgs> {
        return then<PingArgs>(r.bucket(), [](BucketArgs b) { return PingArgs{std::move(b)}; });
    });
}

}  // namespace

Decoded<PingArgs> decodePing(const Json& args) { return decodeBucketOnly(args, "r2_ping"); }

Decoded<PingArgs> decodeCheck(const Json& args) { return decodeBucketOnly(args, "r2_check"); }

// The bucket is read before the key, so with both at fault the bucket's error is the one reported.
// The key is only required to be a string at this point.
Decoded<DeleteObjectArgs> decodeDeleteObject(const Json& args) {
    return decode<DeleteObjectArgs>(args, "r2_delete_object", [](const ArgReader& r) -> Decoded<DeleteObjectArgs> {
        DeleteObjectArgs out;
        auto bucket = r.bucket();
        if (!bucket) return std::unexpected(bucket.error());
        out.bucket = std::move(*bucket);
        auto key = r.requiredStrings({{"key", &out.key}});
        if (!key) return std::unexpected(key.error());
        return out;
    });
}

namespace {

// The bucket, its optional link domain and the optional bucket id, as the upload commands take them.
template <class Args>
std::expected<void, std::string> readTarget(const ArgReader& r, Args& out) {
    // Works for any struct with bucket, domain and bucketId members; UploadArgs and
    // ResumeUploadArgs use it. Domain and bucketId stay empty optionals when they are not sent.
    auto bucket = r.bucket();
    if (!bucket) return std::unexpected(bucket.error());
    out.bucket = std::move(*bucket);
    auto domain = r.optionalString("domain");
    if (!domain) return std::unexpected(domain.error());
    out.domain = std::move(*domain);
    auto bucketId = r.optionalInteger("bucketId");
    if (!bucketId) return std::unexpected(bucketId.error());
    out.bucketId = *bucketId;
    return {};
}

// An optional whole number within [low, high]; absent or null keeps `value`.
std::expected<void, std::string> readBounded(const ArgReader& r, std::string_view key, int low, int high, int& value) {
    auto read = r.optionalInteger(key);
    if (!read) return std::unexpected(read.error());
    // `!read` above means a bad type, `!*read` means nothing was sent. The second is a success
    // that leaves the caller's default in place.
    if (!*read) return {};
    // Compared as a 64-bit number, before the cast to int. Cast first, 4294967297 would shrink to
    // 1 and pass as a valid limit.
    if (**read < low || **read > high) return std::unexpected(r.error(key, fmt::format("expected {} to {}", low, high)));
    value = static_cast<int>(**read);
    return {};
}

// Both limits are optional, each with its own range: 32 connections pass, 33 give "expected 1 to
// 32". A limit that is not sent keeps the value already in `limits`.
std::expected<void, std::string> readLimits(const ArgReader& r, TransferLimits& limits) {
    if (auto read = readBounded(r, "connectionsPerBatch", 1, 32, limits.connectionsPerBatch); !read) return read;
    return readBounded(r, "partsPerFile", 1, 16, limits.partsPerFile);
}

}  // namespace

// Target, files and limits are all decoded before the handler calls startUpload, so a bad limit at
// the end still stops the whole batch. An empty files array is valid here.
Decoded<UploadArgs> decodeUpload(const Json& args) {
    return decode<UploadArgs>(args, "r2_upload", [](const ArgReader& r) -> Decoded<UploadArgs> {
        UploadArgs out;
        if (auto target = readTarget(r, out); !target) return std::unexpected(target.error());
        auto files = r.files("files");
        if (!files) return std::unexpected(files.error());
        out.files = std::move(*files);
        if (auto limits = readLimits(r, out.limits); !limits) return std::unexpected(limits.error());
        return out;
    });
}

// Needs only the item's id, no bucket or keys. Whether such an item exists is not asked here;
// r2CancelUpload answers null either way.
Decoded<CancelUploadArgs> decodeCancelUpload(const Json& args) {
    return decode<CancelUploadArgs>(args, "r2_cancel_upload", [](const ArgReader& r) -> Decoded<CancelUploadArgs> {
        return then<CancelUploadArgs>(r.requiredString("fileId"),
                                      [](std::string id) { return CancelUploadArgs{std::move(id)}; });
    });
}

Decoded<PresignArgs> decodePresign(const Json& args) {
    return decode<PresignArgs>(args, "r2_presign_url", [](const ArgReader& r) -> Decoded<PresignArgs> {
        PresignArgs out;
        BucketArgs& bucket = out.bucket;
        // Reads the strings itself instead of calling bucket(), so accountId is checked first and
        // the object key comes before the service arguments. That order shows in which error is
        // returned when several are wrong.
        auto strings = r.requiredStrings({{"accountId", &bucket.accountId},
                                          {"accessKey", &bucket.accessKey},
                                          {"secretKey", &bucket.secretKey},
                                          {"bucketName", &bucket.bucketName},
                                          {"key", &out.key}});
        if (!strings) return std::unexpected(strings.error());
        if (auto service = r.service(bucket); !service) return std::unexpected(service.error());
        // The lambda borrows `out`, which is fine because then() calls it at once. The explicit
        // move is needed since a captured variable is not moved on return by itself. No range is
        // applied to expiresIn here.
        return then<PresignArgs>(r.requiredInteger("expiresIn"), [&](std::int64_t seconds) {
            out.expiresIn = seconds;
            return std::move(out);
        });
    });
}

Decoded<ResumeUploadArgs> decodeResumeUpload(const Json& args) {
    return decode<ResumeUploadArgs>(args, "r2_resume_upload", [](const ArgReader& r) -> Decoded<ResumeUploadArgs> {
        ResumeUploadArgs out;
        if (auto target = readTarget(r, out); !target) return std::unexpected(target.error());
        // A reference into `out`, so the fields below are filled in place and go out with it.
        InterruptedUpload& upload = out.upload;
        auto strings = r.requiredStrings({{"fileId", &upload.fileId},
                                          {"path", &upload.path},
                                          {"key", &upload.key},
                                          {"uploadId", &upload.uploadId},
                                          {"modified", &upload.modified}});
        if (!strings) return std::unexpected(strings.error());
        // Converted only after all five strings have been read, since requiredStrings stores the
        // wire form.
        upload.path = pathFromWire(upload.path);
        auto size = r.requiredCount("size");
        if (!size) return std::unexpected(size.error());
        upload.size = *size;
        auto partSize = r.requiredCount("partSize");
        if (!partSize) return std::unexpected(partSize.error());
        // requiredCount lets 0 through, which is right for the size of an empty file but not for a
        // part size: no number of 0-byte parts makes up a file.
        if (*partSize == 0) return std::unexpected(r.error("partSize", "expected 1 or more"));
        upload.partSize = *partSize;
        if (auto limits = readLimits(r, out.limits); !limits) return std::unexpected(limits.error());
        return out;
    });
}

Decoded<DiscardUploadArgs> decodeDiscardUpload(const Json& args) {
    return decode<DiscardUploadArgs>(args, "r2_discard_upload", [](const ArgReader& r) -> Decoded<DiscardUploadArgs> {
        DiscardUploadArgs out;
        auto bucket = r.bucket();
        if (!bucket) return std::unexpected(bucket.error());
        out.bucket = std::move(*bucket);
        auto strings = r.requiredStrings({{"fileId", &out.fileId}, {"key", &out.key}});
        if (!strings) return std::unexpected(strings.error());
        auto intended = r.optionalInteger("intended");
        if (!intended) return std::unexpected(intended.error());
        out.intended = *intended;
        // A record without an upload id names the time its create was sent instead.
        if (out.intended) {
            // The test above asks whether "intended" was sent, not what it holds, so a value of 0
            // also leads here. On this path uploadId may be absent or null.
            auto uploadId = r.optionalString("uploadId");
            if (!uploadId) return std::unexpected(uploadId.error());
            out.uploadId = uploadId->value_or("");
            return out;
        }
        // Without "intended" the upload id is the only thing that names the multipart upload, so
        // leaving it out is an error.
        auto uploadId = r.requiredString("uploadId");
        if (!uploadId) return std::unexpected(uploadId.error());
        out.uploadId = std::move(*uploadId);
        return out;
    });
}

namespace {

// The bucket, then the string arguments in the order listed.
template <class Args>
Decoded<Args> decodeBucketAnd(const Json& args, std::string_view command,
                              std::initializer_list<std::pair<std::string_view, std::string Args::*>> strings) {
    // Capturing the list copies only a handle to its elements, which live until the caller's full
    // expression ends. decode() runs the lambda before that; storing it for later would leave it
    // pointing at dead elements.
    return decode<Args>(args, command, [strings](const ArgReader& r) -> Decoded<Args> {
        Args out;
        auto bucket = r.bucket();
        if (!bucket) return std::unexpected(bucket.error());
        out.bucket = std::move(*bucket);
        for (auto [key, member] : strings) {
            auto value = r.requiredString(key);
            if (!value) return std::unexpected(value.error());
            // Writes through a pointer to member, which lets the caller's table name fields of a
            // struct that does not exist until this lambda creates it.
            out.*member = std::move(*value);
        }
        return out;
    });
}

}  // namespace

Decoded<ListObjectsArgs> decodeListObjects(const Json& args) {
    return decode<ListObjectsArgs>(args, "r2_list_objects", [](const ArgReader& r) -> Decoded<ListObjectsArgs> {
        ListObjectsArgs out;
        auto bucket = r.bucket();
        if (!bucket) return std::unexpected(bucket.error());
        out.bucket = std::move(*bucket);
        // Both pairs must have the same type for the braced list to compile, hence the explicit
        // std::pair around each. The two arguments are optional, and null counts as not sent.
        for (auto [key, field] : {std::pair{"prefix", &out.prefix}, std::pair{"delimiter", &out.delimiter}}) {
            auto value = r.optionalString(key);
            if (!value) return std::unexpected(value.error());
            *field = value->value_or("");
        }
        auto token = r.optionalString("continuationToken");
        if (!token) return std::unexpected(token.error());
        // Stays an optional, so "no token", which asks for the first page, remains distinct from a
        // token that was sent.
        out.continuationToken = std::move(*token);
        auto maxKeys = r.optionalInteger("maxKeys");
        if (!maxKeys) return std::unexpected(maxKeys.error());
        if (*maxKeys) {
            // The range is checked before the cast to int, as in readBounded: 1 and 1000 pass, 0
            // and 1001 do not. When nothing is sent, maxKeys keeps the default of the struct.
            if (**maxKeys < 1 || **maxKeys > 1000) return std::unexpected(r.error("maxKeys", "expected 1 to 1000"));
            out.maxKeys = static_cast<int>(**maxKeys);
        }
        return out;
    });
}

// Puts no limit on the number of keys, because r2DeleteObjects splits them into requests and
// judges each key by itself. An empty array is accepted and ends in two empty lists.
Decoded<DeleteObjectsArgs> decodeDeleteObjects(const Json& args) {
    return decode<DeleteObjectsArgs>(args, "r2_delete_objects", [](const ArgReader& r) -> Decoded<DeleteObjectsArgs> {
        DeleteObjectsArgs out;
        auto bucket = r.bucket();
        if (!bucket) return std::unexpected(bucket.error());
        out.bucket = std::move(*bucket);
        auto keys = r.requiredStringArray("keys");
        if (!keys) return std::unexpected(keys.error());
        out.keys = std::move(*keys);
        return out;
    });
}

Decoded<HeadObjectArgs> decodeHeadObject(const Json& args) {
    return decodeBucketAnd<HeadObjectArgs>(args, "r2_head_object", {{"key", &HeadObjectArgs::key}});
}

// sourceKey is listed first and so is reported first when both are missing. The handler checks the
// two keys in the same order.
Decoded<CopyObjectArgs> decodeCopyObject(const Json& args) {
    return decodeBucketAnd<CopyObjectArgs>(args, "r2_copy_object",
                                           {{"sourceKey", &CopyObjectArgs::sourceKey}, {"key", &CopyObjectArgs::key}});
}

Decoded<DownloadObjectArgs> decodeDownloadObject(const Json& args) {
    // Decoding takes two passes over the same JSON: this one for the bucket and the required
    // strings, the one below for the optional arguments the helper has no form for.
    auto out = decodeBucketAnd<DownloadObjectArgs>(
        args, "r2_download_object",
        {{"key", &DownloadObjectArgs::key}, {"path", &DownloadObjectArgs::path}, {"id", &DownloadObjectArgs::id}});
    if (!out) return out;
    out->path = pathFromWire(out->path);
    return decode<DownloadObjectArgs>(args, "r2_download_object", [&out](const ArgReader& r) -> Decoded<DownloadObjectArgs> {
        auto inside = r.optionalString("inside");
        if (!inside) return std::unexpected(inside.error());
        auto replace = r.optionalBoolean("replace");
        if (!replace) return std::unexpected(replace.error());
        out->inside = pathFromWire(inside->value_or(""));
        // Calls that name no folder keep the earlier behaviour of replacing.
        out->replace = out->inside.empty() || *replace;
        // Moves the struct out of the outer variable, which must not be used after this; the
        // enclosing function returns straight away.
        return std::move(*out);
    });
}

// The id is the one the caller gave to r2_download_object. It is not checked against running
// downloads here, and the handler answers null for an unknown one too.
Decoded<CancelDownloadArgs> decodeCancelDownload(const Json& args) {
    return decode<CancelDownloadArgs>(args, "r2_cancel_download", [](const ArgReader& r) -> Decoded<CancelDownloadArgs> {
        return then<CancelDownloadArgs>(r.requiredString("id"),
                                        [](std::string id) { return CancelDownloadArgs{std::move(id)}; });
    });
}

}  // namespace skiff::contract
