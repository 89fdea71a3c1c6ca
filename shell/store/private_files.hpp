// The data folder and the database files hold account IDs, access-key IDs
// and the upload history: only the user may read them. The folder gets mode
// 0700 and the files 0600; wider modes left by older runs are narrowed.
#pragma once

#include <QString>

#include <expected>

namespace skiff::store {

// Makes the folder (and any missing parent) when it is not there, then takes
// every permission of group and others away from the folder itself.
std::expected<void, QString> makePrivateFolder(const QString& folder);

// Takes every permission of group and others away from the file. With
// `create`, a missing file is first made empty with mode 0600 (so that SQLite,
// which gives its -wal and -shm files the database file's mode, makes those
// private too); without it, a missing file is left missing.
std::expected<void, QString> makePrivateFile(const QString& path, bool create);

}  // namespace skiff::store
