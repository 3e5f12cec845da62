#include "watchdog/watchdog_app.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "native/flag_files.h"
#include "native/instance_lock.h"
#include "watchdog/link_protocol.h"
#include "watchdog/log.h"
#include "watchdog/process_id.h"
#include "watchdog/restart_notifier.h"
#include "watchdog/second_start.h"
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

std::uint16_t linkPortFromEnvironment() {
    // The C runtime's copy of the environment: the variable's value is plain digits, so its code page
    // does not matter.
    const char* value = std::getenv(kLinkPortVariable);
    if (!value) return kLinkPort;
    return linkPortFromText(value).value_or(kLinkPort);
}

int runWatchdog(const LaunchCommand& runner, const SupervisorTimings& timings, std::uint16_t linkPort) {
    native::InstanceLock::Claim claim = native::InstanceLock::claim(native::kWatchdogLockName);
    if (claim.outcome == native::InstanceLock::Outcome::HeldElsewhere) {
        // Another watchdog supervises, or is still ending its session: wait for that one, else bring
        // its window forward, else say what is wrong. Never nothing at all.
        HeldLockServices services;
        services.claim = [&claim] {
            claim = native::InstanceLock::claim(native::kWatchdogLockName);
            return claim.outcome != native::InstanceLock::Outcome::HeldElsewhere;
        };
        services.quitUnderWay = [] {
            const auto flag = native::flagPath(native::kGracefulExitFlag);
            std::error_code error;
            return flag && std::filesystem::exists(*flag, error);
        };
        services.askRunnerToShow = [] { return askRunnerToShow(); };
        services.tellUser = [](const std::string& text) { tellUser(kNoAnswerTitle, text); };
        services.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
        if (settleHeldLock(services) != HeldLockOutcome::Claimed) return 0;
    }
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
