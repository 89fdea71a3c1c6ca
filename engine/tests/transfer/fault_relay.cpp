/*
 * Puts a helper process between the tests and an S3 endpoint, and reads back the log that the
 * process writes to a temporary file. The constructor creates that file before the process starts,
 * and the destructor stops the process before it removes the file.
 */
#include "transfer/fault_relay.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace skiff::transfertest {

FaultRelay::FaultRelay(const std::string& upstream, const nlohmann::json& rules) {
    log_ = (std::filesystem::temp_directory_path() / "skiff-relay-XXXXXX").string();
    const int fd = ::mkstemp(log_.data());
    if (fd >= 0) ::close(fd);
    const std::string port = upstream.substr(upstream.rfind(':') + 1);
    process_ = std::make_unique<s3test::HelperProcess>(SKIFF_S3_TEST_DIR "/fault_relay.py",
                                                       std::vector<std::string>{port, rules.dump(), log_});
}

FaultRelay::~FaultRelay() {
    process_.reset();
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
}

std::string FaultRelay::endpoint() const {
    const std::string& port = process_->firstLine();
    return port.empty() ? "" : "http://127.0.0.1:" + port;
}

std::vector<nlohmann::json> FaultRelay::requests(const std::string& part) const {
    std::vector<nlohmann::json> out;
    std::ifstream log(log_);
    for (std::string line; std::getline(log, line);) {
        // With exceptions off, a half-written last line gives a discarded value, which is_object()
        // then filters out.
        auto entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_object() && entry["request"].get<std::string>().find(part) != std::string::npos)
            out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace skiff::transfertest
