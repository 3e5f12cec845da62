#include <windows.h>

#include <string>

#include "watchdog/child_process.h"
#include "watchdog/user_folders.h"
#include "watchdog/watchdog_app.h"

// A GUI program without a window: the command-line tail and the show command are handed on to
// the runner unchanged.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int showCommand) {
    using namespace vantrel::watchdog;
    const std::wstring tail = commandLine ? commandLine : L"";
    return runWatchdog(runnerLaunchCommand(ownFolder(), tail, showCommand), SupervisorTimings{},
                       linkPortFromEnvironment());
}
