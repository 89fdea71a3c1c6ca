// What differs between systems for the single instance: where its socket and
// lock live (a local socket in the user's runtime folder on Linux, a named
// pipe on Windows) and who is at the other end of a connection. Other records
// that every Skiff of the user shares for a moment live beside the lock.
#pragma once

#include <QString>

#include <cstdint>

namespace skiff::instance {

// A folder only this user can enter, kept while the user is logged in: the
// runtime folder on Linux, the user's own temporary folder on Windows.
QString userRuntimeFolder();

// The server name for QLocalServer/QLocalSocket; `key` already names the user's data folder.
QString socketName(const QString& key);

// The lock file held by the running Skiff for as long as it runs.
QString lockPath(const QString& key);

// Whether the process at the other end of this accepted connection runs as
// the same user as this one.
bool peerIsThisUser(std::intptr_t descriptor);

// Lets the running Skiff bring its window to the front on this start's behalf
// (Windows gives the foreground only to the program the user just started).
void allowRunningInstanceToRaise();

}  // namespace skiff::instance
