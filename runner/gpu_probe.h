#pragma once

namespace vantrel::runner {

// The runner's own readiness test: a Direct3D 11 device on adapter 0 can be created and reports no
// removal. On Linux: the simulated device of the developer aid (host_api/simulated_gpu.h) is not lost.
bool probeGpuReady();

}  // namespace vantrel::runner
