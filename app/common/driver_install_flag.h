#pragma once

namespace vantrel {

// True while a graphics-driver installation may reset the display. The drivers tab raises it before
// the installation and lowers it once the window is back; the graphics-error hook only reports it.
// A flag raised while an engine runs is lowered when that engine ends (see EngineScope).
void setDriverInstallActive(bool active);
bool isDriverInstallActive();

// The same for the watchdog, which outlives the engine: the file driver_install.flag beside the quit
// flag (native/flag_files.h). It goes up with the installation's recovery message and down when that
// message is cleared or taken by the next start, so a restart meanwhile is told as the installation's.
// Without LOCALAPPDATA there is no flag. Unlike the flag above it is not lowered when the engine ends.
void setDriverInstallHandOff(bool raised);

}  // namespace vantrel
