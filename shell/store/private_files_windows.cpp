#include "store/private_files.hpp"

#include <QDir>

namespace skiff::store {

// The per-user application data folder on Windows already admits only its
// user (and the system) through its inherited access list; nothing to narrow.
std::expected<void, QString> makePrivateFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) return std::unexpected(QStringLiteral("cannot create %1").arg(folder));
    return {};
}

std::expected<void, QString> makePrivateFile(const QString&, bool) { return {}; }

}  // namespace skiff::store
