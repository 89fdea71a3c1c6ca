// Captures made close together, by this process or another (two `skiff
// capture` at once, the window's shortcut), must not share an object key: the
// later upload would replace the earlier picture. Each capture claims its key
// in a small record in the user's runtime folder, under a lock file; a key
// claimed in the last minute (long enough for a template to the minute) gets
// "-2", "-3", … before its extension, as clipboard names do within a second.
#pragma once

#include <QDateTime>
#include <QString>

#include <expected>
#include <set>
#include <string>

namespace skiff::capture {

// The record every Skiff of this user shares.
QString captureKeysRecord();

// `wanted`, or the first of "-2", "-3", … that `taken` does not hold
// ("shots/a.png" -> "shots/a-2.png"; a name without extension ends in "-2").
std::string freeKey(const std::string& wanted, const std::set<std::string>& taken);

// The key for a capture taken at `at` and named `wanted`, claimed in the
// record at `recordPath`; the reason when the record cannot be locked or
// written (the caller then goes with `wanted`).
std::expected<std::string, QString> claimCaptureKey(const QString& recordPath, const std::string& wanted,
                                                    const QDateTime& at);

}  // namespace skiff::capture
