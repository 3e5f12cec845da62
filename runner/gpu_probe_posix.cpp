/*
 * Derives GPU readiness afresh on each call from the simulated device's state.
 */
#include "runner/gpu_probe.h"

#include "host_api/simulated_gpu.h"

namespace vantrel::runner {

bool probeGpuReady() {
    return !host::simulatedGpuLost();
}

}  // namespace vantrel::runner
