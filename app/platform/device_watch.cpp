/*
 * Turns the device events of Windows and udev into one shared set of kinds, gives each kind its
 * message text, and decides which events are repeats to drop. The platform workers map an event
 * first, then pass its kind through the repeat rule.
 */
#include "app/platform/device_watch.h"

#include <chrono>

namespace vantrel::devicewatch {

const char* typeOf(Change change) {
    switch (change) {
        case Change::Arrival:
            return "arrival";
        case Change::Removal:
            return "removal";
        case Change::Change:
            break;
    }
    return "change";
}

std::optional<Change> changeFromWindowsEvent(std::uintptr_t eventCode) {
    switch (eventCode) {
        case 0x8000:
            return Change::Arrival;  // DBT_DEVICEARRIVAL
        case 0x8004:
            return Change::Removal;  // DBT_DEVICEREMOVECOMPLETE
        case 0x0007:
            return Change::Change;  // DBT_DEVNODES_CHANGED
        default:
            return std::nullopt;
    }
}

std::optional<Change> changeFromUdevAction(std::string_view action) {
    if (action == "add") return Change::Arrival;
    if (action == "remove") return Change::Removal;
    if (action == "change") return Change::Change;
    return std::nullopt;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool RepeatRule::admit(Change change, std::int64_t nowMs) {
    // After an arrival sent at 5000, another at 6000 is dropped and one at 6001 passes. A dropped
    // event leaves _lastMs alone, and the very first event passes because _lastKind is empty.
    if (_lastKind && *_lastKind == change && nowMs - _lastMs <= 1000) return false;
    _lastKind = change;
    _lastMs = nowMs;
    return true;
}

}  // namespace vantrel::devicewatch
