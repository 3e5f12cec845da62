#pragma once

#include "tests/support/powershell_recording.h"

namespace vantrel::testing {

// Records what reached PowerShell: direct scripts without the runner's preference prefix, elevated
// scripts as the caller composed them. Elevated runs answer "OK" unless told otherwise.
class UninstallServiceTest : public PowerShellTest {};

}  // namespace vantrel::testing
