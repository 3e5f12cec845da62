#pragma once

#include <QString>

namespace vantrel::platform {

// Where Windows' icon extraction is not available: writes the desktop theme's icon for the file (or,
// for a picture, the picture itself) as a PNG of at most 256 x 256. False when there is no icon or the
// PNG could not be written.
bool writeFileIconPng(const QString& path, const QString& outputPath);

}  // namespace vantrel::platform
