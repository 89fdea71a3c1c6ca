/*
 * Saves a picture as a PNG under the first free name, making the folder if needed.
 */
#include "capture/kept_copy.hpp"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace skiff::capture {

std::expected<QString, QString> keepCopy(const QImage& picture, const QString& folder, const QDateTime& at) {
    QDir dir(folder);
    // An empty name would mean the current directory to QDir, so it is refused first.
    if (folder.isEmpty() || !dir.mkpath(QStringLiteral(".")))
        return std::unexpected(QStringLiteral("the folder %1 cannot be made").arg(folder));
    const QString stem = QStringLiteral("Skiff ") + at.toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        // Names go to whole seconds, so a second capture within the same second gets " (2)"; after
        // " (999)" it gives up.
        const QString path = dir.filePath(n == 1 ? stem + QStringLiteral(".png") : QStringLiteral("%1 (%2).png").arg(stem).arg(n));
        if (QFile::exists(path)) continue;
        QSaveFile file(path);
        // QSaveFile puts the file under its final name only on commit, so a failed write leaves no
        // half-written PNG there.
        if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
            return std::unexpected(QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
        return path;
    }
    return std::unexpected(QStringLiteral("no free name for %1 in %2").arg(stem, folder));
}

}  // namespace skiff::capture
