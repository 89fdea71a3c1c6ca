#include "cli/main_thread_events.hpp"

#include <QCoreApplication>

#include <utility>

namespace skiff::cli {

MainThreadEvents::MainThreadEvents(std::function<void(const contract::Json&)> onProgress)
    : onProgress_(std::move(onProgress)) {}

void MainThreadEvents::publish(std::string_view event, const contract::Json& payload) noexcept {
    if (event != contract::kUploadProgressEvent) return;
    try {
        QMetaObject::invokeMethod(qApp, [this, payload] { onProgress_(payload); }, Qt::QueuedConnection);
    } catch (...) {
        // An event that cannot be handed over is lost; the item's final one still ends it.
    }
}

}  // namespace skiff::cli
