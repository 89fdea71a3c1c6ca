// What the Windows files of files/ share: opening a path with the sharing a
// reader must allow, and the times and metadata of an open handle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace skiff::files::windows {

// Opens for reading with every sharing mode, so that other programs may go on
// writing, renaming or deleting the file; links and junctions are followed.
// Folders open only with FILE_FLAG_BACKUP_SEMANTICS in `flags`.
HANDLE openForReading(const std::string& path, DWORD access, DWORD flags);

// Whether the path names a folder, for telling why a file would not open.
bool isFolder(const std::string& path);

// Nanoseconds since the Unix epoch.
std::int64_t unixNanoseconds(FILETIME time);

// A disk file or folder; pipes, consoles and devices are neither.
bool isOnDisk(HANDLE handle);

}  // namespace skiff::files::windows
