#pragma once

#include <QLatin1String>

// Keys of the settings box that more than one file reads or writes, spelled once. A key that one file
// owns stays a constant of that file.
namespace vantrel::settings_keys {

// The text the home screen shows once after a graphics-driver installation restarted the interface: the
// drivers tab stores it before the installation and clears it after, the engine reads it at start and
// the home screen clears it once shown.
inline constexpr QLatin1String kDriverRecoveryPendingMessage{"driver_recovery_pending_message"};
// The boost tab to reopen after a graphics-device recovery: the boost screen stores every tab it shows
// and the drivers tab its own before a graphics install; the home screen reads and clears it when it
// reopens the boost screen.
inline constexpr QLatin1String kGpuRecoverySavedTab{"gpu_recovery_saved_tab"};

}  // namespace vantrel::settings_keys
