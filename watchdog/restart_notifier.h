#pragma once

// Tells the user that the interface was restarted: a notification-area balloon owned by a
// message-only window on Windows, a log line elsewhere.

#include <memory>
#include <string_view>

#include "watchdog/link_protocol.h"

namespace vantrel::watchdog {

inline constexpr std::string_view kRestartBalloonTitle = "Vantrel — Interface redémarrée";

// What the balloon says of a restart: the cause the watchdog saw, and only that one.
constexpr std::string_view restartBalloonText(RestartCause cause) {
    switch (cause) {
        case RestartCause::DriverInstall:
            return "L'affichage a été réinitialisé suite à un reset GPU (mise à jour pilote). Vantrel "
                   "redémarre automatiquement.";
        case RestartCause::GraphicsReset:
            return "L'affichage a été réinitialisé suite à un reset du GPU. Vantrel redémarre "
                   "automatiquement.";
        case RestartCause::Hang:
            return "Vantrel ne répondait plus. Il redémarre automatiquement.";
        case RestartCause::Crash:
        case RestartCause::None:
            break;
    }
    return "Vantrel s'est arrêté de façon inattendue. Il redémarre automatiquement.";
}

class RestartNotifier {
public:
    // Creates the window that owns the balloon; without it (available() false) nothing is shown.
    RestartNotifier();
    ~RestartNotifier();
    RestartNotifier(const RestartNotifier&) = delete;
    RestartNotifier& operator=(const RestartNotifier&) = delete;

    bool available() const;
    // Shows the balloon briefly and removes the icon again (blocks for about 200 ms on Windows).
    void showRestartBalloon(std::string_view title, std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace vantrel::watchdog
