#include "cli/progress_line.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace skiff::cli {
namespace {

using Json = contract::Json;

constexpr auto kProgressRedraw = std::chrono::milliseconds(200);

std::string humanBytes(double bytes) {
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    return unit == 0 ? fmt::format("{:.0f} {}", bytes, kUnits[unit]) : fmt::format("{:.1f} {}", bytes, kUnits[unit]);
}

}  // namespace

void ProgressLine::draw(bool force, std::string_view format, std::size_t ended, std::size_t items,
                        const std::map<std::string, Json>& running) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < kProgressRedraw) return;
    lastDraw_ = now;
    double sent = 0, total = 0, speed = 0;
    for (const auto& [id, numbers] : running) {
        sent += numbers.value("bytesUploaded", 0.0);
        total += numbers.value("totalBytes", 0.0);
        const Json& s = numbers.contains("speed") ? numbers["speed"] : Json();
        if (s.is_number()) speed += s.get<double>();
    }
    const int percent = total > 0 ? static_cast<int>(100 * sent / total) : 0;
    std::fputs(("\r\033[K" + fmt::format(fmt::runtime(format), ended, items, percent, humanBytes(speed))).c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace skiff::cli
