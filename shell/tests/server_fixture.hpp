// What the upload server's tests share: the token they are configured with,
// and an event loop run until something has happened.
#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace skiff::fixtures {

inline const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");

// Runs the event loop until `done`, for 20 s at most.
inline bool spinUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace skiff::fixtures
