#include "extensions/local_paths.hpp"

#include "contract/wire_path.hpp"

namespace skiff::shell {

QString wirePath(const QUrl& localFile) {
#ifdef _WIN32
    return localFile.toLocalFile();
#else
    // A file on another host (file://host/...) is not a plain path; Qt says how it reaches it.
    if (!localFile.host().isEmpty()) return localFile.toLocalFile();
    const QByteArray bytes = QByteArray::fromPercentEncoding(localFile.path(QUrl::FullyEncoded).toLatin1());
    return QString::fromStdString(contract::pathToWire(bytes.toStdString()));
#endif
}

QStringList localWirePaths(const QMimeData& mime) {
    QStringList paths;
    if (!mime.hasUrls()) return paths;
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile()) paths << wirePath(url);
    return paths;
}

}  // namespace skiff::shell
