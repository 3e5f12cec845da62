#pragma once

// The single-instance lock of the watchdog and of the runner: a named mutex on Windows, an exclusive
// flock()ed file elsewhere.

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::native {

// Shared by the watchdog's and the runner's lock names.
inline constexpr std::string_view kInstanceGuid = "5C2E8A41_7B3D_4F96_A0E8_1D6C9B27F453";
inline const std::string kWatchdogLockName = std::string("Global\\Vantrel_Watchdog_").append(kInstanceGuid);
inline const std::string kRunnerLockName =
    std::string("Global\\Vantrel_SingleInstance_").append(kInstanceGuid);

class InstanceLock {
public:
    virtual ~InstanceLock() = default;  // releases the lock

    enum class Outcome {
        Acquired,
        HeldElsewhere,  // another instance holds it
        Failed,         // the lock could not be opened at all: that says nothing about another instance
    };
    struct Claim {
        Outcome outcome = Outcome::Failed;
        std::unique_ptr<InstanceLock> lock;  // set when Acquired
        std::string error;                   // why, when Failed
        // Set when the lock is not where it normally is, and why: a line for the log.
        std::string note;
    };
    // On POSIX the lock file lives in instanceFolder() (runtime_folder.h), where no other user can plant
    // one: the private runtime folder, or the private data folder when another user took the first.
    static Claim claim(std::string_view name);

    // The lock of that name, or nullptr when it was not acquired (for whatever reason).
    static std::unique_ptr<InstanceLock> acquire(std::string_view name) { return claim(name).lock; }
};

}  // namespace vantrel::native
