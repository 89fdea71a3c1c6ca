/*
 * Names the token file and replaces its content in one step, creating its folder first when
 * needed.
 */
#include "server/token_file.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace skiff::server {

QString tokenFilePath(const QString& dataFolder) { return QDir(dataFolder).filePath(QStringLiteral("upload-server-token")); }

std::expected<void, QString> writeTokenFile(const QString& path, const QString& token) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::unexpected(QStringLiteral("cannot create the folder of %1").arg(path));
    // QSaveFile writes to a temporary file and puts it in place only on commit, so each early
    // return below leaves an earlier token file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // The new file is made with the usual mode: narrowed before the token is in it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::unexpected(QStringLiteral("cannot restrict %1: %2").arg(path, file.errorString()));
    const QByteArray line = token.toUtf8() + '\n';
    // A short write counts as a failure too, and then commit is not reached.
    if (file.write(line) != line.size() || !file.commit())
        return std::unexpected(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return {};
}

}  // namespace skiff::server
