/*
 * Hands the cases to a Python script in a temporary file, collects what it prints and parses that
 * as JSON.
 */
#include "s3/reference.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace skiff::s3test {

nlohmann::json pythonReference(std::string_view script, const nlohmann::json& cases) {
    // The script name and process ID keep test processes running side by side from overwriting
    // each other's cases.
    const auto input = std::filesystem::temp_directory_path() /
                       ("skiff-" + std::filesystem::path(script).stem().string() + "-" + std::to_string(::getpid()) +
                        ".json");
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // script starts.
    std::ofstream(input) << cases.dump();
    const std::string command = "python3 " SKIFF_S3_TEST_DIR "/" + std::string(script) + " " + input.string();
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        ::pclose(pipe);
    }
    std::filesystem::remove(input);
    return nlohmann::json::parse(output, nullptr, false);
}

}  // namespace skiff::s3test
