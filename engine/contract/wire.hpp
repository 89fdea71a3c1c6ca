// The shapes that cross the bridge between the pages and the engine: the
// argument sets of the commands, the upload item, a listed file and the
// upload-progress payload. Decoding and encoding live beside this file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace skiff::contract {

// Key order matters on the wire, so every JSON value the engine writes is ordered.
using Json = nlohmann::ordered_json;

// Where an upload item's bytes come from.
struct FilePath {
    std::string path;
};
struct FileContent {
    std::string content;
};
using FileSource = std::variant<FilePath, FileContent>;

// One upload item as the engine reads it.
struct File {
    std::string id;
    FileSource source;
    std::optional<std::string> type;  // "file", "text", "image"; anything else means text
    std::string remoteFilename;       // the complete object key
};

struct PreviewFileArgs {
    std::string path;
};

struct GetFileDetailsArgs {
    std::string path;
    bool reportSkipped = false;  // answer {files, skipped} instead of the files alone
};

// Local paths in wire form, each to be told apart as taken or free.
struct FindExistingPathsArgs {
    std::vector<std::string> paths;
};

// The digests hash_file can take of a file's bytes.
enum class DigestAlgorithm { Md5, Sha256 };

struct HashFileArgs {
    std::string path;
    DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
};

// A bucket on a service other than R2: its S3 endpoint, the region requests
// are signed for, and whether the bucket always goes in the path.
struct ServiceEndpoint {
    std::string url;
    std::string region = "us-east-1";
    bool pathStyle = false;
};

// How requests reach the service: the system's proxy, none, or one typed in Settings.
enum class ProxyMode { System, None, Manual };
struct ProxyChoice {
    ProxyMode mode = ProxyMode::System;
    std::string url;  // "http://host:port" for Manual, else empty
};

// Credentials and address of one bucket; shared by the ping, upload and presign commands.
struct BucketArgs {
    std::string bucketName;
    std::string accountId;
    std::string accessKey;
    std::string secretKey;
    std::optional<ServiceEndpoint> endpoint;  // none: the account's R2 endpoint
    ProxyChoice proxy;
};

struct PingArgs {
    BucketArgs bucket;
};

// How many requests a batch keeps in flight, and how many of them one file's
// parts may take. Callers that send neither get these defaults.
struct TransferLimits {
    int connectionsPerBatch = 16;  // 1 to 32
    int partsPerFile = 16;         // 1 to 16; 16 means as many as the batch has free
};

struct UploadArgs {
    BucketArgs bucket;
    std::optional<std::string> domain;  // absent and null both mean "no custom domain"
    std::optional<std::int64_t> bucketId;  // the pages' bucket record; kept with interrupted uploads
    std::vector<File> files;
    TransferLimits limits;
};

// A multipart upload as the upload journal recorded it.
struct InterruptedUpload {
    std::string fileId;
    std::string path;
    std::string key;
    std::string uploadId;
    std::uint64_t size = 0;
    std::string modified;  // nanoseconds since the epoch, as decimal text
    std::uint64_t partSize = 0;
};

struct ResumeUploadArgs {
    BucketArgs bucket;
    std::optional<std::string> domain;
    std::optional<std::int64_t> bucketId;
    InterruptedUpload upload;
    TransferLimits limits;
};

struct DiscardUploadArgs {
    BucketArgs bucket;
    std::string fileId;
    std::string key;
    std::string uploadId;  // empty for a record whose create was never answered
    std::optional<std::int64_t> intended;  // such a record's time, milliseconds since the epoch
};

struct CancelUploadArgs {
    std::string fileId;
};

struct DeleteObjectArgs {
    BucketArgs bucket;
    std::string key;
};

// The bucket browsing commands.
struct ListObjectsArgs {
    BucketArgs bucket;
    std::string prefix;     // absent or null: ""
    std::string delimiter;  // absent or null: "" (no folders)
    std::optional<std::string> continuationToken;
    int maxKeys = 1000;  // 1 to 1000
};

struct DeleteObjectsArgs {
    BucketArgs bucket;
    std::vector<std::string> keys;
};

struct HeadObjectArgs {
    BucketArgs bucket;
    std::string key;
};

struct CopyObjectArgs {
    BucketArgs bucket;
    std::string sourceKey;
    std::string key;
};

struct DownloadObjectArgs {
    BucketArgs bucket;
    std::string key;
    std::string path;  // the local file to write, in wire form on the wire
    std::string id;    // names the download in its events and for r2_cancel_download
    // The folder the user chose: when given, `path` must lie inside it, its
    // folders are made, and a file already there is replaced only with `replace`.
    std::string inside;
    bool replace = true;
};

struct CancelDownloadArgs {
    std::string id;
};

struct PresignArgs {
    BucketArgs bucket;
    std::string key;
    // Seconds as sent; an integer above this type's range is kept as its
    // maximum, which is no valid expiry either.
    std::int64_t expiresIn = 0;
};

// One entry of a file listing; only files are listed, so isDir is always false.
// `path` is in wire form (wire_path.hpp); `relativePath` is readable text, with
// U+FFFD for bytes of a name that are not UTF-8.
struct FileDetail {
    std::string id;
    std::string path;
    std::string relativePath;
    bool isDir = false;
};

// An entry of a picked folder that was left out of its listing: a link that
// leads nowhere, or round in a loop. `error` is the engine's text of why.
struct SkippedEntry {
    std::string path;
    std::string relativePath;
    std::string error;
};

struct FileListing {
    std::vector<FileDetail> files;
    std::vector<SkippedEntry> skipped;
};

inline constexpr const char* kUploadErrorCode = "UPLOAD_ERROR";

struct StatusSuccess {};
struct StatusCancelled {};
struct StatusUploading {
    double progress = 0;
    std::uint64_t bytesUploaded = 0;
    std::uint64_t totalBytes = 0;
    double speed = 0;
};
struct StatusError {
    std::string message;
    std::string code = kUploadErrorCode;
    // The failure may pass and the multipart upload was kept, parts and
    // journal record, to be resumed; sent only when true.
    bool resumable = false;
};
// Declared in the order the pages know them.
using UploadStatus = std::variant<StatusSuccess, StatusCancelled, StatusUploading, StatusError>;

// Payload of the upload-progress event.
struct UploadProgress {
    std::string fileId;
    std::string filename;
    std::string url;
    UploadStatus status;
    std::uint64_t timestamp = 0;  // whole seconds since the Unix epoch
};

inline constexpr const char* kUploadProgressEvent = "upload-progress";

inline constexpr const char* kDownloadErrorCode = "DOWNLOAD_ERROR";
inline constexpr const char* kDownloadProgressEvent = "download-progress";

struct DownloadRunning {
    double progress = 0;
    std::uint64_t bytesDownloaded = 0;
    std::uint64_t totalBytes = 0;
    double speed = 0;
};
// Success, cancelled, running or failed, written as the upload's statuses are.
using DownloadStatus = std::variant<StatusSuccess, StatusCancelled, DownloadRunning, StatusError>;

// Payload of the download-progress event.
struct DownloadProgress {
    std::string id;
    std::string key;
    std::string path;  // wire form
    DownloadStatus status;
    std::uint64_t timestamp = 0;  // whole seconds since the Unix epoch
};

}  // namespace skiff::contract
