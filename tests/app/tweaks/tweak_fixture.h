#pragma once

#include "tests/support/powershell_recording.h"

namespace vantrel::testing {

// Records what reached PowerShell, split by run mode: direct scripts without the runner's preference
// prefix, elevated scripts as the caller composed them (inside the runner's wrapper).
class TweakTest : public PowerShellTest {};

}  // namespace vantrel::testing
