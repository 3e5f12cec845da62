#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vantrel {

// Why this start of the application follows one that did not quit. The watchdog names what it saw
// when it restarted the runner (a crash, a hang, a graphics reset, a graphics-driver installation);
// the runner names an engine rebuilt in place after the graphics device was lost; a graphics-driver
// installation also leaves its own message in the settings. None: a normal start.
enum class RestartCause { None, Crash, Hang, GraphicsReset, DriverInstall };

// The cause for its word on the link ("crash", "hang", "graphics-reset", "driver-install"); None for
// any other text, so that a cause this version does not know tells nothing rather than something wrong.
RestartCause restartCauseFromWord(QStringView word);

// What the home screen tells once after a restart, and where it takes the user back to.
struct RecoveryNotice {
    RestartCause cause = RestartCause::None;
    // In French; empty: nothing to tell (and nothing to restore).
    QString text;
    // The user was on the boost screen, on this tab; none: on the home screen.
    std::optional<int> boostTab;

    bool isEmpty() const { return text.trimmed().isEmpty(); }
    // The graphics texts and their report belong to these two causes only.
    bool isGraphics() const {
        return cause == RestartCause::GraphicsReset || cause == RestartCause::DriverInstall;
    }
};

}  // namespace vantrel
