#pragma once

namespace vantrel::watchdog {

// True when the graphics device answers: a Direct3D 11 device on adapter 0 can be created and
// reports no removal. Elsewhere there is no such device to wait for, so it is always ready.
bool probeGpuReady();

}  // namespace vantrel::watchdog
