/*
 * Holds the process-wide watch state and decides for each reported exception whether it counts. A
 * plug-in instance records the engine's address range, arm() later opens the gate, and
 * onException() filters by code and address before it counts and logs. All instances in the
 * process share this state.
 */
#include "display_rescue_plugin/fault_watch.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "display_rescue_plugin/log.h"

namespace display_rescue::fault_watch {
namespace {

// Read without a lock on the faulting thread; the count only feeds the log throttle.
std::atomic<bool> gArmed{false};
std::atomic<std::int32_t> gCount{0};
std::atomic<std::uintptr_t> gStart{0};
std::atomic<std::uintptr_t> gEnd{0};
// The name changes only while an instance is being built on the UI thread.
char gName[260] = {};

}  // namespace

void arm() {
    // Cleared before the gate opens, so a fault that arrives right after arming is not wiped from
    // the count.
    gCount.store(0);
    gArmed.store(true);
}

void disarm() {
    gArmed.store(false);
}

bool armed() {
    return gArmed.load();
}

std::int32_t faultCount() {
    return gCount.load();
}

void setEngineRange(const ModuleRange& range) {
    std::snprintf(gName, sizeof gName, "%s", range.fileName.c_str());
    gStart.store(range.start);
    gEnd.store(range.end);
}

std::optional<ModuleRange> engineRange() {
    const std::uintptr_t start = gStart.load();
    const std::uintptr_t end = gEnd.load();
    if (start == 0 && end == 0) return std::nullopt;
    return ModuleRange{gName, start, end};
}

bool onException(std::uint32_t code, std::uintptr_t address) {
    if (!gArmed.load() || code != kAccessViolation) return false;
    const std::uintptr_t start = gStart.load();
    // Without a recorded range both bounds are 0 and each address is rejected. With 0x1000 to
    // 0x5000, a fault at 0x1234 passes and is logged as +0x234.
    if (address < start || address >= gEnd.load()) return false;
    const std::int32_t count = gCount.fetch_add(1) + 1;
    if (logged(count)) {
        char text[400];
        std::snprintf(text, sizeof text, "Caught AV #%d at RIP=%s+0x%llx", static_cast<int>(count), gName,
                      static_cast<unsigned long long>(address - start));
        logLine(text);
    }
    return true;
}

void resetForTesting() {
    gArmed.store(false);
    gCount.store(0);
    gStart.store(0);
    gEnd.store(0);
    gName[0] = '\0';
}

}  // namespace display_rescue::fault_watch
