// The files a watched folder holds, as the watch sees them: its own entries
// that are files (hidden ones, most programs' temporary files, left out),
// and among them the ones that are its own regular files. A symbolic link,
// or an entry whose real path is not in the folder, is not the folder's own:
// it goes only where the folder is set to follow links.
#pragma once

#include <QFileInfo>
#include <QFileInfoList>
#include <QString>

namespace skiff::shell {

// The folder's entries that are files or links to files, by name; subfolders never.
QFileInfoList filesOf(const QString& folder);

// Empty when `file` is one of the folder's own regular files; else why it is
// not ("it is a link to …, outside the folder"). `realFolder` is the folder's
// canonical path.
QString notOwnFile(const QFileInfo& file, const QString& realFolder);

}  // namespace skiff::shell
