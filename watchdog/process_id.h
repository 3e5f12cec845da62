#pragma once

#include <cstdint>

namespace vantrel::watchdog {

// A process id as the system hands it out (Windows DWORD, POSIX pid_t; both fit).
using ProcessId = std::uint32_t;

ProcessId currentProcessId();

}  // namespace vantrel::watchdog
