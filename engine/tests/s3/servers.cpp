/*
 * Starts the test servers through a Python helper before the first test and keeps their addresses
 * and keys for the whole run. The helper's first line is a JSON object that fills one shared
 * record, which tests read through servers(). Two small functions give tests a look at stored data
 * and log files.
 */
#include "s3/servers.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "s3/helper_process.hpp"

namespace skiff::s3test {

namespace {

// Holds empty strings until SetUp has run, so it must not be read during static initialization.
Servers running;

// servers.py runs as long as its stdin stays open.
class ServersEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        process_ = std::make_unique<HelperProcess>(SKIFF_S3_TEST_DIR "/servers.py", std::vector<std::string>{});
        const std::string& line = process_->firstLine();
        auto info = nlohmann::json::parse(line, nullptr, false);
        // Text that is not JSON parses to a discarded value, which is no object, so a helper that
        // printed nothing fails here too.
        ASSERT_TRUE(info.is_object() && !info.contains("error")) << "test servers did not start: " << line;
        // Filled by position: this order must match the order of the fields in Servers.
        running = {info["moto"], info["accessKey"], info["secretKey"], info["bucket"], info["openMoto"], info["browseBucket"], info["tls"],
                   info["keepAlive"], info["caBundle"], info["proxyPort"], info["proxyLog"], info["motoLog"]};
    }

    void TearDown() override { process_.reset(); }

private:
    std::unique_ptr<HelperProcess> process_;
};

// Registered during static initialization, before main runs the tests. GoogleTest owns the object
// and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ServersEnvironment);

}  // namespace

const Servers& servers() { return running; }

std::string inspectBucket(const std::string& endpoint, const std::string& accessKey, const std::string& secretKey,
                          const std::string& bucket) {
    std::string command = "python3 " SKIFF_S3_TEST_DIR "/bucket_contents.py '" + endpoint + "' '" + accessKey + "' '" +
                          secretKey + "' '" + bucket + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace skiff::s3test
