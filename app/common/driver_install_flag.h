#pragma once

namespace vantrel {

// True while a graphics-driver installation may reset the display. The drivers tab raises it before
// the installation and lowers it once the window is back; the graphics-error hook only reports it.
// The engine lowers it when it ends, so a rebuilt engine starts like a fresh process.
void setDriverInstallActive(bool active);
bool isDriverInstallActive();

}  // namespace vantrel
