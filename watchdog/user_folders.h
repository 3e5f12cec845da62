#pragma once

// The watchdog's own folder. The per-user folder it shares with the application, and the flag files
// in it, are native/flag_files.h.

#include <filesystem>

namespace vantrel::watchdog {

// The executable's own folder (where the runner is expected).
std::filesystem::path ownFolder();

}  // namespace vantrel::watchdog
