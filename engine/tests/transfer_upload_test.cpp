// r2_upload against moto: stored bytes, part layout, content types, the
// events of each kind of item, and the items that fail.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "commands/command.hpp"
#include "contract/wire_path.hpp"
#include "s3/servers.hpp"
#include "transfer/fault_relay.hpp"
#include "transfer/harness.hpp"
#include "transfer/object_transfer.hpp"
#include "transfer/registries.hpp"

namespace skiff {
namespace {

using s3test::servers;
using namespace transfertest;

// Fixture for the upload tests. Each test gets its own runtime, sink and folder, but all of them
// write to the one servers().bucket, so every test keeps to key prefixes of its own ("sizes/",
// "types/", "limit/"). A new test should pick an unused prefix, or it may read another test's
// objects.
class Upload : public ::testing::Test {
protected:
    runtime::Runtime runtime;
    RecordingSink sink;
    // Built from runtime and sink, so it has to stay declared below them: members are initialised
    // in the order of their declaration.
    commands::Context context{runtime, sink};
    TempDir dir;

    // Sends the batch to the moto without authentication and waits for every item's final event.
    void upload(Json files, Json extra = Json::object()) {
        // The endpoint is fixed here; tests that need another one, or that must act while the
        // items still run, call r2Upload themselves. Keys in extra replace those of the same name
        // in args.
        Json args = uploadArgs(servers().openMoto, "open", "open", servers().bucket, files);
        args.update(extra);
        auto result = commands::r2Upload(args, context);
        // A failed ASSERT leaves this helper, not the test that called it, so the test's later
        // expectations still run and may fail as a consequence.
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(std::get<Json>(*result), nullptr);
        // The command replies before its items have ended. Without this wait the callers would
        // look at the bucket and the events while transfers are still running.
        for (const Json& item : files) ASSERT_TRUE(sink.waitFinals(item["id"])) << item["id"];
    }

    // A fresh snapshot of the bucket, taken from the service and not from what the engine
    // reported. Take it after the items have had their final events; later uploads don't show in a
    // copy already held.
    Json stored() {
        return Json::parse(s3test::inspectBucket(servers().openMoto, "open", "open", servers().bucket));
    }
};

// The announcement first; running events only for multipart files, in order,
// ending with the closing sample; then exactly one final event.
void expectSequence(const std::vector<Json>& events, std::uint64_t size, const Json& finalStatus) {
    // Fatal, because front(), back() and the indexes below need at least the announcement and the
    // final event.
    ASSERT_GE(events.size(), 2u);
    // The announcement carries totalBytes 0 whatever the file's size; the real size appears from
    // the first running event on.
    EXPECT_EQ(events.front()["status"], (Json{{"uploading", {{"progress", 0}, {"bytesUploaded", 0},
                                                               {"totalBytes", 0}, {"speed", 0}}}}));
    EXPECT_EQ(events.back()["status"], finalStatus);
    // The boundary belongs to multipart: 5,242,879 bytes go as a single request, 5,242,880 as a
    // multipart upload with one part. Content items pass a size of 0 and so come under the
    // single-request rules.
    const bool multipart = size >= transfer::kPartSize;
    // A multipart file that failed or was cancelled may have stopped anywhere, so neither the
    // number of its events nor a closing sample is demanded of it.
    if (!multipart || finalStatus != "success") {
        if (!multipart) EXPECT_EQ(events.size(), 2u) << "no running events below 5 MiB";
    } else {
        ASSERT_GE(events.size(), 3u);
        // The last event is the final status, so the closing sample is the one before it; with
        // three events that is index 1.
        const Json& closing = events[events.size() - 2]["status"]["uploading"];
        EXPECT_EQ(closing["bytesUploaded"], size);
        EXPECT_EQ(closing["progress"], 1.0);
    }
    // Walks the events between the announcement and the final one. Since each must be a running
    // event, a second final event fails here. Byte counts may repeat but not fall, as the
    // comparison with last is not strict.
    std::uint64_t last = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        ASSERT_TRUE(isRunning(events[i])) << events[i];
        const Json& running = events[i]["status"]["uploading"];
        const std::uint64_t bytes = running["bytesUploaded"];
        EXPECT_EQ(running["totalBytes"], size);
        EXPECT_LE(bytes, size);
        EXPECT_GE(bytes, last);
        // Progress is a fraction, not a percentage: 5,242,880 of 10,485,761 bytes has to be
        // reported as about 0.5.
        EXPECT_DOUBLE_EQ(running["progress"].get<double>(), double(bytes) / double(size));
        last = bytes;
    }
}

TEST_F(Upload, FilesOfEachSizeAreStoredWithTheirPartLayout) {
    struct Case {
        std::uint64_t size;
        bool multipart;
    };
    // Sizes around the part boundaries: one byte below a part, exactly one part, two parts plus
    // one byte (three parts, the last of a single byte), and 12 MiB, which makes two full parts
    // and one of 2 MiB.
    const Case cases[] = {{0, false}, {1024, false}, {5'242'879, false}, {5'242'880, true}, {10'485'761, true}, {12 * 1048576, true}};
    Json files = Json::array();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The index seeds the content, so files differ from each other and the check below can
        // rebuild the same bytes from size and index without reading the file back.
        auto path = writeFile(dir.path, "f" + std::to_string(i), cases[i].size, unsigned(i));
        files.push_back(fileItem("size-" + std::to_string(i), path, "sizes/" + std::to_string(cases[i].size) + ".bin"));
    }
    upload(files);

    const Json bucket = stored();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.size);
        const Json& object = bucket["objects"]["sizes/" + std::to_string(c.size) + ".bin"];
        ASSERT_TRUE(object.is_object());
        EXPECT_EQ(object["size"], c.size);
        // A multipart ETag is derived from the digests of the parts and ends in their number, so
        // this one comparison covers the bytes, the part size and the order of the parts.
        EXPECT_EQ(object["etag"], expectedEtag(pattern(c.size, unsigned(i)), transfer::kPartSize, c.multipart));
        EXPECT_EQ(object["contentType"], "application/octet-stream");
        expectSequence(sink.of("size-" + std::to_string(i)), c.size, "success");
    }
}

TEST_F(Upload, PartsSentSeveralAtOnceKeepTheLayoutAndTheBytes) {
    // Two parts with a last one of a single byte, four full parts, and four full parts plus one
    // byte, which makes five.
    const std::uint64_t sizes[] = {transfer::kPartSize + 1, 4 * transfer::kPartSize, 4 * transfer::kPartSize + 1};
    // One part at a time, then as many as the second file has and one fewer than the third needs,
    // then more than any of the files has.
    for (int inFlight : {1, 4, 16}) {
        SCOPED_TRACE(inFlight);
        Json files = Json::array();
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            // The round is part of the name because sink and bucket keep what earlier rounds left:
            // a reused id would mix the events of two uploads, and a reused key could pass on an
            // old object.
            const std::string name = fmt::format("p{}-{}", inFlight, i);
            files.push_back(fileItem(name, writeFile(dir.path, name, sizes[i], unsigned(inFlight + i)), "parallel/" + name));
        }
        upload(files, {{"partsPerFile", inFlight}});
        const Json bucket = stored();
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const std::string name = fmt::format("p{}-{}", inFlight, i);
            const Json& object = bucket["objects"]["parallel/" + name];
            EXPECT_EQ(object["size"], sizes[i]) << name;
            EXPECT_EQ(object["etag"], expectedEtag(pattern(sizes[i], unsigned(inFlight + i)), transfer::kPartSize, true))
                << name;
            expectSequence(sink.of(name), sizes[i], "success");
        }
    }
}

TEST_F(Upload, ContentTypesFollowTheKeysExtension) {
    // The cases fix how the extension is found: case doesn't matter (.PDF), the last one counts
    // (.tar.gz is gzip), a leading dot starts a name and not an extension (.env), and a dot in a
    // folder's name is ignored (dir.d/data).
    const std::pair<const char*, const char*> cases[] = {
        {"types/report.PDF", "application/pdf"},      {"types/archive.tar.gz", "application/gzip"},
        {"types/notes", "application/octet-stream"},  {"types/.env", "application/octet-stream"},
        {"types/readme.md", "text/markdown"},         {"types/photo.JPG", "image/jpeg"},
        {"types/dir.d/data", "application/octet-stream"},
    };
    Json files = Json::array();
    int n = 0;
    for (auto [key, type] : cases) files.push_back(contentItem("type-" + std::to_string(n++), "x", key));
    // The multipart path sets it too.
    files.push_back(fileItem("type-big", writeFile(dir.path, "big", transfer::kPartSize, 9), "types/big.json"));
    upload(files);

    const Json bucket = stored();
    for (auto [key, type] : cases) EXPECT_EQ(bucket["objects"][key]["contentType"], type) << key;
    EXPECT_EQ(bucket["objects"]["types/big.json"]["contentType"], "application/json");
}

TEST_F(Upload, ContentItemsStoreTheTextOrTheDecodedImage) {
    // Arbitrary bytes and no real PNG: the item succeeds all the same, so an image is decoded from
    // base64 but its format is not checked.
    const std::string png = pattern(300, 5);
    const std::string pngBase64 = [&] {
        // Base64 turns every 3 bytes, rounded up, into 4 characters: 300 bytes give 400.
        // EVP_EncodeBlock also writes a NUL after them, which falls on the string's own terminator
        // and so needs no extra room.
        std::string out(4 * ((png.size() + 2) / 3), '\0');
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(png.data()),
                        int(png.size()));
        return out;
    }();
    const std::string dataUrl = "data:image/png;base64," + pngBase64;
    struct Case {
        const char* id;
        std::string content;
        const char* type;
        std::string key;
        std::string bytes;  // what the object must hold
    };
    // The type decides, not the look of the content: the same data URL is decoded as "image" but
    // stored letter for letter as "text" or without a type. An image may come with the data URL
    // prefix or as bare base64.
    const Case cases[] = {
        {"text", "héllo 世界\n", "text", "content/hello.txt", "héllo 世界\n"},
        {"empty", "", nullptr, "content/empty.txt", ""},
        {"data-url", dataUrl, "image", "content/shot.png", png},
        {"bare", pngBase64, "image", "content/bare.png", png},
        {"url-as-text", dataUrl, "text", "content/url.txt", dataUrl},
        {"url-untyped", dataUrl, nullptr, "content/url2.txt", dataUrl},
    };
    Json files = Json::array();
    for (const Case& c : cases) files.push_back(contentItem(c.id, c.content, c.key, c.type));
    upload(files);

    const Json bucket = stored();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Sizes are in bytes, not characters: "héllo 世界\n" has 9 characters and must be stored as
        // 14 bytes.
        EXPECT_EQ(bucket["objects"][c.key]["size"], c.bytes.size());
        EXPECT_EQ(bucket["objects"][c.key]["etag"], expectedEtag(c.bytes, 0, false));
        expectSequence(sink.of(c.id), 0, "success");
    }
    EXPECT_EQ(bucket["objects"]["content/shot.png"]["contentType"], "image/png");
}

TEST_F(Upload, FailedItemsEndWithTheirErrorAndOthersGoOn) {
    const auto missing = (dir.path / "missing.txt").string();
    Json files = Json::array({
        contentItem("bad-image", "not base64!", "errors/bad.png", "image"),
        contentItem("no-comma", "data:image/png;base64", "errors/bad2.png", "image"),
        fileItem("missing", missing, "errors/missing.txt"),
        contentItem("fine", "ok", "errors/fine.txt"),
    });
    upload(files);

    auto error = [](const std::string& message) {
        return Json{{"error", {{"message", message}, {"code", "UPLOAD_ERROR"}}}};
    };
    // The wording of the decoding error is left open. It is taken from the first item, must not be
    // empty, and has to be the same for the data URL that lacks its comma.
    const Json undecodable = sink.of("bad-image").back()["status"]["error"]["message"];
    EXPECT_FALSE(undecodable.get<std::string>().empty());
    expectSequence(sink.of("bad-image"), 0, error(undecodable));
    expectSequence(sink.of("no-comma"), 0, error(undecodable));
    expectSequence(sink.of("missing"), 0, error("No such file or directory (os error 2)"));
    expectSequence(sink.of("fine"), 0, "success");
    EXPECT_FALSE(stored()["objects"].contains("errors/bad.png"));
}

// Opening a FIFO for reading used to wait for a writer for ever, holding one
// of the batch's item slots; devices read as empty or endless files.
TEST_F(Upload, OnlyRegularFilesAreReadAndOthersFailAtOnce) {
    Json files = Json::array();
    for (int i = 0; i < 5; ++i) {
        const auto fifo = dir.path / ("fifo-" + std::to_string(i));
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        files.push_back(fileItem("fifo-" + std::to_string(i), fifo, "special/fifo-" + std::to_string(i)));
    }
    // A link is judged by what it points to, so this one must fail like the FIFO itself.
    std::filesystem::create_symlink(dir.path / "fifo-0", dir.path / "link-to-fifo");
    std::filesystem::create_directory(dir.path / "folder");
    files.push_back(fileItem("regular", writeFile(dir.path, "regular.txt", 10, 2), "special/regular.txt"));
    files.push_back(fileItem("zero", "/dev/zero", "special/zero"));
    files.push_back(fileItem("link-to-fifo", dir.path / "link-to-fifo", "special/link"));
    files.push_back(fileItem("folder", dir.path / "folder", "special/folder"));
    // Sparse and large enough to be running still when it is cancelled.
    const auto large = dir.path / "large.bin";
    { std::ofstream create(large); }
    std::filesystem::resize_file(large, 200 * 1048576);
    files.push_back(fileItem("large", large, "special/large.bin"));

    // Not sent through upload(), which would wait for the final events before the large file could
    // be cancelled.
    Json args = uploadArgs(servers().openMoto, "open", "open", servers().bucket, files);
    ASSERT_TRUE(commands::r2Upload(args, context));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // An uploadId shows that the large file got a slot beside the FIFOs and that its multipart
    // upload is open, so the cancel below meets a transfer under way.
    while (!transfer::uploadRegistry().get("large").value().uploadId) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the large file never got a slot";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(commands::r2CancelUpload(Json{{"fileId", "large"}}, context));
    for (const Json& item : files) ASSERT_TRUE(sink.waitFinals(item["id"])) << item["id"];

    const Json notRegular = Json{{"error", {{"message", "不是普通文件"}, {"code", "UPLOAD_ERROR"}}}};
    // Size 0 makes expectSequence demand exactly two events: the announcement and the error.
    for (const char* id : {"fifo-0", "fifo-1", "fifo-2", "fifo-3", "fifo-4", "zero", "link-to-fifo", "folder"})
        expectSequence(sink.of(id), 0, notRegular);
    expectSequence(sink.of("regular"), 10, "success");
    EXPECT_EQ(sink.of("large").back()["status"], "cancelled");
    const Json bucket = stored();
    EXPECT_EQ(bucket["objects"]["special/regular.txt"]["size"], 10);
    for (const char* key : {"special/fifo-0", "special/zero", "special/link", "special/folder", "special/large.bin"})
        EXPECT_FALSE(bucket["objects"].contains(key)) << key;
}

// Pseudo-files (procfs, sysfs) report a size of 0 and hold what reading
// them gives; an empty file reads as empty all the same.
TEST_F(Upload, AFileThatReportsNoSizeIsSentAsItReads) {
    // Checks the premise first: if the file reported a size, the test would pass without touching
    // the case it is meant for.
    ASSERT_EQ(std::filesystem::file_size("/proc/version"), 0u) << "the kind of file this is about";
    std::ifstream in("/proc/version", std::ios::binary);
    const std::string version{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(version.empty());
    upload(Json::array({fileItem("version", "/proc/version", "unsized/version"),
                        fileItem("empty", writeFile(dir.path, "empty", 0, 1), "unsized/empty"),
                        // Gigabytes when read to the end: more than one request holds.
                        fileItem("pagemap", "/proc/self/pagemap", "unsized/pagemap")}));
    const Json bucket = stored();
    EXPECT_EQ(sink.of("version").back()["status"], "success");
    EXPECT_EQ(bucket["objects"]["unsized/version"]["size"], version.size());
    EXPECT_EQ(bucket["objects"]["unsized/version"]["etag"], expectedEtag(version, 0, false));
    EXPECT_EQ(sink.of("empty").back()["status"], "success");
    EXPECT_EQ(bucket["objects"]["unsized/empty"]["size"], 0);
    EXPECT_EQ(sink.of("pagemap").back()["status"]["error"]["message"], transfer::kUnsizedFileTooLarge);
    EXPECT_FALSE(bucket["objects"].contains("unsized/pagemap"));
}

TEST_F(Upload, WrongSecretKeyIsAServiceError) {
    // One item for each way of sending: the text goes as a single PUT, the file of exactly one
    // part as a multipart upload. Both must report the same message.
    Json files = Json::array({contentItem("secret-put", "x", "secret/a.txt"),
                              fileItem("secret-multi", writeFile(dir.path, "m", transfer::kPartSize, 1), "secret/m")});
    Json args = uploadArgs(servers().moto, servers().accessKey, "wrong", servers().bucket, files);
    ASSERT_TRUE(commands::r2Upload(args, context));
    for (const char* id : {"secret-put", "secret-multi"}) {
        ASSERT_TRUE(sink.waitFinals(id));
        EXPECT_EQ(sink.of(id).back()["status"]["error"]["message"], "service error") << id;
    }
}

TEST_F(Upload, LinksUseTheDomainOrTheAccountsAddress) {
    // The domain belongs to the batch and not to the item, hence three uploads. Null and empty
    // differ: null falls back to the account's address, while empty leaves just a slash and the
    // key.
    upload(Json::array({contentItem("link-a", "a", "photos/a.jpg")}), {{"domain", "https://cdn.example"}});
    upload(Json::array({contentItem("link-b", "b", "photos/b.jpg")}), {{"domain", nullptr}});
    upload(Json::array({contentItem("link-c", "c", "photos/c.jpg")}), {{"domain", ""}});
    EXPECT_EQ(sink.of("link-a").front()["url"], "https://cdn.example/photos/a.jpg");
    EXPECT_EQ(sink.of("link-b").front()["url"], "https://acct.r2.cloudflarestorage.com/photos/b.jpg");
    EXPECT_EQ(sink.of("link-c").back()["url"], "/photos/c.jpg");
    EXPECT_EQ(sink.of("link-a").back()["filename"], "photos/a.jpg");
}

TEST_F(Upload, AnnouncementsGoOutInListOrderBeforeTheCallReturns) {
    Json files = Json::array();
    for (int i = 0; i < 7; ++i) files.push_back(contentItem("order-" + std::to_string(i), "x", "order/" + std::to_string(i)));
    Json args = uploadArgs(servers().openMoto, "open", "open", servers().bucket, files);
    ASSERT_TRUE(commands::r2Upload(args, context));
    std::vector<std::string> announced;
    // Read without waiting, straight after the reply. Items this small have no running events
    // besides the announcement, so the filter leaves the announcements even if some final events
    // are already in.
    for (const Json& event : sink.all())
        if (isRunning(event)) announced.push_back(event["fileId"]);
    ASSERT_EQ(announced.size(), 7u) << "every announcement precedes the reply";
    for (int i = 0; i < 7; ++i) EXPECT_EQ(announced[i], "order-" + std::to_string(i));
    // All items must have ended before the empty batch is sent, or a late final event would upset
    // the count of 14: seven announcements and seven final events.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(sink.waitFinals("order-" + std::to_string(i)));

    ASSERT_TRUE(commands::r2Upload(uploadArgs(servers().openMoto, "open", "open", servers().bucket, Json::array()), context));
    EXPECT_EQ(sink.all().size(), 14u) << "an empty batch sends nothing";
}

// A name that is not UTF-8 comes in wire form; the file is read from its own
// bytes and stored under the readable key the pages made.
TEST_F(Upload, AFileWhoseNameIsNotUnicodeIsReadFromItsBytes) {
    // The byte e9 followed by a space is not valid UTF-8, so the name can't travel in JSON as it
    // is.
    const std::string name = "caf\xe9 100%.bin";
    const auto file = writeFile(dir.path, name, 3000, 7);
    const std::string wire = contract::pathToWire(file.string());
    // Makes sure the name really needed the wire form; were both equal, the upload would prove
    // nothing about decoding it.
    ASSERT_NE(wire, file.string());
    upload(Json::array({fileItem("latin-1", wire, "names/caf\uFFFD 100%.bin")}));
    expectSequence(sink.of("latin-1"), 3000, "success");
    const Json object = stored()["objects"]["names/caf\uFFFD 100%.bin"];
    EXPECT_EQ(object["size"], 3000);
    EXPECT_EQ(object["etag"], expectedEtag(pattern(3000, 7), transfer::kPartSize, false));
}

// Refused by the engine itself, so that every caller gets it, before the file
// is opened or a request goes out; the relay sees only the key that can go.
TEST_F(Upload, KeysOverTheLimitOrWithControlCharactersAreRefusedBeforeAnyRequest) {
    FaultRelay relay(servers().openMoto, Json::array());
    ASSERT_FALSE(relay.endpoint().empty()) << "the relay did not start";
    // "limit/" is 6 bytes, and 1,018 more reach the limit exactly. This key must pass, and the
    // "over" case adds one byte to it.
    std::string longest = "limit/" + std::string(1018, 'a');  // 1,024 bytes
    std::string wide;
    // Each character takes 3 bytes in UTF-8, so a check that counted characters would let this key
    // through.
    for (int i = 0; i < 342; ++i) wide += "名";  // 342 characters, 1,026 bytes
    const std::string tooLong = "the object key is longer than 1,024 bytes";
    const std::string control = "the object key holds a control character";
    // Id, key and expected error; an empty error means the item must succeed. The "nul" key gives
    // its length of 9, since a plain literal would end at the NUL. The "c1" character takes two
    // bytes in UTF-8, so looking for single bytes below 0x20 is not enough to find it.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"over", longest + "a", tooLong},
        {"wide", wide, tooLong},
        {"newline", "limit/a\nb.txt", control},
        {"return", "limit/a\rb.txt", control},
        {"tab", "limit/\tb.txt", control},
        {"nul", std::string("limit/a\0b", 9), control},
        {"delete", "limit/a\x7f", control},
        {"c1", "limit/a\u0085b", control},
        {"fits", longest, ""},
        {"plain", "limit/名字 ~#.txt", ""},
    };
    Json files = Json::array();
    for (const auto& [id, key, error] : cases) files.push_back(contentItem(id, "x", key));
    // A file that is not there: the key is what it is refused for.
    files.push_back(fileItem("missing", (dir.path / "missing").string(), "limit/\x01"));
    Json args = uploadArgs(relay.endpoint(), "open", "open", servers().bucket, files);
    ASSERT_TRUE(commands::r2Upload(args, context));
    for (const Json& item : files) ASSERT_TRUE(sink.waitFinals(item["id"])) << item["id"];

    const auto failed = [](const std::string& message) {
        return Json{{"error", {{"message", message}, {"code", "UPLOAD_ERROR"}}}};
    };
    for (const auto& [id, key, error] : cases)
        EXPECT_EQ(sink.of(id).back()["status"], error.empty() ? Json("success") : failed(error)) << id;
    // Had the file been opened first, this would be the "No such file or directory" error instead.
    EXPECT_EQ(sink.of("missing").back()["status"], failed(control));
    // Counted after every item has ended, so no request can still be on its way. The total of 2
    // together with the 2 PUTs rules out requests of any other kind.
    EXPECT_EQ(relay.requests().size(), 2u) << "one PUT for each key that fits, nothing else";
    EXPECT_EQ(relay.requests("PUT ").size(), 2u);
    EXPECT_TRUE(stored()["objects"].contains(longest));
}

}  // namespace
}  // namespace skiff
