#include <csignal>
#include <string>
#include <vector>

#include "watchdog/child_process.h"
#include "watchdog/user_folders.h"
#include "watchdog/watchdog_app.h"

int main(int argc, char** argv) {
    // A client that vanishes mid-send must not end the watchdog.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> tail(argv + (argc > 0 ? 1 : 0), argv + argc);
    using namespace vantrel::watchdog;
    return runWatchdog(runnerLaunchCommand(ownFolder(), tail));
}
