/*
 * Checks how JSON command arguments become typed argument structs, and what the error text says
 * when they are refused. A table of cases runs through one parameterised test: each decoder is
 * reduced to a function from JSON to error text, so decoders with different result types fit the
 * same table. The argument builders begin with a valid set and overlay what a case changes, which
 * keeps the reason for a refusal narrow. The later tests look at the decoded values instead: path
 * bytes, optional fields, defaults, integer limits, and the endpoint and proxy settings that the
 * bucket commands share. The tests share only constant data, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "contract/decode.hpp"

using namespace skiff::contract;

namespace {

// Runs one decoder and reduces its outcome to the error text ("" on success).
using Decoder = std::function<std::string(const Json&)>;

// Hides the decoder's own result type: F may return any type that tests true on success and has a
// string error() otherwise. The decoded value is dropped here, so a case that must check fields
// needs a test of its own.
template <class F>
Decoder errorOf(F decode) {
    // The decoder is captured by copy, since the returned function lives on inside a Case long
    // after this call has ended.
    return [decode](const Json& args) {
        auto result = decode(args);
        // An empty string stands for success, so a decoder that failed with an empty message would
        // count as having accepted its arguments.
        return result ? std::string() : result.error();
    };
}

// The four bucket members, all valid. Tests further down compare decoded fields with these
// literals, so changing a value here means changing those expectations too.
const Json kBucket = {{"bucketName", "photos"}, {"accountId", "abc"}, {"accessKey", "AK"}, {"secretKey", "SK"}};

// Works on a copy of kBucket, and a member of the same name in extra wins: {"accountId", true}
// replaces "abc". A null in extra does not remove a member, it sends it as null. To leave a bucket
// member out, a case has to write its whole object, as "ping missing secret" does.
Json withBucket(Json extra) {
    Json args = kBucket;
    for (auto& [k, v] : extra.items()) args[k] = v;
    return args;
}

// A complete upload item except that source goes in unchecked, so a case can pass a bare string,
// an empty object or two members and have the source be the only thing wrong.
Json fileItem(Json source) {
    return {{"id", "1"}, {"source", source}, {"remoteFilename", "a/b.txt"}};
}

// One row of the table. The name serves twice, in failure messages and, after cleaning, as part of
// the test's name. Each entry of errorMentions must occur somewhere in the error, in any order, so
// the wording around them is free to change.
struct Case {
    const char* name;
    Decoder decode;
    Json args;
    std::vector<std::string> errorMentions;  // empty: must decode
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a parameter would be printed as a dump of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DecodeCases : public ::testing::TestWithParam<Case> {};

// Takes one of two paths by errorMentions: an empty list demands success, otherwise the decoder
// must fail and its message must contain each listed fragment.
TEST_P(DecodeCases, AcceptsOrNamesTheProblem) {
    const Case& c = GetParam();
    const std::string error = c.decode(c.args);
    if (c.errorMentions.empty()) {
        // Comparing with "" rather than testing a flag makes GoogleTest print the unexpected error
        // text when a valid case is refused.
        EXPECT_EQ(error, "") << c.name;
        return;
    }
    // Stops the case here if decoding succeeded; otherwise each mention would be searched for in
    // an empty string and add a misleading failure of its own.
    ASSERT_NE(error, "") << c.name << " should fail";
    for (const auto& mention : c.errorMentions) EXPECT_NE(error.find(mention), std::string::npos)
        << c.name << ": \"" << error << "\" should mention " << mention;
}

// files is passed on whatever its type. That is how "upload files not array" works: its braces
// build the object {"id": "1"}, not a list holding one item.
Json uploadWith(Json files) { return withBucket({{"files", files}}); }

// Overlays in two steps, the bucket first and then a valid key and expiry, so extra can override
// either. An empty {} arrives as a JSON null, which has no items to loop over and leaves the
// defaults as they are.
Json presignWith(Json extra) {
    Json args = withBucket({{"key", "a/b c.txt"}, {"expiresIn", 3600}});
    for (auto& [k, v] : extra.items()) args[k] = v;
    return args;
}

// A valid record of an interrupted upload: 15728640 bytes are exactly three parts of 5242880. The
// modification time is text because its 19 digits exceed what a double holds exactly (2^53 is
// about 9.0e15), so a JSON reader that uses doubles would lose the final 1.
Json resumeWith(Json extra) {
    Json args = withBucket({{"fileId", "f"}, {"path", "/d/big.bin"}, {"key", "big.bin"}, {"uploadId", "u-1"},
                            {"size", 15728640}, {"modified", "1700000000000000001"}, {"partSize", 5242880}});
    for (auto& [k, v] : extra.items()) args[k] = v;
    return args;
}

// Has non-ASCII text in both content and key, and no "type", so it also serves as the item whose
// optional type is absent.
const Json kUnicodeKeyFile = {{"id", "x"}, {"source", {{"fileContent", "héllo"}}}, {"remoteFilename", "目录/ü.txt"}};

// Null counts as absent for optional members such as "domain" or "partsPerFile", but is refused
// for required ones such as "path" or "uploadId". The limits are tried at and just past their
// ends: 32 connections pass while 0 and 33 fail, and 1 part per file passes while 17 fails. Items
// are counted from zero: "upload item without key" puts a good item first, so the error must say
// "item 1".
INSTANTIATE_TEST_SUITE_P(
    Commands, DecodeCases,
    ::testing::Values(
        Case{"preview path", errorOf(decodePreviewFile), {{"path", "/tmp/a"}}, {}},
        Case{"preview missing path", errorOf(decodePreviewFile), Json::object(), {"\"path\"", "preview_file", "missing"}},
        Case{"details missing path", errorOf(decodeGetFileDetails), Json::object(), {"\"path\"", "get_file_details", "missing"}},
        Case{"details number path", errorOf(decodeGetFileDetails), {{"path", 5}}, {"\"path\"", "get_file_details", "number"}},
        Case{"details null path", errorOf(decodeGetFileDetails), {{"path", nullptr}}, {"\"path\"", "null"}},
        Case{"details args not an object", errorOf(decodeGetFileDetails), Json::array(), {"get_file_details", "object"}},
        Case{"details unknown keys ignored", errorOf(decodeGetFileDetails), {{"path", ""}, {"depth", 3}}, {}},
        Case{"details reportSkipped", errorOf(decodeGetFileDetails), {{"path", "/a"}, {"reportSkipped", true}}, {}},
        Case{"details reportSkipped null", errorOf(decodeGetFileDetails), {{"path", "/a"}, {"reportSkipped", nullptr}}, {}},
        Case{"details reportSkipped text", errorOf(decodeGetFileDetails), {{"path", "/a"}, {"reportSkipped", "yes"}},
             {"\"reportSkipped\"", "get_file_details", "boolean"}},
        Case{"ping whole bucket record", errorOf(decodePing),
             withBucket({{"id", 3}, {"type", "r2"}, {"customDomain", ""}, {"s3Api", "https://x"}}), {}},
        Case{"ping missing secret", errorOf(decodePing),
             Json{{"bucketName", "b"}, {"accountId", "a"}, {"accessKey", "k"}}, {"\"secretKey\"", "r2_ping"}},
        // Arguments are read in table order: the first bad one is reported.
        Case{"ping reports first bad argument", errorOf(decodePing),
             Json{{"secretKey", 1}, {"accountId", 2}}, {"\"bucketName\"", "r2_ping"}},
        Case{"ping wrong type", errorOf(decodePing), withBucket({{"accountId", true}}), {"\"accountId\"", "boolean"}},
        Case{"upload file path item", errorOf(decodeUpload),
             uploadWith({{{"id", "1"}, {"source", {{"filePath", "/x"}}}, {"type", "file"},
                          {"remoteFilenamePrefix", "a"}, {"remoteFilename", "a/x"}}}), {}},
        Case{"upload content and unicode key", errorOf(decodeUpload), uploadWith({kUnicodeKeyFile}), {}},
        Case{"upload empty files", errorOf(decodeUpload), uploadWith(Json::array()), {}},
        Case{"upload null domain", errorOf(decodeUpload), withBucket({{"domain", nullptr}, {"files", Json::array()}}), {}},
        Case{"upload numeric domain", errorOf(decodeUpload), withBucket({{"domain", 1}, {"files", Json::array()}}),
             {"\"domain\"", "r2_upload"}},
        Case{"upload missing files", errorOf(decodeUpload), kBucket, {"\"files\"", "r2_upload", "missing"}},
        Case{"upload files not array", errorOf(decodeUpload), uploadWith({{"id", "1"}}), {"\"files\"", "array"}},
        Case{"upload item without key", errorOf(decodeUpload),
             uploadWith({kUnicodeKeyFile, {{"id", "2"}, {"source", {{"filePath", "/x"}}}}}),
             {"\"files\"", "r2_upload", "item 1", "remoteFilename"}},
        Case{"upload item without id", errorOf(decodeUpload),
             uploadWith({{{"source", {{"filePath", "/x"}}}, {"remoteFilename", "k"}}}), {"item 0", "\"id\""}},
        Case{"upload bare string source", errorOf(decodeUpload), uploadWith({fileItem("/tmp/x")}),
             {"filePath", "fileContent", "string"}},
        Case{"upload unknown source member", errorOf(decodeUpload), uploadWith({fileItem({{"url", "http://x"}})}),
             {"filePath", "fileContent", "url"}},
        Case{"upload two source members", errorOf(decodeUpload),
             uploadWith({fileItem({{"filePath", "/x"}, {"fileContent", "y"}})}), {"filePath", "fileContent"}},
        Case{"upload empty source object", errorOf(decodeUpload), uploadWith({fileItem(Json::object())}),
             {"filePath", "fileContent"}},
        Case{"upload numeric file path", errorOf(decodeUpload), uploadWith({fileItem({{"filePath", 7}})}),
             {"source.filePath", "number"}},
        Case{"upload numeric type", errorOf(decodeUpload),
             uploadWith({{{"id", "1"}, {"source", {{"fileContent", ""}}}, {"type", 2}, {"remoteFilename", "k"}}}),
             {"\"type\""}},
        Case{"upload bucket id", errorOf(decodeUpload), withBucket({{"bucketId", 4}, {"files", Json::array()}}), {}},
        Case{"upload text bucket id", errorOf(decodeUpload), withBucket({{"bucketId", "4"}, {"files", Json::array()}}),
             {"\"bucketId\"", "r2_upload", "integer"}},
        Case{"upload transfer limits at their ends", errorOf(decodeUpload),
             withBucket({{"connectionsPerBatch", 32}, {"partsPerFile", 1}, {"files", Json::array()}}), {}},
        Case{"upload null transfer limits", errorOf(decodeUpload),
             withBucket({{"connectionsPerBatch", nullptr}, {"partsPerFile", nullptr}, {"files", Json::array()}}), {}},
        Case{"upload no connections", errorOf(decodeUpload),
             withBucket({{"connectionsPerBatch", 0}, {"files", Json::array()}}),
             {"\"connectionsPerBatch\"", "r2_upload", "expected 1 to 32"}},
        Case{"upload too many parts per file", errorOf(decodeUpload),
             withBucket({{"partsPerFile", 17}, {"files", Json::array()}}), {"\"partsPerFile\"", "expected 1 to 16"}},
        Case{"upload fractional connections", errorOf(decodeUpload),
             withBucket({{"connectionsPerBatch", 2.5}, {"files", Json::array()}}), {"\"connectionsPerBatch\"", "integer"}},
        Case{"resume too many connections", errorOf(decodeResumeUpload), resumeWith({{"connectionsPerBatch", 33}}),
             {"\"connectionsPerBatch\"", "r2_resume_upload", "expected 1 to 32"}},
        Case{"resume", errorOf(decodeResumeUpload), resumeWith({{"bucketId", nullptr}, {"domain", "https://cdn"}}), {}},
        Case{"resume missing upload id", errorOf(decodeResumeUpload), resumeWith({{"uploadId", nullptr}}),
             {"\"uploadId\"", "r2_resume_upload"}},
        Case{"resume numeric modification time", errorOf(decodeResumeUpload), resumeWith({{"modified", 17}}),
             {"\"modified\"", "string"}},
        Case{"resume negative size", errorOf(decodeResumeUpload), resumeWith({{"size", -1}}), {"\"size\"", "0 or more"}},
        Case{"resume part size 0", errorOf(decodeResumeUpload), resumeWith({{"partSize", 0}}), {"\"partSize\"", "1 or more"}},
        Case{"discard", errorOf(decodeDiscardUpload), withBucket({{"fileId", "f"}, {"key", "k"}, {"uploadId", "u"}}), {}},
        Case{"discard missing key", errorOf(decodeDiscardUpload), withBucket({{"fileId", "f"}, {"uploadId", "u"}}),
             {"\"key\"", "r2_discard_upload", "missing"}},
        Case{"cancel", errorOf(decodeCancelUpload), {{"fileId", "abc"}}, {}},
        Case{"cancel missing id", errorOf(decodeCancelUpload), Json::object(), {"\"fileId\"", "r2_cancel_upload"}},
        Case{"presign with unknown keys", errorOf(decodePresign), presignWith({{"contentType", "text/plain"}}), {}},
        Case{"presign fractional expiry", errorOf(decodePresign), presignWith({{"expiresIn", 1.5}}),
             {"\"expiresIn\"", "r2_presign_url", "integer"}},
        Case{"presign missing key", errorOf(decodePresign), withBucket({{"expiresIn", 60}}),
             {"\"key\"", "r2_presign_url", "missing"}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, and names
        // must be unique. "resume part size 0" becomes "resume_part_size_0"; two case names that
        // differ only in punctuation or spaces would collide.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Every path argument is taken from its wire form back to the system's bytes.
TEST(DecodePaths, WireFormsBecomeTheirBytes) {
    // The length is given because the literal begins with a NUL, at which a plain C string would
    // end and leave wire empty. The 21 bytes are the NUL, "/d/caf", "%E9", " 100", "%25" and
    // ".bin"; an edit to the literal must adjust the count.
    const std::string wire("\0/d/caf%E9 100%25.bin", 21);
    // After the leading NUL is dropped, %E9 becomes the single byte 0xE9 and %25 becomes "%". A
    // lone 0xE9 before a space is not valid UTF-8, so this path could not travel in JSON text as
    // it is.
    const std::string bytes = "/d/caf\xe9 100%.bin";
    EXPECT_EQ(decodePreviewFile({{"path", wire}})->path, bytes);
    EXPECT_EQ(decodeGetFileDetails({{"path", wire}})->path, bytes);
    EXPECT_FALSE(decodeGetFileDetails({{"path", wire}})->reportSkipped);
    EXPECT_EQ(decodeHashFile({{"path", wire}, {"algorithm", "md5"}})->path, bytes);
    EXPECT_EQ(decodeResumeUpload(resumeWith({{"path", wire}}))->upload.path, bytes);
    // Json::array is spelled out so that the single item is surely wrapped in a list, whatever the
    // nested braces would otherwise be taken for.
    auto upload = decodeUpload(uploadWith(Json::array({{{"id", "a"}, {"source", {{"filePath", wire}}}, {"remoteFilename", "k"}}})));
    ASSERT_TRUE(upload) << upload.error();
    // std::get throws if the source holds the other alternative, so this also proves that
    // "filePath" selected FilePath and not FileContent.
    EXPECT_EQ(std::get<FilePath>(upload->files[0].source).path, bytes);
    // An ordinary path is taken as it is, "%" and all.
    EXPECT_EQ(decodePreviewFile({{"path", "/d/100%25.txt"}})->path, "/d/100%25.txt");
}

// Sends one item of each source kind, the first without a type and the second with one, and
// expects them back in the order sent.
TEST(DecodeUpload, KeepsItemFieldsAndDomainForms) {
    auto absent = decodeUpload(uploadWith({kUnicodeKeyFile,
                                           {{"id", "2"}, {"source", {{"filePath", "/d/ü.png"}}}, {"type", "image"},
                                            {"remoteFilename", "p/ü.png"}}}));
    ASSERT_TRUE(absent) << absent.error();
    EXPECT_EQ(absent->bucket.bucketName, "photos");
    EXPECT_EQ(absent->bucket.secretKey, "SK");
    EXPECT_FALSE(absent->domain.has_value());
    // An assertion rather than an expectation, because the lines below index both items.
    ASSERT_EQ(absent->files.size(), 2u);
    EXPECT_EQ(std::get<FileContent>(absent->files[0].source).content, "héllo");
    EXPECT_FALSE(absent->files[0].type.has_value());
    EXPECT_EQ(absent->files[0].remoteFilename, "目录/ü.txt");
    EXPECT_EQ(std::get<FilePath>(absent->files[1].source).path, "/d/ü.png");
    EXPECT_EQ(absent->files[1].type, "image");

    // Sent as "" the domain must differ from the absent one above: a present optional holding an
    // empty string, not an empty optional.
    auto empty = decodeUpload(withBucket({{"domain", ""}, {"files", Json::array()}}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->domain, std::optional<std::string>(""));  // an empty domain that is sent is kept
}

// Absent limits come out as 16 and 16. The sent values, 3 and 2, differ from each other and from
// the default, so swapped or ignored members would show. They go through the resume decoder, which
// covers the limits for both upload commands.
TEST(DecodeUpload, TransferLimitsAreReadOrLeftAtTheirDefaults) {
    auto absent = decodeUpload(uploadWith(Json::array()));
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->limits.connectionsPerBatch, 16);
    EXPECT_EQ(absent->limits.partsPerFile, 16);
    auto sent = decodeResumeUpload(resumeWith({{"connectionsPerBatch", 3}, {"partsPerFile", 2}}));
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(sent->limits.connectionsPerBatch, 3);
    EXPECT_EQ(sent->limits.partsPerFile, 2);
}

// Follows each member of the record to its own field. The modification time must come back digit
// for digit, as a string, while size and part size arrive as numbers.
TEST(DecodeResumeUpload, KeepsTheRecordAndTheBucket) {
    auto decoded = decodeResumeUpload(resumeWith({{"bucketId", 9}}));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->bucket.secretKey, "SK");
    EXPECT_EQ(decoded->bucketId, 9);
    EXPECT_FALSE(decoded->domain.has_value());
    const InterruptedUpload& upload = decoded->upload;
    EXPECT_EQ(upload.fileId, "f");
    EXPECT_EQ(upload.path, "/d/big.bin");
    EXPECT_EQ(upload.key, "big.bin");
    EXPECT_EQ(upload.uploadId, "u-1");
    EXPECT_EQ(upload.size, 15728640u);
    EXPECT_EQ(upload.modified, "1700000000000000001");
    EXPECT_EQ(upload.partSize, 5242880u);
}

// Range checks belong to the link, not to decoding: any JSON integer is kept.
TEST(DecodePresign, KeepsEveryFieldAndAnyIntegerExpiry) {
    auto decoded = decodePresign(presignWith({}));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->bucket.accountId, "abc");
    EXPECT_EQ(decoded->bucket.accessKey, "AK");
    EXPECT_EQ(decoded->bucket.secretKey, "SK");
    EXPECT_EQ(decoded->bucket.bucketName, "photos");
    EXPECT_EQ(decoded->key, "a/b c.txt");
    EXPECT_EQ(decoded->expiresIn, 3600);

    // Zero, negative and very large values pass through unchanged; 604801 is one second more than
    // seven days (7 * 86400 = 604800). The last pair is 2^64 - 1, which no signed 64-bit integer
    // can hold: it must be clamped to the maximum, not wrap round to -1.
    const std::pair<Json, std::int64_t> expiries[] = {
        {0, 0}, {-5, -5}, {604801, 604801}, {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
        {18446744073709551615ULL, std::numeric_limits<std::int64_t>::max()}};
    for (const auto& [sent, kept] : expiries) {
        auto result = decodePresign(presignWith({{"expiresIn", sent}}));
        ASSERT_TRUE(result) << sent.dump() << ": " << result.error();
        EXPECT_EQ(result->expiresIn, kept) << sent.dump();
    }
}

// Every command that reaches a bucket reads `endpoint` and `proxy` alike; absent or null is R2 through the system proxy.
TEST(DecodeServiceArgs, EveryBucketCommandReadsEndpointAndProxy) {
    using Read = std::function<Decoded<BucketArgs>(const Json&)>;
    // Each decoder returns a different struct, but all have a bucket member. This adapter keeps
    // only that, or passes the error on, so one loop can check every command in the list.
    const auto bucketOf = [](auto decode) -> Read {
        return [decode](const Json& args) -> Decoded<BucketArgs> {
            auto decoded = decode(args);
            if (!decoded) return std::unexpected(decoded.error());
            return decoded->bucket;
        };
    };
    // A new command that takes a bucket needs a row here to be covered. The name is also searched
    // for in error texts below, so it must match the one its decoder reports.
    const std::vector<std::pair<const char*, Read>> commands = {
        {"r2_ping", bucketOf(decodePing)},
        {"r2_check", bucketOf(decodeCheck)},
        {"r2_delete_object", bucketOf(decodeDeleteObject)},
        {"r2_upload", bucketOf(decodeUpload)},
        {"r2_resume_upload", bucketOf(decodeResumeUpload)},
        {"r2_discard_upload", bucketOf(decodeDiscardUpload)},
        {"r2_presign_url", bucketOf(decodePresign)},
    };
    // One argument set any of the commands takes.
    const auto argsWith = [](Json extra) {
        // Builds on the resume record, which already has fileId, path, key and uploadId, then adds
        // files for upload and expiresIn for presign. It relies on decoders ignoring members they
        // do not know.
        Json args = resumeWith({{"files", Json::array()}, {"expiresIn", 60}});
        for (auto& [k, v] : extra.items()) args[k] = v;
        return args;
    };
    const Json endpoint = {{"url", "https://s3.eu-west-2.amazonaws.com"}, {"region", "eu-west-2"}, {"pathStyle", true}};
    for (const auto& [command, read] : commands) {
        // The same assertions run once per command, so without the trace a failure would not say
        // which decoder it came from.
        SCOPED_TRACE(command);
        // Leaving both members out and sending both as null must decode alike.
        for (const Json& absent : {argsWith({}), argsWith({{"endpoint", nullptr}, {"proxy", nullptr}})}) {
            auto r2 = read(absent);
            ASSERT_TRUE(r2) << r2.error();
            EXPECT_FALSE(r2->endpoint.has_value());
            EXPECT_EQ(r2->proxy.mode, ProxyMode::System);
        }

        auto given = read(argsWith({{"endpoint", endpoint}, {"proxy", {{"mode", "manual"}, {"url", "http://[::1]:3128"}}}}));
        ASSERT_TRUE(given) << given.error();
        ASSERT_TRUE(given->endpoint.has_value());
        EXPECT_EQ(given->endpoint->url, "https://s3.eu-west-2.amazonaws.com");
        EXPECT_EQ(given->endpoint->region, "eu-west-2");
        EXPECT_TRUE(given->endpoint->pathStyle);
        EXPECT_EQ(given->proxy.mode, ProxyMode::Manual);
        EXPECT_EQ(given->proxy.url, "http://[::1]:3128");

        // An empty region counts as not given and becomes "us-east-1", and pathStyle falls back to
        // false. Mode "none" needs no url, whereas "manual" without one is refused below.
        auto defaults = read(argsWith({{"endpoint", {{"url", "http://127.0.0.1:9000"}, {"region", ""}}}, {"proxy", {{"mode", "none"}}}}));
        ASSERT_TRUE(defaults) << defaults.error();
        EXPECT_EQ(defaults->endpoint->region, "us-east-1");
        EXPECT_FALSE(defaults->endpoint->pathStyle);
        EXPECT_EQ(defaults->proxy.mode, ProxyMode::None);

        // Built anew for each command because several rows expect the command's own name in the
        // message. Each row overlays one bad member on otherwise valid arguments, so the error can
        // only concern that member.
        const std::pair<Json, std::vector<std::string>> refused[] = {
            {{{"endpoint", "https://s3.example.com"}}, {"\"endpoint\"", command, "object", "string"}},
            {{{"endpoint", Json::object()}}, {"\"endpoint\"", command, "missing", "\"url\""}},
            {{{"endpoint", {{"url", "https://x"}, {"region", 5}}}}, {"\"endpoint\"", "\"region\"", "number"}},
            {{{"endpoint", {{"url", "https://x"}, {"pathStyle", "yes"}}}}, {"\"endpoint\"", "\"pathStyle\"", "boolean"}},
            {{{"proxy", {{"mode", "socks"}}}}, {"\"proxy\"", command, "\"socks\""}},
            {{{"proxy", {{"mode", "manual"}}}}, {"\"proxy\"", "missing", "\"url\""}},
            {{{"proxy", true}}, {"\"proxy\"", "object", "boolean"}},
        };
        for (const auto& [extra, mentions] : refused) {
            auto result = read(argsWith(extra));
            // The arguments are printed because the trace names only the command, not the row.
            // Stopping here also keeps error() from being read on a result that holds a value.
            ASSERT_FALSE(result) << extra.dump();
            for (const auto& mention : mentions)
                EXPECT_NE(result.error().find(mention), std::string::npos) << result.error() << " should mention " << mention;
        }
    }
}

}  // namespace
