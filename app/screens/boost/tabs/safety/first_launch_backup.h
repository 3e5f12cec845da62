#pragma once

#include <memory>

namespace vantrel::boosttabs {

// Kept in the engine's boost session: the first-launch backup is attempted once per run of the
// application, however many boost screens are built meanwhile (one prompt for elevation, not one per
// screen). The flag is shared so that an attempt whose screen closed can hand the baseline back even when the
// engine, and its session, was rebuilt meanwhile (after a graphics reset).
struct FirstLaunchBackupGuard {
    std::shared_ptr<bool> started = std::make_shared<bool>(false);
};

}  // namespace vantrel::boosttabs
