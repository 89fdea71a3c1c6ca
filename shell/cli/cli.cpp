#include "cli/cli.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/command_line.hpp"
#include "cli/console.hpp"
#include "cli/texts.hpp"
#include "cli/upload_run.hpp"

namespace skiff::cli {

std::optional<int> runCommandLine(int argc, char** argv) {
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    const Texts& texts = textsFor(environmentLocale());
    if (line.mode == CommandLine::Mode::Window) return std::nullopt;
    attachParentConsole();
    switch (line.mode) {
    case CommandLine::Mode::Window:
        return std::nullopt;
    case CommandLine::Mode::Version:
        std::printf("Skiff %s\n", SKIFF_VERSION);
        return 0;
    case CommandLine::Mode::Help:
        std::fputs(std::string(texts.usage).c_str(), stdout);
        return 0;
    case CommandLine::Mode::Misuse:
        std::fputs((fmt::format(fmt::runtime(texts.misuse), line.problem) + "\n").c_str(), stderr);
        return 2;
    case CommandLine::Mode::Upload: {
        QCoreApplication app(argc, argv);
        return runUpload(line);
    }
    }
    return std::nullopt;
}

}  // namespace skiff::cli
