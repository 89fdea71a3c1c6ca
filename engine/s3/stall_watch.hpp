// Decides when a request has stalled, from the bytes it has moved so far: no
// byte sent or received for the stall limit, or, once the whole body has been
// handed to the system, no answer begun for the longer answer limit. Only the
// time since the last byte moved counts, so a slow link that keeps moving
// never stalls, and neither does a service that takes its time to answer a
// large body (storing a part, joining the parts of an upload).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace skiff::s3 {

struct StallLimits {
    std::chrono::milliseconds stall{5000};    // no byte moved in either direction
    std::chrono::milliseconds answer{60000};  // a fully sent body, and its answer not yet begun
    // The same wait for a part of a multipart upload, which the service stores
    // at once: a longer silence means a lost answer, and the part is sent again.
    // Never longer than `answer`.
    std::chrono::milliseconds partAnswer{15000};
};

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    StallWatch(StallLimits limits, std::uint64_t bodySize, Clock::time_point start);

    // Takes the byte counts seen at `now`; true once the request has stalled.
    bool stalled(Clock::time_point now, std::uint64_t sent, std::uint64_t received);

    // What stalled, for logs.
    std::string describe() const;

    // How often the counts are worth looking at.
    std::chrono::milliseconds checkInterval() const;

private:
    bool awaitingAnswer() const { return bodySize_ > 0 && sent_ >= bodySize_ && received_ == 0; }

    StallLimits limits_;
    std::uint64_t bodySize_;
    Clock::time_point lastMoved_;
    std::uint64_t sent_ = 0;
    std::uint64_t received_ = 0;
};

}  // namespace skiff::s3
