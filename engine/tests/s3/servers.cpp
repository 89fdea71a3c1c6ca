#include "s3/servers.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace skiff::s3test {

namespace {

Servers running;

// servers.py runs as long as its stdin stays open.
class ServersEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int in[2], out[2];
        ASSERT_EQ(::pipe(in), 0);
        ASSERT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
            ::execlp("python3", "python3", SKIFF_S3_TEST_DIR "/servers.py", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        auto info = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(info.is_object() && !info.contains("error")) << "test servers did not start: " << line;
        running = {info["moto"], info["accessKey"], info["secretKey"], info["bucket"], info["openMoto"], info["tls"],
                   info["keepAlive"], info["caBundle"], info["proxyPort"], info["proxyLog"], info["motoLog"]};
    }

    void TearDown() override {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
};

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
