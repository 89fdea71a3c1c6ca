/*
 * Pins the JSON that upload events, file details and listings turn into. Most cases build a value,
 * pass it through toJson and dump, and compare the whole text, so key order and number format
 * count as much as content. writeJson and writeListingJson write their text directly, so they are
 * also held against the toJson route, which keeps the two ways of producing the same data from
 * drifting apart.
 */
#include <gtest/gtest.h>

#include <limits>

#include "contract/encode.hpp"

using namespace skiff::contract;

TEST(EncodeProgress, HalfSentItemHasDocumentedKeysInOrder) {
    UploadProgress event{"f1", "dir/a b.bin", "https://cdn.example/dir/a b.bin",
                         StatusUploading{0.5, 5242880, 10485760, 1024.5}, 1700000000};
    EXPECT_EQ(dump(toJson(event)),
              R"({"fileId":"f1","filename":"dir/a b.bin","url":"https://cdn.example/dir/a b.bin",)"
              R"("status":{"uploading":{"progress":0.5,"bytesUploaded":5242880,"totalBytes":10485760,)"
              R"("speed":1024.5}},"timestamp":1700000000})");
}

TEST(EncodeProgress, StatusForms) {
    // JSON cannot spell infinity or NaN, so the cases below expect null for them. Finite doubles
    // keep a fraction, which turns 1 into 1.0. The byte counts use the largest 64-bit unsigned
    // value, whose last digits would be lost if it passed through a double.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        UploadStatus status;
        const char* json;
    } cases[] = {
        {StatusSuccess{}, R"("success")"},
        {StatusCancelled{}, R"("cancelled")"},
        {StatusUploading{}, R"({"uploading":{"progress":0.0,"bytesUploaded":0,"totalBytes":0,"speed":0.0}})"},
        {StatusUploading{1, 18446744073709551615ull, 18446744073709551615ull, inf},
         R"({"uploading":{"progress":1.0,"bytesUploaded":18446744073709551615,"totalBytes":18446744073709551615,"speed":null}})"},
        {StatusUploading{nan, 1, 2, nan}, R"({"uploading":{"progress":null,"bytesUploaded":1,"totalBytes":2,"speed":null}})"},
        {StatusError{"early eof"}, R"({"error":{"message":"early eof","code":"UPLOAD_ERROR"}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(dump(toJson(c.status)), c.json);
}

TEST(EncodeFileDetails, KeysInOrderAndBadBytesReplaced) {
    // The byte 0xff cannot occur in UTF-8. Each one is expected back as EF BF BD, the encoding of
    // U+FFFD, with the text around it unchanged.
    std::vector<FileDetail> details{{"0b6c5b5e-8d0c-4d1e-9a57-1f2e3d4c5b6a", "/a/b\xff.txt", "/a/b\xff.txt", false}};
    EXPECT_EQ(dump(toJson(details)),
              "[{\"id\":\"0b6c5b5e-8d0c-4d1e-9a57-1f2e3d4c5b6a\",\"path\":\"/a/b\xEF\xBF\xBD.txt\","
              "\"relativePath\":\"/a/b\xEF\xBF\xBD.txt\",\"isDir\":false}]");
    EXPECT_EQ(dump(toJson(std::vector<FileDetail>{})), "[]");
}

TEST(EncodeFileDetails, DirectWriterMatchesTheJsonLibrary) {
    // The rows cover what a hand-written encoder has to get right: quotes and backslashes, control
    // characters with and without a short escape, 0x7f, characters of two to four bytes, and empty
    // strings.
    std::vector<FileDetail> details{
        {"1", "/plain/a.txt", "/a.txt", false},
        {"2", "/q\"uote\\back", "\\", false},
        {"3", "/ctl\x01\x1f\b\f\n\r\t\x7f", "rel", false},
        {"4", "/名字/😀/ü", "/😀", false},
        {"5", "", "", false},
    };
    EXPECT_EQ(writeJson(details), dump(toJson(details)));
    EXPECT_EQ(writeJson({}), "[]");
    // Bytes that are not UTF-8 become U+FFFD, never invalid JSON.
    EXPECT_EQ(writeJson({{"6", "/caf\xe9", "/caf\xe9", false}}),
              "[{\"id\":\"6\",\"path\":\"/caf\xEF\xBF\xBD\",\"relativePath\":\"/caf\xEF\xBF\xBD\",\"isDir\":false}]");
}

TEST(EncodeFileListing, FilesThenSkippedEntries) {
    FileListing listing;
    listing.files = {{"1", "/a/x.txt", "/a/x.txt", false}};
    listing.skipped = {{"/a/gone", "/a/gone", "无法获取文件元数据：No such file or directory (os error 2)"},
                       {std::string("\0/a/%FF", 8), "/a/\xEF\xBF\xBD", "loop \"quoted\""}};
    // Parsing first proves that the written text is valid JSON, quotes and leading NUL byte
    // included.
    const Json parsed = Json::parse(writeListingJson(listing));
    EXPECT_EQ(parsed, (Json{{"files", toJson(listing.files)},
                            {"skipped", Json::array({
                                            {{"path", "/a/gone"}, {"relativePath", "/a/gone"},
                                             {"error", "无法获取文件元数据：No such file or directory (os error 2)"}},
                                            {{"path", std::string("\0/a/%FF", 8)}, {"relativePath", "/a/\xEF\xBF\xBD"},
                                             {"error", "loop \"quoted\""}},
                                        })}}));
    // Both keys stay present when there is nothing to list, so a reader can loop over them without
    // checking.
    EXPECT_EQ(writeListingJson({}), R"({"files":[],"skipped":[]})");
}
