#pragma once

// Tells the user that the interface was restarted: a notification-area balloon owned by a
// message-only window on Windows, a log line elsewhere.

#include <memory>
#include <string_view>

namespace vantrel::watchdog {

inline constexpr std::string_view kRestartBalloonTitle = "Vantrel — Interface redémarrée";
inline constexpr std::string_view kRestartBalloonText =
    "L'affichage a été réinitialisé suite à un reset GPU (mise à jour pilote). Vantrel redémarre "
    "automatiquement.";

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
