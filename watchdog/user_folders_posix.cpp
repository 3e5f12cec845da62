#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "watchdog/user_folders.h"

namespace vantrel::watchdog {
namespace {

constexpr std::size_t kMaxVariableLength = 259;

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::filesystem::path ownFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : self.parent_path();
}

std::optional<std::filesystem::path> localAppDataFolder() {
    if (const auto value = variable("LOCALAPPDATA")) {
        if (value->size() > kMaxVariableLength) return std::nullopt;
        return std::filesystem::path(*value);
    }
    // XDG asks to ignore a relative XDG_DATA_HOME.
    if (const auto data = variable("XDG_DATA_HOME"); data && data->front() == '/')
        return std::filesystem::path(*data);
    if (const auto home = variable("HOME")) return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> gracefulExitFlagPath() {
    const auto base = localAppDataFolder();
    if (!base) return std::nullopt;
    return *base / "Vantrel" / "graceful_exit.flag";
}

}  // namespace vantrel::watchdog
