#pragma once

#include "app/services/benchmark/benchmark_workloads.h"

namespace vantrel::BenchmarkService {

// Workloads of a few milliseconds and kilobytes, the same work at a size a test can afford.
inline WorkloadSizes smallWorkloadSizes() {
    using namespace std::chrono_literals;
    WorkloadSizes sizes;
    sizes.singleThreadTime = 5ms;
    sizes.multiThreadTime = 5ms;
    sizes.workerLimit = 10s;
    sizes.workerPause = 1ms;
    sizes.ramBufferBytes = std::size_t(1) << 16;
    sizes.ramPasses = 2;
    sizes.ramAccesses = 20'000;
    sizes.diskFileBytes = std::size_t(1) << 20;
    sizes.smallWrites = 8;
    sizes.randomReads = 32;
    sizes.arenaBytes = 16 * 4096;
    return sizes;
}

}  // namespace vantrel::BenchmarkService
