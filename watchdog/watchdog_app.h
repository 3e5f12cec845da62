#pragma once

#include "watchdog/child_process.h"

namespace vantrel::watchdog {

// The whole program behind either entry point: single-instance lock, balloon window, supervisor.
// Returns 0 in every case.
int runWatchdog(const LaunchCommand& runner);

}  // namespace vantrel::watchdog
