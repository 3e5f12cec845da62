#include <csignal>
#include <string>
#include <vector>

#include "watchdog/child_process.h"
#include "watchdog/user_folders.h"
#include "watchdog/watchdog_app.h"

int main(int argc, char** argv) {
    // A client that vanishes mid-send must not end the watchdog.
    std::signal(SIGPIPE, SIG_IGN);
    // An ignored SIGCHLD is inherited from whoever started us; it would have the system reap the runner
    // itself, whose exit code could then never be read: every crash and every kill would pass for a
    // normal quit, and the watchdog would end instead of restarting.
    std::signal(SIGCHLD, SIG_DFL);
    const std::vector<std::string> tail(argv + (argc > 0 ? 1 : 0), argv + argc);
    using namespace vantrel::watchdog;
    return runWatchdog(runnerLaunchCommand(ownFolder(), tail));
}
