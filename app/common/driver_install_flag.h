#pragma once

namespace vantrel {

// True while a graphics-driver installation may reset the display. The drivers tab raises it before
// the installation and lowers it once the window is back; the graphics-error hook only reports it.
// A flag raised while an engine runs is lowered when that engine ends (see EngineScope).
void setDriverInstallActive(bool active);
bool isDriverInstallActive();

}  // namespace vantrel
