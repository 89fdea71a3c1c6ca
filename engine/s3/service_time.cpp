/*
 * Turns the time texts of service answers into millisecond instants and back. Both parsers read
 * the fields with sscanf and pass the numbers to one shared helper, which checks their ranges and
 * builds the instant, so a text of the wrong shape and a date that does not exist both end as
 * none. The way back splits an instant into its day and the time within that day. No state is kept
 * between calls.
 */
#include "s3/service_time.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <fmt/format.h>

namespace skiff::s3 {

namespace {

// A UTC calendar time as an instant; none for a day or a time of day that does not exist.
std::optional<Instant> instantOf(int year, unsigned month, unsigned day, int hour, int minute, int second,
                                 int millisecond) {
    using namespace std::chrono;
    // Holds whatever it is given; ok() below refuses a date such as 30 February.
    const year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 ||
        millisecond < 0 || millisecond > 999)
        return std::nullopt;
    // Second 60 is let through for leap seconds and carries over: 23:59:60 becomes 00:00:00 of the
    // next day.
    return Instant{sys_days{date}} + hours{hour} + minutes{minute} + seconds{second} + milliseconds{millisecond};
}

}  // namespace

std::optional<Instant> fromHttpDate(std::string_view text) {
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    const std::string copy(text);
    // The weekday is skipped and not counted, so a full match is six; %3s and its terminator just
    // fill month[4].
    if (std::sscanf(copy.c_str(), "%*3s, %2d %3s %4d %2d:%2d:%2d GMT", &day, month, &year, &hour, &minute, &second) != 6)
        return std::nullopt;
    const auto found = std::find(std::begin(kMonths), std::end(kMonths), std::string_view(month));
    // A negative day must stop here, before the cast to unsigned.
    if (found == std::end(kMonths) || day < 1) return std::nullopt;
    return instantOf(year, static_cast<unsigned>(found - std::begin(kMonths) + 1), static_cast<unsigned>(day), hour,
                     minute, second, 0);
}

std::optional<Instant> fromIsoTime(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    const std::string copy(text);
    // %n stores how far the scan came and is not counted in the six.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6 ||
        month < 1 || day < 1)
        return std::nullopt;
    std::string_view rest = std::string_view(copy).substr(static_cast<std::size_t>(used));
    int millisecond = 0;
    if (rest.starts_with('.')) {
        // The first three digits of the fraction; any further ones are below a millisecond.
        std::size_t digits = 1;
        // ".5" gives 500; in ".1239" the scale has dropped to 0 by the 9, which adds nothing.
        for (int scale = 100; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits, scale /= 10)
            millisecond += (rest[digits] - '0') * scale;
        if (digits == 1) return std::nullopt;
        rest.remove_prefix(digits);
    }
    // Only UTC written as Z is taken; an offset such as +00:00 is refused.
    if (rest != "Z") return std::nullopt;
    return instantOf(year, static_cast<unsigned>(month), static_cast<unsigned>(day), hour, minute, second, millisecond);
}

std::string isoTime(Instant instant) {
    using namespace std::chrono;
    // floor, not truncation, keeps instants before 1970 right: -1 ms is 23:59:59.999 on
    // 1969-12-31.
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

}  // namespace skiff::s3
