#pragma once

#include "watchdog/child_process.h"
#include "watchdog/supervisor.h"

namespace vantrel::watchdog {

// The whole program behind either entry point: single-instance lock, balloon window, supervisor.
// Returns 0 in every case.
int runWatchdog(const LaunchCommand& runner, const SupervisorTimings& timings = {});

}  // namespace vantrel::watchdog
