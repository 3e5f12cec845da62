#pragma once

#include "watchdog/child_process.h"
#include "watchdog/link_protocol.h"
#include "watchdog/supervisor.h"

namespace vantrel::watchdog {

// The whole program behind either entry point: single-instance lock, balloon window, supervisor.
// Returns 0 in every case.
int runWatchdog(const LaunchCommand& runner, const SupervisorTimings& timings = {},
                std::uint16_t linkPort = kLinkPort);

// The link's port: the one kLinkPortVariable names when it is a plain user port, else kLinkPort.
std::uint16_t linkPortFromEnvironment();

}  // namespace vantrel::watchdog
