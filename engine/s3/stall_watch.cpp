/*
 * Remembers the last byte counts and when they changed. The caller passes fresh counts to
 * stalled() about every checkInterval(), and asks describe() afterwards, which builds its text
 * from the counts stored by that call.
 */
#include "s3/stall_watch.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace skiff::s3 {

StallWatch::StallWatch(StallLimits limits, std::uint64_t bodySize, Clock::time_point start)
    : limits_(limits), bodySize_(bodySize), lastMoved_(start) {}

bool StallWatch::stalled(Clock::time_point now, std::uint64_t sent, std::uint64_t received) {
    if (sent != sent_ || received != received_) {
        sent_ = sent;
        received_ = received;
        lastMoved_ = now;
        return false;
    }
    // An answer limit below the stall limit has no effect: 60000 and 5000 ms wait 60000, while
    // 1000 and 5000 wait 5000.
    const auto limit = awaitingAnswer() ? std::max(limits_.answer, limits_.stall) : limits_.stall;
    return now - lastMoved_ >= limit;
}

std::string StallWatch::describe() const {
    if (awaitingAnswer())
        return fmt::format("no answer within {} ms after the whole body of {} bytes was sent",
                           std::max(limits_.answer, limits_.stall).count(), bodySize_);
    return fmt::format("no byte moved for {} ms ({} bytes sent, {} received)", limits_.stall.count(), sent_,
                       received_);
}

std::chrono::milliseconds StallWatch::checkInterval() const {
    // A stall limit of 5000 ms gives 1250, capped at 1000; one of 20 ms gives 5, raised to 10.
    return std::clamp(limits_.stall / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
}

}  // namespace skiff::s3
