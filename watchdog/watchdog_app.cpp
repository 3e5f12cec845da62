#include "watchdog/watchdog_app.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

#include <string>

#include "native/instance_lock.h"
#include "watchdog/link_protocol.h"
#include "watchdog/log.h"
#include "watchdog/process_id.h"
#include "watchdog/restart_notifier.h"
#include "watchdog/supervisor.h"

namespace vantrel::watchdog {

namespace {

// Inherited by every runner this watchdog starts.
void nameSelfToRunners() {
    const std::string id = std::to_string(currentProcessId());
#ifdef _WIN32
    ::SetEnvironmentVariableA(kWatchdogPidVariable, id.c_str());
#else
    ::setenv(kWatchdogPidVariable, id.c_str(), 1);
#endif
}

}  // namespace

int runWatchdog(const LaunchCommand& runner, const SupervisorTimings& timings, std::uint16_t linkPort) {
    const native::InstanceLock::Claim claim = native::InstanceLock::claim(native::kWatchdogLockName);
    // Another watchdog already supervises: leave silently.
    if (claim.outcome == native::InstanceLock::Outcome::HeldElsewhere) return 0;
    // A lock that cannot even be opened says nothing about another watchdog: going on unguarded
    // costs at worst a second watchdog, whose runner hands over to the first one and ends.
    if (claim.outcome == native::InstanceLock::Outcome::Failed)
        logLine("watchdog: cannot open the single-instance lock (" + claim.error + "); running without it");
    if (!claim.note.empty()) logLine("watchdog: " + claim.note);
    nameSelfToRunners();

    RestartNotifier notifier;
    SupervisorServices services;
    if (notifier.available()) {
        services.showRestartBalloon = [&notifier](RestartCause cause) {
            notifier.showRestartBalloon(kRestartBalloonTitle, restartBalloonText(cause));
        };
    }
    SupervisorOptions options;
    options.timings = timings;
    options.link.port = linkPort;
    Supervisor supervisor(runner, options, std::move(services));
    return supervisor.run();
}

}  // namespace vantrel::watchdog
