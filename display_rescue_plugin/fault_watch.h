#pragma once

// The process-wide fault watch: after a device loss, access violations inside the UI engine library
// are counted and logged (the first five and every hundredth), and then left to the process's other
// handlers. It never changes what happens to a fault.

#include <cstdint>
#include <optional>
#include <string>

namespace display_rescue {

inline constexpr std::uint32_t kAccessViolation = 0xC0000005u;

// Where the UI engine library (the one that draws) lies in memory.
struct ModuleRange {
    std::string fileName;  // file name only, for the log
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;  // exclusive
};

struct EngineModule {
    bool loaded = false;               // the library is in the process
    std::optional<ModuleRange> range;  // its image, when its information could be read
};

namespace fault_watch {

// Arms the watch and restarts the fault count.
void arm();
void disarm();
bool armed();
std::int32_t faultCount();

void setEngineRange(const ModuleRange& range);
std::optional<ModuleRange> engineRange();

// The watch's decision for one exception; true when it was counted. Logs as documented.
bool onException(std::uint32_t code, std::uintptr_t instructionAddress);

// True when a fault with this count is logged.
constexpr bool logged(std::int32_t count) {
    return count <= 5 || count % 100 == 0;
}

// Installs the platform's handler, once per process (later calls do nothing). Returns whether a
// handler is in place. Windows: the first vectored exception handler. Elsewhere there is none.
bool installOnce();

// The UI engine library as this process has it loaded (platform-specific).
EngineModule findEngineModule();

// Back to the initial state (tests).
void resetForTesting();

}  // namespace fault_watch
}  // namespace display_rescue
