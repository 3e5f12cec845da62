#include "app/platform/windows_facilities.h"

namespace vantrel::platform {

namespace {
std::optional<bool> gOverride;
}

bool windowsFacilitiesAvailable() {
    if (gOverride) return *gOverride;
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

void overrideWindowsFacilitiesForTests(std::optional<bool> available) {
    gOverride = available;
}

}  // namespace vantrel::platform
