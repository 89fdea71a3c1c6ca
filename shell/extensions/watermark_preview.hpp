// The Settings preview of the watermark: a sample picture drawn here, marked
// by the same code as the pictures sent.
#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

#include "extensions/watermark.hpp"

namespace skiff::shell {

// The sample's size: a photo as a small camera or a screenshot gives it.
inline constexpr int kPreviewWidth = 1280;
inline constexpr int kPreviewHeight = 800;

// The sample with `watermark` drawn as it would be on a picture of that size, as JPEG.
std::expected<QByteArray, QString> watermarkPreview(const Watermark& watermark);

}  // namespace skiff::shell
