// The local copy of a capture, kept in the folder Settings name: a PNG named
// by the moment it was taken ("Skiff 2026-12-16 203000.png"), with " (2)",
// " (3)"... where that name is taken. Nothing already there is replaced.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include <expected>

namespace skiff::capture {

// The path written, or why not.
std::expected<QString, QString> keepCopy(const QImage& picture, const QString& folder, const QDateTime& at);

}  // namespace skiff::capture
