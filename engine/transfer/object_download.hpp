// Downloading an object to a local file. The bytes go to a temporary file
// beside the target, named after the target and the object's ETag, and the
// temporary file is renamed over the target once it holds every byte and,
// for an ETag that is a plain MD5, its digest matches. A failure part-way
// tries again from the bytes already written (Range, with If-Match so that a
// changed object starts over); the temporary file is kept when the download
// fails for good, so that the next download of the same object resumes it.
// Running, finished, failed and cancelled downloads are reported by
// download-progress events. Nothing is held in memory beyond one piece.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "s3/bucket.hpp"
#include "transfer/context.hpp"

namespace skiff::transfer {

// Texts a download fails with, besides the S3 client's.
inline constexpr std::string_view kCannotWriteFile = "无法写入文件：";
inline constexpr std::string_view kDownloadCancelled = "the download was cancelled";
inline constexpr std::string_view kDownloadSizeMismatch = "the downloaded file does not have the object's size";
inline constexpr std::string_view kDownloadDigestMismatch = "the downloaded bytes do not match the object's MD5";
inline constexpr std::string_view kDownloadOutsideFolder = "the file would be written outside the chosen folder";
inline constexpr std::string_view kDownloadTargetExists = "a file of that name is already in the folder";

struct DownloadRequest {
    std::string id;
    std::string key;
    std::string path;  // the system's path of the target
    // The folder chosen: `path` must lie inside it by plain names (no "."
    // or ".." on the way), and the folders between are made. Empty: none.
    std::string inside = {};
    // Whether a file already at `path` may be replaced.
    bool replace = true;
};

struct DownloadOptions {
    // Attempts in a row that bring no new byte before the download gives up.
    s3::RetryPolicy retry{};
    std::chrono::milliseconds progressInterval{250};
};

struct DownloadedObject {
    std::uint64_t size = 0;
    std::string etag;
};

// The temporary file a download of the object with this ETag writes to.
std::string temporaryPathFor(const std::string& path, std::string_view etag);

// Runs the download on the calling thread; the error is the text the command fails with.
std::expected<DownloadedObject, std::string> downloadObject(const s3::BucketClient& bucket,
                                                            const DownloadRequest& request, EventSink& events,
                                                            DownloadOptions options = {});

// Stops the running download of that id, which then removes its temporary
// file; does nothing for an id that is not running.
void cancelDownload(const std::string& id);

}  // namespace skiff::transfer
