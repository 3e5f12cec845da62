#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vantrel {

// Page, tab and window rectangle the watchdog kept for us: "page" (text), "tab", "winX", "winY",
// "winW", "winH" (numbers). Empty when there is none.
using StartupState = QVariantMap;

inline constexpr int kDefaultWindowWidth = 1100;
inline constexpr int kDefaultWindowHeight = 720;
inline constexpr int kMinimumWindowWidth = 900;
inline constexpr int kMinimumWindowHeight = 600;

// The text the home screen shows after a restart: a pending driver-installation message wins; else,
// when the watchdog brings us back to the boost screen, a text that tells why the interface restarted.
QString buildRecoveryMessage(const StartupState& state, const std::optional<QString>& pendingDriverMessage);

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
