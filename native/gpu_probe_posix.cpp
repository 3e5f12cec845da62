/*
 * Reports the graphics device ready unless the simulated loss is present.
 */
#include "native/gpu_probe.h"

#include "native/simulated_gpu.h"

namespace vantrel::native {

bool probeGpuReady() {
    return !simulatedGpuLost();
}

}  // namespace vantrel::native
