#pragma once

// The folders the watchdog shares with the application (a Qt-free twin of the application's own
// user folders, with the same rules).

#include <filesystem>
#include <optional>

namespace vantrel::watchdog {

// The executable's own folder (where the runner is expected).
std::filesystem::path ownFolder();

// LOCALAPPDATA. On Windows: the variable, unless unset, empty or longer than 259 characters.
// Elsewhere: the variable when set (same limits), else $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> localAppDataFolder();

// <LOCALAPPDATA>/Vantrel/graceful_exit.flag, built anew on each call; none without LOCALAPPDATA.
std::optional<std::filesystem::path> gracefulExitFlagPath();

}  // namespace vantrel::watchdog
