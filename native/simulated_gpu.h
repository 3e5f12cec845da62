#pragma once

// Developer aid for machines without Direct3D (Linux): a file that says the graphics device is lost.
//
// While the file exists, the graphics-recovery plug-in's sentinel device reports itself removed (and
// stays removed, as a real removed device does) and the readiness test of the runner and the watchdog fails.
// Deleting the file ends the simulated driver reset: devices created from then on are fine.
//
// The file is $VANTREL_GPU_LOSS_FILE when that variable is set (an empty value turns the aid off),
// else "vantrel-gpu-lost" in $XDG_RUNTIME_DIR (a per-user folder). Without either the device is
// always fine.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace vantrel::native {

inline constexpr const char* kGpuLossFileVariable = "VANTREL_GPU_LOSS_FILE";

inline std::optional<std::filesystem::path> simulatedGpuLossFile() {
    if (const char* file = std::getenv(kGpuLossFileVariable)) {
        if (*file == '\0') return std::nullopt;
        return std::filesystem::path(file);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / "vantrel-gpu-lost";
    return std::nullopt;
}

inline bool simulatedGpuLost() {
    const auto file = simulatedGpuLossFile();
    std::error_code ec;
    return file && std::filesystem::exists(*file, ec);
}

}  // namespace vantrel::native
