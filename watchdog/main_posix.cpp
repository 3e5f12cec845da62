#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "watchdog/child_process.h"
#include "watchdog/link_protocol.h"
#include "watchdog/user_folders.h"
#include "watchdog/watchdog_app.h"

namespace {

using vantrel::watchdog::SupervisorTimings;

// Developer aid, outside Windows only: VANTREL_WATCHDOG_SILENCE_MS shortens how long the interface may
// stay silent before the runner is ended, so that a hang can be tried without waiting 15 s. Values below
// the application's own 3 s beat would end healthy runners and are refused.
SupervisorTimings timingsFromEnvironment() {
    SupervisorTimings timings;
    const char* value = std::getenv("VANTREL_WATCHDOG_SILENCE_MS");
    if (!value) return timings;
    const std::string_view text(value);
    long long ms = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (error != std::errc() || end != text.data() + text.size() || ms < 4000 || ms > 15000) return timings;
    timings.silenceLimit = std::chrono::milliseconds(ms);
    // The test runs once per slice: a fifth of the limit keeps the kill close to it.
    timings.waitSlice = std::min(timings.waitSlice, std::chrono::milliseconds(ms / 5));
    return timings;
}

}  // namespace

int main(int argc, char** argv) {
    // A client that vanishes mid-send must not end the watchdog.
    std::signal(SIGPIPE, SIG_IGN);
    // An ignored SIGCHLD is inherited from whoever started us; it would have the system reap the runner
    // itself, whose exit code could then never be read: every crash and every kill would pass for a
    // normal quit, and the watchdog would end instead of restarting.
    std::signal(SIGCHLD, SIG_DFL);
    const std::vector<std::string> tail(argv + (argc > 0 ? 1 : 0), argv + argc);
    using namespace vantrel::watchdog;
    return runWatchdog(runnerLaunchCommand(ownFolder(), tail), timingsFromEnvironment(),
                       linkPortFromEnvironment());
}
