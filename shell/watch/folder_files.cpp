#include "watch/folder_files.hpp"

#include <QDir>

namespace skiff::shell {

QFileInfoList filesOf(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QString notOwnFile(const QFileInfo& file, const QString& realFolder) {
    const QString real = file.canonicalFilePath();
    // A link to a file in the folder itself would send that file twice, under two names.
    if (file.isSymbolicLink()) {
        const bool inside = QFileInfo(real).absolutePath() == realFolder;
        return QStringLiteral("it is a link to %1%2").arg(real, inside ? QString() : QStringLiteral(", outside the folder"));
    }
    if (real.isEmpty()) return QStringLiteral("its real path cannot be read");
    if (QFileInfo(real).absolutePath() != realFolder) return QStringLiteral("its real path %1 is outside the folder").arg(real);
    return {};
}

}  // namespace skiff::shell
