#include "watchdog/supervisor.h"

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "native/flag_files.h"
#include "native/gpu_probe.h"
#include "watchdog/log.h"

namespace vantrel::watchdog {

Supervisor::Supervisor(LaunchCommand runner, SupervisorOptions options, SupervisorServices services)
    : _runner(std::move(runner)),
      _options(options),
      _services(std::move(services)),
      _server(std::make_shared<StateServer>(options.link)) {
    if (!_services.startRunner) _services.startRunner = startChildProcess;
    if (!_services.probeGpuReady) _services.probeGpuReady = native::probeGpuReady;
    if (!_services.flagFolder) _services.flagFolder = native::flagFolder;
    if (!_services.sleep) _services.sleep = [](milliseconds d) { std::this_thread::sleep_for(d); };
}

Supervisor::~Supervisor() = default;

RestartCause judgeRestartCause(const SupervisorCycle& cycle) {
    if (cycle.driverInstallFound) return RestartCause::DriverInstall;
    if (cycle.deviceLossFound) return RestartCause::GraphicsReset;
    if (cycle.killedForSilence) return RestartCause::Hang;
    return RestartCause::Crash;
}

std::string restartLogLine(const SupervisorCycle& cycle) {
    const std::string code = "exit code " + std::to_string(cycle.exitCode);
    switch (cycle.cause) {
        case RestartCause::DriverInstall:
            return "watchdog: the runner ended (" + code +
                   ") during a graphics-driver installation, which resets the display; restarting it";
        case RestartCause::GraphicsReset:
            return "watchdog: the runner ended (" + code +
                   ") while it recovered from a lost graphics device; restarting it";
        case RestartCause::Hang:
            return "watchdog: the runner hung and was ended; restarting it";
        case RestartCause::Crash:
        case RestartCause::None:
            break;
    }
    return "watchdog: the runner crashed (" + code + "); restarting it";
}

std::optional<std::filesystem::path> Supervisor::_flag(std::string_view name) const {
    const auto folder = _services.flagFolder();
    if (!folder) return std::nullopt;
    return *folder / std::filesystem::path(std::string(name));
}

bool Supervisor::_takeFlag(std::string_view name) {
    const auto path = _flag(name);
    return path && native::takeFlag(*path);
}

bool Supervisor::_flagRaised(std::string_view name) const {
    const auto path = _flag(name);
    std::error_code error;
    return path && std::filesystem::exists(*path, error);
}

void Supervisor::_waitForGpu() {
    const SupervisorTimings& t = _options.timings;
    for (int attempt = 0; attempt < t.gpuAttempts; ++attempt) {
        _services.sleep(t.gpuAttemptSleep);
        if (_services.probeGpuReady()) {
            _services.sleep(t.gpuSettle);
            return;
        }
    }
    _services.sleep(t.gpuNeverReadyWait);
}

int Supervisor::run() {
    const SupervisorTimings& t = _options.timings;
    WatchdogLinkState& link = _server->link();

    // Flags left by an earlier session (a quit the watchdog never saw, a machine that went down
    // mid-recovery or mid-install) say nothing about this one.
    for (const std::string_view flag :
         {native::kGracefulExitFlag, native::kDeviceLossFlag, native::kDriverInstallFlag})
        _takeFlag(flag);

    link.running.store(true);
    std::promise<void> serverDone;
    std::future<void> serverEnded = serverDone.get_future();
    std::thread serverThread([server = _server, done = std::move(serverDone)]() mutable {
        server->runStateServer();
        done.set_value();
    });
    // A runner started before the listener exists would only lose its first connection attempt;
    // waiting a moment here keeps the first cycle as quick as the others.
    _server->setUpResult().wait_for(t.linkSettleWait);

    RestartCause cause = RestartCause::None;
    for (;;) {
        _server->setRestartCause(cause);
        link.closing.store(false);
        link.uiReady.store(false);
        link.lastSeenMs.store(0);

        std::unique_ptr<ChildProcess> child;
        _server->publishRunner([&]() -> std::optional<ProcessId> {
            child = _services.startRunner(_runner);
            if (!child) return std::nullopt;
            return child->pid();
        });
        if (!child) {
            _startFailed = true;
            logLine("watchdog: the runner could not be started: " + _runner.program.string());
            break;
        }

        SupervisorCycle cycle;
        cycle.pid = child->pid();
        // The runner is waited for in short slices: a quit it announced is noticed within quitPoll,
        // and the silence test still runs once per waitSlice.
        const milliseconds slice = std::min(t.waitSlice, t.quitPoll);
        std::uint64_t nextSilenceTest = monotonicMs() + static_cast<std::uint64_t>(t.waitSlice.count());
        std::optional<std::uint64_t> quitSince;
        while (!child->waitFor(slice)) {
            const std::uint64_t now = monotonicMs();
            // The application writes the flag before it says UI_CLOSING, and without a link (a port
            // it could not trust) the flag is all there is.
            if (!quitSince && (link.closing.load() || _flagRaised(native::kGracefulExitFlag)))
                quitSince = now;
            if (quitSince && now - *quitSince >= static_cast<std::uint64_t>(t.quitGrace.count())) {
                if (child->waitFor(milliseconds(0))) break;
                logLine("watchdog: the runner announced its quit " + std::to_string(now - *quitSince) +
                        " ms ago and has not ended; ending it");
                child->terminate(kKilledExitCode);
                child->waitFor(t.killWait);
                cycle.killedAfterQuit = true;
                break;
            }
            if (now < nextSilenceTest) continue;
            nextSilenceTest = now + static_cast<std::uint64_t>(t.waitSlice.count());
            const std::uint64_t last = link.lastSeenMs.load();
            if (link.uiReady.load() && last != 0 && now > last &&
                now - last > static_cast<std::uint64_t>(t.silenceLimit.count())) {
                // Ended by itself since the slice: its own end is judged, not a kill.
                if (child->waitFor(milliseconds(0))) break;
                logLine("watchdog: no sign of life from the interface for " + std::to_string(now - last) +
                        " ms; ending the runner");
                child->terminate(kKilledExitCode);
                child->waitFor(t.killWait);
                cycle.killedForSilence = true;
                break;
            }
        }
        cycle.exitCode = child->exitCode();
        child.reset();
        // Lines the runner sent just before it ended (UI_CLOSING) are handled before judging.
        _server->waitUntilNoClient(t.linkSettleWait);
        _server->clearRunner();

        cycle.flagFound = _takeFlag(native::kGracefulExitFlag);
        if (cycle.flagFound) link.closing.store(true);
        // The runner's own flag is cleared for the next one; the application's stays until its next
        // start has taken the install's message.
        cycle.deviceLossFound = _takeFlag(native::kDeviceLossFlag);
        cycle.driverInstallFound = _flagRaised(native::kDriverInstallFlag);
        cycle.closing = link.closing.load();
        // A runner killed for silence did not quit: the code it ended with is the kill's, or none that
        // can be read (0). Only a quit it announced first (it hung while closing) ends the watchdog.
        // One ended after its announced quit did quit.
        const bool quit = cycle.killedAfterQuit ||
                          (cycle.killedForSilence ? cycle.closing : cycle.exitCode == 0 || cycle.closing);
        cycle.restarted = !quit;
        if (cycle.restarted) cycle.cause = judgeRestartCause(cycle);
        _cycles.push_back(cycle);
        if (!cycle.restarted) break;

        cause = cycle.cause;
        logLine(restartLogLine(cycle));
        _waitForGpu();
        if (_services.showRestartBalloon) _services.showRestartBalloon(cause);
    }

    link.running.store(false);
    if (serverEnded.wait_for(t.serverStopWait) == std::future_status::ready) {
        serverThread.join();
    } else {
        serverThread.detach();  // it holds its own reference to the server
    }
    return 0;
}

}  // namespace vantrel::watchdog
