#pragma once

namespace vantrel::native {

// True when the graphics device answers: a Direct3D 11 device on adapter 0 can be created and reports
// no removal. The watchdog runs it before it restarts the runner, the runner while it waits to rebuild
// its engine. Elsewhere: the simulated device of the developer aid (simulated_gpu.h) is not lost.
bool probeGpuReady();

}  // namespace vantrel::native
