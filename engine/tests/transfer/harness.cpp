#include "transfer/harness.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include <fmt/format.h>

namespace skiff::transfertest {

void RecordingSink::publish(std::string_view event, const Json& payload) noexcept {
    // The method is noexcept and can't report a wrong event name to the test, so it ends the whole
    // program.
    if (event != contract::kUploadProgressEvent) std::abort();
    std::lock_guard lock(mutex_);
    events_.push_back(payload);
    changed_.notify_all();
}

std::vector<Json> RecordingSink::all() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<Json> RecordingSink::of(const std::string& fileId) const {
    // The order of publishing is kept, so back() of the result is the item's latest event.
    std::vector<Json> out;
    std::lock_guard lock(mutex_);
    for (const Json& event : events_)
        if (event["fileId"] == fileId) out.push_back(event);
    return out;
}

bool RecordingSink::waitFinals(const std::string& fileId, std::size_t count, std::chrono::seconds timeout) const {
    std::unique_lock lock(mutex_);
    // The whole list is counted again on each wake, so finals that came before the call count too.
    return changed_.wait_for(lock, timeout, [&] {
        std::size_t finals = 0;
        for (const Json& event : events_)
            if (event["fileId"] == fileId && isFinal(event)) ++finals;
        return finals >= count;
    });
}

bool RecordingSink::waitEvents(std::size_t count, std::chrono::seconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

// A running status is an object with the key "uploading". Everything else is final: strings such
// as "success" and "cancelled", and the object with the key "error".
bool isRunning(const Json& event) { return event["status"].is_object() && event["status"].contains("uploading"); }
bool isFinal(const Json& event) { return !isRunning(event); }

// The endpoint goes into the environment of the whole process and not into the returned arguments,
// so the latest call sets it for every batch that reads it afterwards.
Json uploadArgs(const std::string& endpoint, const std::string& accessKey, const std::string& secretKey,
                const std::string& bucket, Json files) {
    ::setenv("AWS_ENDPOINT_URL_S3", endpoint.c_str(), 1);
    return Json{{"bucketName", bucket},
                {"accountId", "acct"},
                {"accessKey", accessKey},
                {"secretKey", secretKey},
                {"files", std::move(files)}};
}

Json fileItem(const std::string& id, const std::string& path, const std::string& key) {
    return Json{{"id", id}, {"source", {{"filePath", path}}}, {"type", "file"}, {"remoteFilename", key},
                {"remoteFilenamePrefix", ""}};
}

// With a null type the key is left out altogether, which is not the same as an empty type.
Json contentItem(const std::string& id, const std::string& content, const std::string& key, const char* type) {
    Json item{{"id", id}, {"source", {{"fileContent", content}}}, {"remoteFilename", key}};
    if (type) item["type"] = type;
    return item;
}

std::string pattern(std::uint64_t size, unsigned seed) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // minstd_rand turns a seed of 0 into 1, so without the + 1 the seeds 0 and 1 would give the
    // same bytes.
    std::minstd_rand random(seed + 1);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto word = random();
        // Each word gives four bytes, lowest first. The bound on i + j cuts the last word short:
        // size 6 takes four bytes of the first word and two of the second.
        for (std::size_t j = 0; j < 4 && i + j < bytes.size(); ++j) bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

std::filesystem::path writeFile(const std::filesystem::path& dir, const std::string& name, std::uint64_t size,
                                unsigned seed) {
    auto path = dir / name;
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary) << pattern(size, seed);
    return path;
}

namespace {

// Returns the 16 raw bytes, not hex text, because a multipart ETag is the hash of the raw part
// digests.
std::string digest(std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(out), length);
}

std::string hex(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out;
}

}  // namespace

void JournalFake::intended(const transfer::JournalRecord& record) noexcept {
    std::lock_guard lock(mutex_);
    intents_.push_back(record);
    calls_.push_back("intended " + record.fileId);
}

void JournalFake::started(const transfer::JournalRecord& record) noexcept {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
    held_[record.fileId] = record;
    calls_.push_back("started " + record.fileId);
}

void JournalFake::partDone(const std::string& fileId, int partNumber, const std::string& etag) noexcept {
    std::lock_guard lock(mutex_);
    // Only the presence of the ETag is noted, so a test can compare whole lines without knowing
    // its value.
    calls_.push_back(fmt::format("part {} {} {}", fileId, partNumber, etag.empty() ? "no-etag" : "etag"));
}

void JournalFake::ended(const std::string& fileId) noexcept {
    std::lock_guard lock(mutex_);
    held_.erase(fileId);
    calls_.push_back("ended " + fileId);
}

std::optional<std::set<std::string>> JournalFake::uploadIdsFor(const std::string& key) noexcept {
    std::lock_guard lock(mutex_);
    std::set<std::string> ids;
    for (const auto& [fileId, record] : held_)
        if (record.key == key && !record.uploadId.empty()) ids.insert(record.uploadId);
    return ids;
}

std::vector<transfer::JournalRecord> JournalFake::intents() const {
    std::lock_guard lock(mutex_);
    return intents_;
}

void JournalFake::toDiscard(const transfer::JournalRecord& record) noexcept {
    std::lock_guard lock(mutex_);
    calls_.push_back("discard " + record.fileId + " " + record.uploadId);
}

std::vector<std::string> JournalFake::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<transfer::JournalRecord> JournalFake::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::string md5Hex(std::string_view bytes) { return hex(digest(bytes)); }

std::string expectedEtag(std::string_view bytes, std::uint64_t partSize, bool multipart) {
    if (!multipart) return '"' + md5Hex(bytes) + '"';
    std::string digests;
    std::size_t parts = 0;
    // substr shortens the last part: 12 bytes with a partSize of 5 give offsets 0, 5 and 10, and
    // the ETag ends in "-3". partSize must be above zero, or the offset would never advance.
    for (std::size_t offset = 0; offset < bytes.size(); offset += partSize, ++parts)
        digests += digest(bytes.substr(offset, partSize));
    return fmt::format("\"{}-{}\"", md5Hex(digests), parts);
}

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "skiff-transfer-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a string it may change.
    path = ::mkdtemp(templ.data());
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string modifiedOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Seconds are widened to 64 bits before they are scaled: 2 s and 5 ns give "2000000005".
    return std::to_string(static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec);
}

}  // namespace skiff::transfertest
