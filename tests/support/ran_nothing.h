#pragma once

#include "tests/support/fake_child_process.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/windows_facilities_override.h"

namespace vantrel::testing {

// A Windows whose PowerShell runs nothing, while it lives: Wine's stand-in powershell.exe, or one a
// security product blocks. Every PowerShell call and long-lived start ends at once with exit code 0,
// printing nothing (no completion record either); every other program answers exit code 0 and says
// nothing, as Wine's stand-in tools do. Windows' facilities count as there, so the Windows paths run.
struct RanNothingWindows {
    RanNothingWindows() {
        launcher.setPowerShellRunsNothing(true);
        children.powerShellRunsNothing = true;
    }

    int powerShellCalls() const {
        int count = 0;
        for (const FakeProcessLauncher::Call& call : launcher.calls())
            count += isPowerShellProgram(call.program);
        for (const FakeChildStarter::Start& start : children.starts)
            count += isPowerShellProgram(start.program);
        return count;
    }

    WindowsFacilitiesOverride windows{true};
    FakeProcessLauncher launcher;
    FakeChildStarter children;
};

}  // namespace vantrel::testing
