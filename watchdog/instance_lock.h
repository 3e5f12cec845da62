#pragma once

// Single-instance lock: a named mutex on Windows, an exclusive flock()ed file elsewhere.

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::watchdog {

// Shared by the watchdog's and the runner's lock names.
inline constexpr std::string_view kInstanceGuid = "5C2E8A41_7B3D_4F96_A0E8_1D6C9B27F453";
inline const std::string kWatchdogLockName = std::string("Global\\Vantrel_Watchdog_").append(kInstanceGuid);
inline const std::string kRunnerLockName =
    std::string("Global\\Vantrel_SingleInstance_").append(kInstanceGuid);

class InstanceLock {
public:
    virtual ~InstanceLock() = default;  // releases the lock
    // The lock of that name, or nullptr when another holder has it or it cannot be created.
    static std::unique_ptr<InstanceLock> acquire(std::string_view name);
};

}  // namespace vantrel::watchdog
