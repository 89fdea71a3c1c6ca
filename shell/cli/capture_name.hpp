// The object key of a capture from the capture name template of Settings, as
// the pages make it: {year} {month} {day} {hour} {minute} {second}
// {millisecond} {timestamp} of the moment taken, {name} ("capture"), {ext},
// {dir} (empty), {uuid}, {random:N}, {md5[:N]} and {sha256[:N]} of the
// picture's bytes. A template that does not read gives the default one.
#pragma once

#include <QByteArray>
#include <QDateTime>

#include <string>

namespace skiff::cli {

inline constexpr const char* kDefaultCaptureTemplate = "shots/{year}-{month}-{day}_{hour}{minute}{second}.png";

std::string captureKey(const std::string& templateText, const QDateTime& at, const QByteArray& bytes,
                       const std::string& extension = "png");

}  // namespace skiff::cli
