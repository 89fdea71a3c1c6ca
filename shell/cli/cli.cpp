/*
 * Turns the parsed command line into an exit status, or into nothing when the window should open.
 * Version, help and misuse print and return; upload and capture each set up the Qt application
 * they need before any work starts. An upload with --notify first tries to hand its paths to a
 * running Skiff and uploads here unless they are taken.
 */
#include "cli/cli.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/capture_run.hpp"
#include "cli/command_line.hpp"
#include "cli/console.hpp"
#include "cli/texts.hpp"
#include "cli/upload_run.hpp"
#include "desktop/notifier.hpp"
#include "instance/single_instance.hpp"

namespace skiff::cli {
namespace {

// A launcher's upload: to the running Skiff's uploads when one runs, here otherwise.
int runLauncherUpload(int argc, char** argv, const CommandLine& line) {
    // Declared at function level so that the application object lives through runUpload. Its type
    // is chosen at run time because a notifier that needs widgets needs a QApplication.
    std::unique_ptr<QCoreApplication> app;
    if (shell::Notifier::needsWidgets()) app = std::make_unique<QApplication>(argc, argv);
    else app = std::make_unique<QCoreApplication>(argc, argv);
    // A bucket named here is this run's own choice, not the running Skiff's.
    if (line.bucket.empty()) {
        instance::HandOver handOver{.action = instance::HandOver::Action::Upload, .paths = {}};
        // Paths are made absolute here, since the running Skiff may have another working
        // directory: "a/../b.png" typed in /home/me goes over as "/home/me/b.png".
        for (const std::string& path : line.paths)
            handOver.paths.append(QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath()));
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (instance::handOver(dataFolder, handOver).outcome == instance::Delivery::Outcome::Taken) return 0;
    }
    return runUpload(line);
}

}  // namespace

std::optional<int> runCommandLine(int argc, char** argv) {
    // Skips the program's name; the min keeps the range valid even when argc is 0.
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    const Texts& texts = textsFor(environmentLocale());
    // Decided before the console is attached, so a start of the window never borrows the parent's.
    if (line.mode == CommandLine::Mode::Window) return std::nullopt;
    attachParentConsole();
    switch (line.mode) {
    case CommandLine::Mode::Window:
        return std::nullopt;
    case CommandLine::Mode::Version:
        std::printf("Skiff %s\n", SKIFF_VERSION);
        std::puts(fmt::format(fmt::runtime(texts.license), SKIFF_LICENSE).c_str());
        return 0;
    case CommandLine::Mode::Help:
        std::fputs(std::string(texts.usage).c_str(), stdout);
        return 0;
    case CommandLine::Mode::Misuse:
        std::fputs((fmt::format(fmt::runtime(texts.misuse), line.problem) + "\n").c_str(), stderr);
        return 2;
    case CommandLine::Mode::Upload: {
        if (line.notify) return runLauncherUpload(argc, argv, line);
        QCoreApplication app(argc, argv);
        return runUpload(line);
    }
    case CommandLine::Mode::Capture:
        return runCapture(argc, argv, line);
    }
    return std::nullopt;
}

// NotRunning and NoAnswer share one text; only a refusal carries a reason from the other side.
std::string handOverProblem(const instance::Delivery& delivery) {
    const Texts& texts = textsFor(environmentLocale());
    switch (delivery.outcome) {
    case instance::Delivery::Outcome::Taken:
        return {};
    case instance::Delivery::Outcome::Refused:
        return fmt::format(fmt::runtime(texts.runningRefused), delivery.reason.toStdString());
    case instance::Delivery::Outcome::NotRunning:
    case instance::Delivery::Outcome::NoAnswer:
        break;
    }
    return std::string(texts.runningSilent);
}

}  // namespace skiff::cli
