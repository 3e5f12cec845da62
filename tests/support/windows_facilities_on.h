#pragma once

#include "app/platform/windows_facilities.h"

namespace vantrel::testing {

// Turns the Windows paths on while it lives, so the fake process launcher sees the Windows command
// lines; the build's own answer comes back afterwards.
class WindowsFacilitiesOn {
public:
    WindowsFacilitiesOn() { platform::overrideWindowsFacilitiesForTests(true); }
    ~WindowsFacilitiesOn() { platform::overrideWindowsFacilitiesForTests(std::nullopt); }
    WindowsFacilitiesOn(const WindowsFacilitiesOn&) = delete;
    WindowsFacilitiesOn& operator=(const WindowsFacilitiesOn&) = delete;
};

}  // namespace vantrel::testing
