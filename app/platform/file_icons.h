#pragma once

#include <QString>

namespace vantrel::platform {

// Where Windows' icon extraction is not available: a picture (PNG, JPEG, BMP) is its own icon, written
// as a PNG of at most 256 x 256. Any other file has none here (false), so the entry keeps the default
// icon; false too when the picture cannot be read or the PNG written.
bool writeFileIconPng(const QString& path, const QString& outputPath);

}  // namespace vantrel::platform
