#pragma once

// The small files the application, the runner and the watchdog leave one another in
// <LOCALAPPDATA>/Vantrel. Only whether one exists counts, never what it holds.
//
// - graceful_exit.flag: the application quits on purpose (written just before its closing message).
// - device_loss.flag: the runner lost its graphics device and is rebuilding its engine (removed once
//   the new engine runs); a runner that ends meanwhile ended because of the loss.
// - driver_install.flag: the application is installing a graphics driver that may reset the display
//   (kept as long as its driver-recovery message waits).

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel::native {

inline constexpr std::string_view kGracefulExitFlag = "graceful_exit.flag";
inline constexpr std::string_view kDeviceLossFlag = "device_loss.flag";
inline constexpr std::string_view kDriverInstallFlag = "driver_install.flag";

// The per-user data folder the watchdog and the application share: LOCALAPPDATA when set and at most
// 259 characters long; elsewhere than Windows, without it, $XDG_DATA_HOME when absolute, else
// ~/.local/share. None without one.
std::optional<std::filesystem::path> localAppDataFolder();

// <localAppDataFolder()>/Vantrel, where the flags live; none without LOCALAPPDATA.
inline std::optional<std::filesystem::path> flagFolder() {
    const auto base = localAppDataFolder();
    if (!base) return std::nullopt;
    return *base / "Vantrel";
}

// <flagFolder()>/<name>; none without LOCALAPPDATA.
inline std::optional<std::filesystem::path> flagPath(std::string_view name) {
    const auto folder = flagFolder();
    if (!folder) return std::nullopt;
    return *folder / std::filesystem::path(name);
}

// Creates the flag (and its folder); false when it could not be written.
bool raiseFlag(const std::filesystem::path& flag);
// Removes the flag; true when it was there.
bool takeFlag(const std::filesystem::path& flag);

}  // namespace vantrel::native
