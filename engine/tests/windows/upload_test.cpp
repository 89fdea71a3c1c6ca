// An upload under Windows to the moto server scripts/windows-tests.sh starts on
// loopback (SKIFF_MOTO_ENDPOINT, bucket SKIFF_MOTO_BUCKET, no authentication):
// a file in one PUT, a file in parts read in parallel, and a pasted picture,
// each read back with a signed GET and compared byte for byte.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "commands/command.hpp"
#include "contract/wire.hpp"
#include "runtime/crypto.hpp"
#include "runtime/runtime.hpp"
#include "s3/client.hpp"
#include "s3/endpoint.hpp"
#include "transfer/object_transfer.hpp"
#include "windows/windows_fixture.hpp"

namespace skiff {
namespace {

using contract::Json;
using namespace windowstest;

// Waits for the final event of every item.
class FinalEvents : public commands::EventSink {
public:
    // An object with "uploading" is progress; any other status is final and stored under its
    // fileId, a repeated one replacing the earlier. Since this is noexcept, an exception thrown
    // here would end the program.
    void publish(std::string_view, const Json& payload) noexcept override {
        std::lock_guard lock(mutex_);
        const Json& status = payload["status"];
        if (!(status.is_object() && status.contains("uploading"))) finals_[payload["fileId"]] = status;
        // Also wakes the waiter for progress, which is harmless because wait checks the count
        // again.
        changed_.notify_all();
    }
    // Returns a copy made under the lock, so later events cannot change it. After three minutes it
    // returns whatever has arrived, and a missing item then shows up in the caller's lookup.
    std::map<std::string, Json> wait(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::minutes(3), [&] { return finals_.size() >= count; });
        return finals_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Json> finals_;
};

// The stored object, fetched with a signed GET through the engine's own client.
s3::HttpResponse fetch(const std::string& endpoint, const std::string& bucket, std::string_view key) {
    s3::ClientConfig config;
    config.endpoint = s3::parseEndpoint(endpoint);
    // Path style keeps the bucket out of the host name, which a loopback address could not carry.
    config.addressing = s3::Addressing::PathStyle;
    config.credentials = {"open", "open"};
    // A single attempt, so a failing request is reported and not hidden by a retry.
    config.retry.maxAttempts = 1;
    s3::Client client(std::move(config));
    auto got = client.send({.method = "GET", .bucket = bucket, .key = key}, nullptr);
    if (!got) ADD_FAILURE() << key << ": " << got.error().text();
    // After a failed request the test continues with an empty response, so the comparisons for
    // that object fail too.
    return got.value_or(s3::HttpResponse{});
}

// Gives the 16 raw bytes, not hex, because multipartEtag hashes these digests again.
std::string md5(std::string_view bytes) {
    auto hasher = runtime::crypto::Hasher::start(runtime::crypto::Hasher::Algorithm::Md5);
    hasher->update(bytes);
    return *hasher->finish();
}

std::string hex(std::string_view bytes) {
    std::string out;
    // Taking unsigned bytes gives each one a value from 0 to 255 and exactly two digits, so 0x0a
    // becomes 0a.
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out;
}

// The ETag S3 gives an object sent in parts: the MD5 of the parts' MD5s, and their count.
std::string multipartEtag(std::string_view bytes) {
    std::string digests;
    std::size_t parts = 0;
    // Must cut where the upload cuts. For 2 * kPartSize + 1 bytes there are three parts, the last
    // of one byte, so 48 digest bytes are hashed and the tag ends in -3.
    for (std::size_t offset = 0; offset < bytes.size(); offset += transfer::kPartSize, ++parts)
        digests += md5(bytes.substr(offset, transfer::kPartSize));
    return fmt::format("\"{}-{}\"", hex(md5(digests)), parts);
}

std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Without i / 4093 the bytes would repeat every 256, and swapped parts could go unnoticed.
    // With seed 1, bytes 0 and 256 are both 17, but byte 4096 is 18.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 17 + i / 4093) % 256);
    return bytes;
}

TEST(WindowsUpload, FilesAndAPictureReachMotoWholeAndInParts) {
    const char* endpointVariable = std::getenv("SKIFF_MOTO_ENDPOINT");
    const char* bucketVariable = std::getenv("SKIFF_MOTO_BUCKET");
    if (!endpointVariable || !bucketVariable) GTEST_SKIP() << "run by scripts/windows-tests.sh, which starts moto";
    // Copied first: setting a variable may move the environment getenv pointed into.
    const std::string endpoint = endpointVariable, bucket = bucketVariable;
    ::_putenv_s("AWS_ENDPOINT_URL_S3", endpoint.c_str());

    TempFolder tmp;
    const std::string small = pattern(1024, 1);
    // One byte over two parts forces a third, shortest possible part.
    const std::string large = pattern(2 * transfer::kPartSize + 1, 2);
    // The length is given because the bytes contain a zero, which would end the string early. The
    // base64 text in the picture item encodes these same ten bytes.
    const std::string picture("\x89PNG\r\n\x1a\n\0\xff", 10);
    const auto fileItem = [&](const char* id, std::string_view name, const std::string& bytes, const char* key) {
        return Json{{"id", id}, {"source", {{"filePath", utf8(tmp.file(name, bytes))}}}, {"type", "file"},
                    {"remoteFilename", key}, {"remoteFilenamePrefix", ""}};
    };
    const Json files = Json::array({
        fileItem("small", "上传/小文件.bin", small, "上传/小文件.bin"),
        fileItem("large", "上传/大文件.bin", large, "windows/large.bin"),
        Json{{"id", "picture"}, {"source", {{"fileContent", "data:image/png;base64,iVBORw0KGgoA/w=="}}},
             {"type", "image"}, {"remoteFilename", "windows/picture.png"}},
    });
    const Json args{{"bucketName", bucket}, {"accountId", "acct"}, {"accessKey", "open"}, {"secretKey", "open"},
                    {"files", files}, {"partsPerFile", 2}};

    runtime::Runtime runtime;
    FinalEvents sink;
    commands::Context context{runtime, sink};
    auto started = commands::r2Upload(args, context);
    ASSERT_TRUE(started.has_value()) << started.error();
    // r2Upload's result is checked before the outcomes are known, so the objects may be fetched
    // only after this wait.
    const auto finals = sink.wait(files.size());
    // at() throws for an item without a final event, which fails the test in place of inserting an
    // empty status.
    for (const Json& item : files) EXPECT_EQ(finals.at(item["id"]), "success") << item["id"];

    const struct {
        const char* key;
        const std::string& bytes;
        // One PUT gives the quoted MD5 of the content, while parts give the combined form. The tag
        // therefore shows which way an object was sent, which its bytes cannot.
        std::string etag;
    } stored[] = {
        {"上传/小文件.bin", small, '"' + hex(md5(small)) + '"'},
        {"windows/large.bin", large, multipartEtag(large)},
        {"windows/picture.png", picture, '"' + hex(md5(picture)) + '"'},
    };
    for (const auto& object : stored) {
        const s3::HttpResponse got = fetch(endpoint, bucket, object.key);
        EXPECT_EQ(got.status, 200) << object.key;
        EXPECT_EQ(got.body.size(), object.bytes.size()) << object.key;
        // Compared as a bool so that a mismatch does not print whole binary bodies.
        EXPECT_TRUE(got.body == object.bytes) << object.key;
        EXPECT_EQ(got.header("ETag"), object.etag) << object.key;
    }
}

}  // namespace
}  // namespace skiff
