// Skiff's side of the upload benchmark: uploads every file of a folder in one
// r2_upload call through the command registry, exactly as the window would,
// counts the events and waits for each item's final one. Names beginning
// with "." are left out. The endpoint comes
// from AWS_ENDPOINT_URL_S3. Exits 1 when an item did not end with "success".
// Usage: bench_upload FOLDER BUCKET PREFIX
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>

#include "commands/registry.hpp"
#include "contract/encode.hpp"

namespace fs = std::filesystem;
using skiff::commands::Json;

namespace {

class CountingSink : public skiff::commands::EventSink {
public:
    void publish(std::string_view, const Json& payload) noexcept override {
        std::lock_guard lock(mutex_);
        ++events_;
        const Json& status = payload["status"];
        if (status.is_object() && status.contains("uploading")) return;
        ++finals_;
        if (status != "success") {
            ++failures_;
            std::fprintf(stderr, "%s\n", payload.dump().c_str());
        }
        changed_.notify_all();
    }
    void waitFinals(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finals_ >= count; });
    }
    std::size_t events() const { return events_; }
    std::size_t failures() const { return failures_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t events_ = 0, finals_ = 0, failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_upload FOLDER BUCKET PREFIX\n");
        return 2;
    }
    Json files = Json::array();
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with('.')) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        const std::string key = std::string(argv[3]) + "/" + path.filename().string();
        files.push_back({{"id", key}, {"source", {{"filePath", path.string()}}}, {"type", "file"}, {"remoteFilename", key}});
    }
    Json args{{"bucketName", argv[2]}, {"accountId", "bench"}, {"accessKey", "bench"}, {"secretKey", "bench"},
              {"files", files}};

    skiff::runtime::Runtime runtime;
    CountingSink sink;
    skiff::commands::Registry registry(runtime, sink);
    std::promise<skiff::commands::Registry::Outcome> replied;
    registry.call("r2_upload", skiff::contract::dump(args), [&](auto outcome) { replied.set_value(std::move(outcome)); });
    auto reply = replied.get_future().get();
    if (!reply) {
        std::fprintf(stderr, "r2_upload failed: %s\n", reply.error().c_str());
        return 1;
    }
    sink.waitFinals(paths.size());
    std::printf("%zu items, %zu events, %zu failed\n", paths.size(), sink.events(), sink.failures());
    return sink.failures() == 0 ? 0 : 1;
}
