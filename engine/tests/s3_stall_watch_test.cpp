// When a request counts as stalled: only time without any byte moving counts,
// and a fully sent body may wait longer for its answer than bytes may pause.
#include <gtest/gtest.h>

#include <vector>

#include "s3/stall_watch.hpp"

using namespace std::chrono_literals;
using skiff::s3::StallLimits;
using skiff::s3::StallWatch;

namespace {

struct Sample {
    std::chrono::milliseconds at;  // since the request began
    std::uint64_t sent, received;
};

// The first sample at which the watch reports a stall, or -1 when none does.
int firstStall(std::uint64_t bodySize, const std::vector<Sample>& samples) {
    const auto start = StallWatch::Clock::time_point{};
    StallWatch watch(StallLimits{.stall = 500ms, .answer = 2000ms}, bodySize, start);
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (watch.stalled(start + samples[i].at, samples[i].sent, samples[i].received)) return int(i);
    return -1;
}

TEST(StallWatch, CountsOnlyTimeWithoutProgress) {
    struct Row {
        const char* label;
        std::uint64_t bodySize;
        std::vector<Sample> samples;
        int stallsAt;
    };
    const Row rows[] = {
        {"a slow body that keeps moving", 1000,
         {{400ms, 100, 0}, {800ms, 200, 0}, {1200ms, 300, 0}, {1600ms, 400, 0}, {2000ms, 500, 0}}, -1},
        {"a body that stops halfway", 1000, {{100ms, 500, 0}, {400ms, 500, 0}, {600ms, 500, 0}}, 2},
        {"a fully sent body waiting for its answer", 1000,
         {{100ms, 1000, 0}, {1000ms, 1000, 0}, {2000ms, 1000, 0}, {2050ms, 1000, 10}, {2400ms, 1000, 10}}, -1},
        {"a fully sent body whose answer never begins", 1000, {{100ms, 1000, 0}, {1000ms, 1000, 0}, {2100ms, 1000, 0}},
         2},
        {"an answer that stops once begun", 1000, {{100ms, 1000, 0}, {1500ms, 1000, 50}, {2000ms, 1000, 50}}, 2},
        {"a request without a body waits no longer", 0, {{400ms, 0, 0}, {500ms, 0, 0}}, 1},
        {"a trickling answer", 0, {{400ms, 0, 10}, {800ms, 0, 20}, {1200ms, 0, 30}}, -1},
    };
    for (const Row& row : rows) EXPECT_EQ(firstStall(row.bodySize, row.samples), row.stallsAt) << row.label;
}

}  // namespace
