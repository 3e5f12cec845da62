#include <system_error>

#include "native/runtime_folder.h"
#include "watchdog/user_folders.h"

namespace vantrel::watchdog {

std::filesystem::path ownFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : self.parent_path();
}

std::optional<std::filesystem::path> localAppDataFolder() {
    return native::localAppDataFolder();
}

std::optional<std::filesystem::path> gracefulExitFlagPath() {
    const auto base = localAppDataFolder();
    if (!base) return std::nullopt;
    return *base / "Vantrel" / "graceful_exit.flag";
}

}  // namespace vantrel::watchdog
