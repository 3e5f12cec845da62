#pragma once

// The watchdog's main loop: start the runner, wait for it, judge its end, restart it after an
// abnormal one. The state server runs beside it on its own thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watchdog/child_process.h"
#include "watchdog/state_server.h"

namespace vantrel::watchdog {

using std::chrono::milliseconds;

// The product's times; tests and the benchmark shorten them.
struct SupervisorTimings {
    milliseconds waitSlice{5000};      // the silence test runs after each slice
    milliseconds silenceLimit{15000};  // strictly more than this after UI_READY: kill
    milliseconds killWait{3000};       // for a killed runner to end
    // A runner that announced its quit (UI_CLOSING, or the graceful-exit flag, which it writes first)
    // and is still alive this long after is ended: it hangs on its way out, whatever else it sent. A
    // normal quit takes about 4 s under Wine (window, engine and libraries going), hence the margin.
    // The flag is looked for this often while the runner runs.
    milliseconds quitGrace{10000};
    milliseconds quitPoll{500};
    int gpuAttempts = 50;
    milliseconds gpuAttemptSleep{300};  // before each attempt
    milliseconds gpuSettle{500};        // after a ready device
    milliseconds gpuNeverReadyWait{2000};
    milliseconds serverStopWait{2000};
    // For the server to set up before the first runner starts, and to finish with an ended
    // runner's connection (its last lines, UI_CLOSING above all) before the end is judged.
    milliseconds linkSettleWait{1000};
};

struct SupervisorOptions {
    SupervisorTimings timings;
    LinkServerOptions link;
};

// What the supervisor needs of the system; the defaults are the real ones.
struct SupervisorServices {
    std::function<std::unique_ptr<ChildProcess>(const LaunchCommand&)> startRunner = startChildProcess;
    std::function<bool()> probeGpuReady;                   // default: the platform's test
    std::function<void(RestartCause)> showRestartBalloon;  // empty: no balloon
    // Where the flag files are (native/flag_files.h); none: no flags. Default: native::flagFolder.
    std::function<std::optional<std::filesystem::path>()> flagFolder;
    std::function<void(milliseconds)> sleep;  // default: this thread sleeps
};

// One runner's life as the supervisor saw it.
struct SupervisorCycle {
    ProcessId pid = 0;
    std::uint32_t exitCode = 0;
    bool killedForSilence = false;
    bool killedAfterQuit = false;  // it announced its quit, then did not end within quitGrace
    bool flagFound = false;
    bool closing = false;             // UI_CLOSING or the flag file
    bool deviceLossFound = false;     // the runner was rebuilding its engine after a device loss
    bool driverInstallFound = false;  // a graphics-driver installation was under way
    bool restarted = false;
    RestartCause cause = RestartCause::None;  // why it was restarted; None when it was not
};

// Why a runner that did not quit is started again. A driver installation resets the graphics device,
// and a lost device takes the engine down, whichever way the runner then ends: the deeper cause wins.
RestartCause judgeRestartCause(const SupervisorCycle& cycle);
// The log line that says so.
std::string restartLogLine(const SupervisorCycle& cycle);

class Supervisor {
public:
    Supervisor(LaunchCommand runner, SupervisorOptions options = {}, SupervisorServices services = {});
    ~Supervisor();
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    // Start-up (stale flag, server thread), the supervision cycles and the end. Returns 0.
    int run();

    const std::vector<SupervisorCycle>& cycles() const { return _cycles; }
    bool startFailed() const { return _startFailed; }
    // The server lives as long as its thread needs it, possibly past the supervisor.
    std::shared_ptr<StateServer> server() const { return _server; }

private:
    std::optional<std::filesystem::path> _flag(std::string_view name) const;
    // Deletes the flag; true when it was there.
    bool _takeFlag(std::string_view name);
    bool _flagRaised(std::string_view name) const;
    void _waitForGpu();

    LaunchCommand _runner;
    SupervisorOptions _options;
    SupervisorServices _services;
    std::shared_ptr<StateServer> _server;
    std::vector<SupervisorCycle> _cycles;
    bool _startFailed = false;
};

}  // namespace vantrel::watchdog
