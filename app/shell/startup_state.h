#pragma once

#include "app/common/restart_notice.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vantrel {

// Page, tab and window rectangle the watchdog kept for us: "page" (text), "tab", "winX", "winY",
// "winW", "winH" (numbers), and after a restart "restart", the cause it saw (text). Empty when there is
// none.
using StartupState = QVariantMap;

inline constexpr int kDefaultWindowWidth = 1100;
inline constexpr int kDefaultWindowHeight = 720;
inline constexpr int kMinimumWindowWidth = 900;
inline constexpr int kMinimumWindowHeight = 600;

// What the home screen tells after a restart, from the cause alone. A pending driver-installation
// message wins (the installation asked for it to be shown); else the host's own cause (an engine rebuilt
// after a device loss); else the watchdog's. A crash or a hang gets a plain statement of what happened,
// the graphics texts belong to a graphics reset and a driver installation; a normal start tells
// nothing. The page the user was on comes from the state whatever the cause.
RecoveryNotice buildRecoveryNotice(const StartupState& state, std::optional<RestartCause> hostCause,
                                   const std::optional<QString>& pendingDriverMessage);

// Where the window reopens.
struct RestoredRectangle {
    std::optional<QRect> rect;  // none: the default size, centred
    // Set when the state names a position but lacks one of the other numbers: a fault of the reply
    // that deserves a crash record, while the window still opens at the default rectangle.
    QString error;
};

// The rectangle to restore from the watchdog's state. "winX" absent or -1 means none. A rectangle
// that meets no screen (a monitor was unplugged since) would open out of reach, so it gives none too.
RestoredRectangle restoredRectangle(const StartupState& state, const QList<QRect>& screenGeometries);

// The default rectangle centred on the given screen area.
QRect defaultWindowRect(const QRect& screenArea);

}  // namespace vantrel
