#include "watchdog/watchdog_app.h"

#include "watchdog/instance_lock.h"
#include "watchdog/restart_notifier.h"
#include "watchdog/supervisor.h"

namespace vantrel::watchdog {

int runWatchdog(const LaunchCommand& runner) {
    // Another watchdog already supervises: leave silently.
    const auto lock = InstanceLock::acquire(kWatchdogLockName);
    if (!lock) return 0;

    RestartNotifier notifier;
    SupervisorServices services;
    if (notifier.available()) {
        services.showRestartBalloon = [&notifier] {
            notifier.showRestartBalloon(kRestartBalloonTitle, kRestartBalloonText);
        };
    }
    Supervisor supervisor(runner, SupervisorOptions{}, std::move(services));
    return supervisor.run();
}

}  // namespace vantrel::watchdog
