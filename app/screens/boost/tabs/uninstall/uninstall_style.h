#pragma once

#include <QColor>

namespace vantrel::boosttabs::uninstallstyle {

// The tab's own accent, whatever the screen's accent colour.
inline const QColor kOrange{0xFF, 0x8A, 0x3D};
inline const QColor kGreen{0x22, 0xC5, 0x5E};
inline const QColor kRed{0xEF, 0x44, 0x44};
inline const QColor kAmber{0xF5, 0xA6, 0x23};

}  // namespace vantrel::boosttabs::uninstallstyle
