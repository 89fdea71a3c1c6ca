#include "cli/upload_notice.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cli/upload_status.hpp"
#include "desktop/notifier.hpp"

namespace skiff::cli {
namespace {

// The longest a --notify run waits for the desktop to take its message.
constexpr int kNotifyWaitMs = 10'000;

}  // namespace

void UploadNotice::noteProblem(const std::string& text) {
    if (!firstProblem_.empty()) return;
    firstProblem_ = text;
    for (const std::string_view name : {"skiff: ", "skiff："})
        if (firstProblem_.starts_with(name)) firstProblem_.erase(0, name.size());
}

void UploadNotice::showAndExit(int status, const Texts& texts, std::size_t uploaded, std::size_t failed,
                               bool listedAny) {
    if (std::exchange(notified_, true)) return;
    auto* notifier = shell::Notifier::create(nullptr, qApp);
    QObject::connect(notifier, &shell::Notifier::settled, qApp, [status] { QCoreApplication::exit(status); });
    QTimer::singleShot(kNotifyWaitMs, qApp, [status] { QCoreApplication::exit(status); });
    std::string body = status == kAllUploaded ? fmt::format(fmt::runtime(texts.notifyUploaded), uploaded) : "";
    if (status == kSomeFailed && listedAny) body = fmt::format(fmt::runtime(texts.summary), uploaded, failed);
    if (status != kAllUploaded && !firstProblem_.empty()) body += (body.empty() ? "" : "\n") + firstProblem_;
    notifier->notify(QStringLiteral("Skiff"), QString::fromStdString(body));
}

}  // namespace skiff::cli
