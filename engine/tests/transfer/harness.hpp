// Helpers of the transfer tests: a sink that records every event, a journal
// that writes down every call, upload arguments, test files with a known byte pattern, and the ETags a stored
// object must have.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/command.hpp"
#include "contract/wire.hpp"
#include "transfer/journal.hpp"

namespace skiff::transfertest {

using contract::Json;

class RecordingSink : public commands::EventSink {
public:
    void publish(std::string_view event, const Json& payload) noexcept override;

    std::vector<Json> all() const;
    std::vector<Json> of(const std::string& fileId) const;
    // Waits until the item has sent `count` final events; false on time-out.
    bool waitFinals(const std::string& fileId, std::size_t count = 1,
                    std::chrono::seconds timeout = std::chrono::seconds(120)) const;
    bool waitEvents(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(60)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Json> events_;
};

// Writes down every call, in order, as one line each; the records started and
// not ended since are what it holds.
class JournalFake : public transfer::UploadJournal {
public:
    void intended(const transfer::JournalRecord& record) noexcept override;
    void started(const transfer::JournalRecord& record) noexcept override;
    void partDone(const std::string& fileId, int partNumber, const std::string& etag) noexcept override;
    void ended(const std::string& fileId) noexcept override;
    void toDiscard(const transfer::JournalRecord& record) noexcept override;
    std::optional<std::set<std::string>> uploadIdsFor(const std::string& key) noexcept override;
    std::vector<std::string> calls() const;
    std::vector<transfer::JournalRecord> records() const;  // as started
    std::vector<transfer::JournalRecord> intents() const;  // as intended

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<transfer::JournalRecord> records_;
    std::vector<transfer::JournalRecord> intents_;
    std::map<std::string, transfer::JournalRecord> held_;  // by fileId
};

bool isFinal(const Json& event);
bool isRunning(const Json& event);

// An r2_upload argument set for the endpoint's bucket (AWS_ENDPOINT_URL_S3 is set to it).
Json uploadArgs(const std::string& endpoint, const std::string& accessKey, const std::string& secretKey,
                const std::string& bucket, Json files);
Json fileItem(const std::string& id, const std::string& path, const std::string& key);
Json contentItem(const std::string& id, const std::string& content, const std::string& key,
                 const char* type = nullptr);

// The pattern byte at an offset, different for every file seed.
std::string pattern(std::uint64_t size, unsigned seed);
// Writes the pattern into a new file (sparse when `sparse`, for very large files).
std::filesystem::path writeFile(const std::filesystem::path& dir, const std::string& name, std::uint64_t size,
                                unsigned seed);

std::string md5Hex(std::string_view bytes);
// The ETag S3 gives an object stored in parts of partSize ("md5-N"), or in one request.
std::string expectedEtag(std::string_view bytes, std::uint64_t partSize, bool multipart);

// A fresh folder under the system's temporary folder, removed by the destructor.
struct TempDir {
    TempDir();
    ~TempDir();
    std::filesystem::path path;
};

// What a transfer test runs the commands with: the runtime, a sink and a
// journal that write down what they are told, and a scratch folder.
struct CommandBench {
    runtime::Runtime runtime;
    RecordingSink sink;
    JournalFake journal;
    commands::Context context{runtime, sink, journal};
    TempDir dir;
};

// The file's modification time as the journal records it: nanoseconds since the epoch.
std::string modifiedOf(const std::filesystem::path& path);

}  // namespace skiff::transfertest
