// The upload server's token in a file only the user may read (mode 0600), so
// that the user's own scripts can send it: "upload-server-token" in Skiff's
// data folder, the token alone on its one line.
#pragma once

#include <QString>

#include <expected>

namespace skiff::server {

QString tokenFilePath(const QString& dataFolder);

// Replaces the file's content with `token` (never readable by others, not even while it is written).
std::expected<void, QString> writeTokenFile(const QString& path, const QString& token);

}  // namespace skiff::server
