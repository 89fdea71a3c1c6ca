// A named pipe; QLocalServer's UserAccessOption already lets only this user
// open it, and the client's process token is compared here as well.
#include <windows.h>

#include "instance/instance_platform.hpp"
#include "instance/process_user.hpp"

#include <QDir>

namespace skiff::instance {

QString socketName(const QString& key) { return QStringLiteral("skiff-") + key; }

QString userRuntimeFolder() { return QDir::tempPath(); }

QString lockPath(const QString& key) { return userRuntimeFolder() + QStringLiteral("/skiff-") + key + QStringLiteral(".lock"); }

bool peerIsThisUser(std::intptr_t descriptor) {
    ULONG clientId = 0;
    if (!GetNamedPipeClientProcessId(reinterpret_cast<HANDLE>(descriptor), &clientId)) return false;
    return processIsThisUser(clientId);
}

void allowRunningInstanceToRaise() { AllowSetForegroundWindow(ASFW_ANY); }

}  // namespace skiff::instance
