// The service's times as its answers write them: HTTP dates (Date,
// Last-Modified) and the ISO 8601 times of its listings, read into instants
// of the system clock in UTC, and back.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace skiff::s3 {

using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

// "Wed, 21 Oct 2015 07:28:00 GMT"; none when it is not one.
std::optional<Instant> fromHttpDate(std::string_view text);

// "2015-10-21T07:28:00.000Z" (the fraction may be absent); none when it is not one.
std::optional<Instant> fromIsoTime(std::string_view text);

// The ISO 8601 form listings use, to the millisecond: "2015-10-21T07:28:00.000Z".
std::string isoTime(Instant instant);

}  // namespace skiff::s3
