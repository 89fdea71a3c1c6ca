// The transfer's pure rules: media types by extension, part sizes, image
// decoding, and the figures of a running event.
#include <gtest/gtest.h>

#include <thread>

#include "contract/encode.hpp"
#include "transfer/batch.hpp"
#include "transfer/media_types.hpp"
#include "transfer/object_transfer.hpp"
#include "transfer/progress.hpp"

namespace skiff::transfer {
namespace {

// Only what follows the last dot of the last path component counts, in either case:
// "archive.tar.gz" is judged by "gz". A leading dot, a trailing dot, a dot in a directory name and
// an unknown extension all give the general binary type.
TEST(MediaTypes, ByTheLastExtensionOfTheLastPathComponent) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"report.PDF", "application/pdf"},       {"archive.tar.gz", "application/gzip"},
        {"notes", "application/octet-stream"},   {".env", "application/octet-stream"},
        {"docs/readme.md", "text/markdown"},     {"a.txt", "text/plain"},
        {"server.log", "text/plain"},            {"p.png", "image/png"},
        {"p.jpg", "image/jpeg"},                 {"p.JPEG", "image/jpeg"},
        {"p.webp", "image/webp"},                {"d.json", "application/json"},
        {"x.bin", "application/octet-stream"},   {"dir.d/file", "application/octet-stream"},
        {"dir/.hidden", "application/octet-stream"}, {"trailing.", "application/octet-stream"},
        {"x.unknownext", "application/octet-stream"}, {"", "application/octet-stream"},
    };
    for (auto [key, type] : cases) EXPECT_EQ(mediaTypeForKey(key), type) << key;
}

// The part size stays at 5 MiB while 10,000 parts are enough, then grows in whole MiB. For 5 TiB,
// parts of 524 MiB would make 10,006, so 525 MiB is the smallest that fits, with 9,987.
TEST(PartSize, FiveMebibytesUntilTenThousandPartsNoLongerSuffice) {
    constexpr std::uint64_t MiB = 1048576;
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {5 * MiB, 5 * MiB},
        {10'000 * 5 * MiB, 5 * MiB},             // 48.8 GiB: exactly 10,000 parts
        {10'000 * 5 * MiB + 1, 6 * MiB},         // one byte more: the next whole MiB
        {10'000 * 6 * MiB, 6 * MiB},
        {5ULL * 1024 * 1024 * MiB, 525 * MiB},   // 5 TiB
    };
    for (auto [size, part] : cases) {
        EXPECT_EQ(partSizeFor(size), part) << size;
        // Rounds up, because a short last part counts as a part too: 10,000 * 5 MiB + 1 byte in
        // parts of 6 MiB gives 8,334.
        EXPECT_LE((size + part - 1) / part, kMaxParts) << size;
    }
}

// A data URL is decoded from behind its first comma, whatever stands before it, and line breaks
// are skipped. Empty input gives an empty image, not a failure. Missing padding, characters after
// the padding and a data URL without a comma do fail.
TEST(ImageContent, DataUrlsAndBareBase64DecodeOthersFail) {
    EXPECT_EQ(decodeImage("data:image/png;base64,aGVsbG8="), "hello");
    EXPECT_EQ(decodeImage("aGVsbG8="), "hello");
    EXPECT_EQ(decodeImage("aGVs\nbG8="), "hello");
    EXPECT_EQ(decodeImage("data:,aGk="), "hi");
    EXPECT_EQ(decodeImage(""), "");
    for (std::string_view bad : {"not base64!", "aGVsbG8", "data:image/png;base64", "aGVsbG8=-"})
        EXPECT_FALSE(decodeImage(bad)) << bad;
}

TEST(RunningStatus, ProgressIsAFractionAndSpeedTheAverageSinceTheStart) {
    // 10,485,760 bytes in 2.5 seconds are 4,194,304 bytes a second.
    const auto half = runningStatus({10'485'760, std::chrono::milliseconds(2500)}, 20'971'520);
    EXPECT_DOUBLE_EQ(half.progress, 0.5);
    EXPECT_EQ(half.bytesUploaded, 10'485'760u);
    EXPECT_EQ(half.totalBytes, 20'971'520u);
    EXPECT_DOUBLE_EQ(half.speed, 4'194'304.0);

    // No time has passed, so there is no finite speed, and JSON has no way to write an infinite
    // one.
    const auto instant = runningStatus({5'242'880, std::chrono::nanoseconds(0)}, 5'242'880);
    EXPECT_EQ(contract::toJson(contract::UploadStatus(instant))["uploading"]["speed"], nullptr)
        << "a speed over zero seconds is written as null";
}

TEST(ProgressChannel, HoldsOneSampleAndDeliversAllInOrderBeforeClosing) {
    ProgressChannel channel;
    std::vector<std::uint64_t> received;
    std::thread reporter([&] {
        while (auto sample = channel.receive()) received.push_back(sample->bytesUploaded);
    });
    // With room for one sample, 200 sends in a row show that a new sample waits for its place
    // instead of replacing the one before.
    for (std::uint64_t i = 1; i <= 200; ++i) channel.send({i, {}});
    // The last sample may still be in the channel here; receive has to hand it over before it
    // reports the end. Only after the join may this thread read the vector, which has no lock.
    channel.close();
    reporter.join();
    ASSERT_EQ(received.size(), 200u);
    for (std::uint64_t i = 0; i < 200; ++i) EXPECT_EQ(received[i], i + 1);
}

}  // namespace
}  // namespace skiff::transfer
