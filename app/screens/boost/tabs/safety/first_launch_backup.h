#pragma once

namespace vantrel::boosttabs {

// Kept in the engine's boost session: the first-launch backup is attempted once per run of the
// application, however many boost screens are built meanwhile (one prompt for elevation, not one per
// screen).
struct FirstLaunchBackupGuard {
    bool started = false;
};

}  // namespace vantrel::boosttabs
