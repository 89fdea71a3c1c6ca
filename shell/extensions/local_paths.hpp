// The local files a drop or the clipboard names, as paths the engine takes.
// A file URL carries a name's bytes percent-encoded; on POSIX they are read
// from there, not from Qt's text (which turns bytes that are not UTF-8 into
// U+FFFD), and such a path goes in the engine's wire form
// (contract/wire_path.hpp). Windows names are UTF-16 and come as Qt gives them.
#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace skiff::shell {

QString wirePath(const QUrl& localFile);

// The paths of the local files among the data's URLs, in order.
QStringList localWirePaths(const QMimeData& mime);

}  // namespace skiff::shell
