#pragma once

#include "app/platform/windows_facilities.h"

namespace vantrel::testing {

// Turns the Windows paths on (the fake process launcher then sees the Windows command lines) or off (a
// Windows build then behaves as on Linux) while it lives; the build's own answer comes back afterwards.
class WindowsFacilitiesOverride {
public:
    explicit WindowsFacilitiesOverride(bool available) {
        platform::overrideWindowsFacilitiesForTests(available);
    }
    ~WindowsFacilitiesOverride() { platform::overrideWindowsFacilitiesForTests(std::nullopt); }
    WindowsFacilitiesOverride(const WindowsFacilitiesOverride&) = delete;
    WindowsFacilitiesOverride& operator=(const WindowsFacilitiesOverride&) = delete;
};

}  // namespace vantrel::testing
