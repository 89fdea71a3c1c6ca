// A socket in the user's runtime folder, which only the user can enter; the
// peer's user comes from the kernel (SO_PEERCRED, or getpeereid on the BSDs).
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "instance/instance_platform.hpp"

namespace skiff::instance {

QString userRuntimeFolder() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

QString socketName(const QString& key) { return userRuntimeFolder() + QStringLiteral("/skiff-") + key; }

QString lockPath(const QString& key) { return userRuntimeFolder() + QStringLiteral("/skiff-") + key + QStringLiteral(".lock"); }

bool peerIsThisUser(std::intptr_t descriptor) {
    const int fd = static_cast<int>(descriptor);
#if defined(SO_PEERCRED)
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return false;
    return credentials.uid == geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(fd, &uid, &gid) != 0) return false;
    return uid == geteuid();
#endif
}

void allowRunningInstanceToRaise() {}

}  // namespace skiff::instance
