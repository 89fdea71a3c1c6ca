// Lists a generated tree of 100,000 files in 1,000 folders through the engine's
// get_file_details command (JSON result included) and, in the same run, with
// `find DIR -type f`; prints both times and their ratio.
// Usage: bench_list_files [folder to generate in]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "commands/registry.hpp"
#include "contract/encode.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Registry's constructor takes a sink, but only the reply is measured here, so events are dropped.
struct NullSink : skiff::commands::EventSink {
    void publish(std::string_view, const skiff::commands::Json&) noexcept override {}
};

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// ru_maxrss is a high-water mark that never falls, so two readings show by how much the peak grew,
// not what is in use now. RUSAGE_SELF leaves out the find child processes.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = fs::path(argc > 1 ? argv[1] : fs::temp_directory_path().string()) / "skiff-bench-tree";
    constexpr int kFolders = 1000, kFilesEach = 100;
    // Files are created in ascending order, so the last one being present means generation got to
    // its end; a run cut short earlier is generated again.
    if (!fs::exists(root / "folder-999" / "file-99.txt")) {
        std::printf("generating %d files in %d folders under %s\n", kFolders * kFilesEach, kFolders, root.c_str());
        for (int f = 0; f < kFolders; ++f) {
            const fs::path folder = root / ("folder-" + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < kFilesEach; ++i) std::ofstream(folder / ("file-" + std::to_string(i) + ".txt")) << i;
        }
    }
    const std::string command = "find '" + root.string() + "' -type f > /dev/null";
    std::system(command.c_str());  // warm the cache for both

    skiff::runtime::Runtime runtime;
    NullSink sink;
    skiff::commands::Registry registry(runtime, sink);
    const std::string args = skiff::contract::dump(skiff::contract::Json{{"path", root.string()}});

    constexpr int kRuns = 5;
    std::vector<double> skiff, find;
    std::size_t bytes = 0;
    // Read after the runtime and registry exist, so their set-up is not charged to the entries.
    const long memoryBefore = peakKilobytes();
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        std::promise<std::string> done;
        registry.call("get_file_details", args, [&done](skiff::commands::Registry::Outcome outcome) {
            done.set_value(outcome ? *outcome : "error: " + outcome.error());
        });
        // Blocks until the callback has delivered the text, so the timed span runs from the call
        // to the complete JSON.
        const std::string json = done.get_future().get();
        skiff.push_back(seconds(start));
        bytes = json.size();

        // This span also holds the start of the shell and of find itself.
        start = Clock::now();
        if (std::system(command.c_str()) != 0) return 1;
        find.push_back(seconds(start));
    }
    std::sort(skiff.begin(), skiff.end());
    std::sort(find.begin(), find.end());
    // With five sorted runs, index 2 is the middle one, so a single slow run does not move the
    // result.
    const double s = skiff[kRuns / 2], f = find[kRuns / 2];
    std::printf("get_file_details: %.3f s (median of %d), %zu bytes of JSON\n", s, kRuns, bytes);
    std::printf("find -type f:     %.3f s (median of %d)\n", f, kRuns);
    std::printf("ratio:            %.2f x find\n", s / f);
    // Growth of 10,000 KiB over the 100,000 files would print as 102 bytes per entry.
    std::printf("peak memory:      %ld KiB before, %ld KiB after (%.0f bytes per entry)\n", memoryBefore,
                peakKilobytes(), (peakKilobytes() - memoryBefore) * 1024.0 / (kFolders * kFilesEach));
    return 0;
}
