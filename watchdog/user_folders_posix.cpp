/*
 * Resolves the /proc/self/exe link to find the folder; if that fails, the working directory stands
 * in.
 */
#include <system_error>

#include "watchdog/user_folders.h"

namespace vantrel::watchdog {

std::filesystem::path ownFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : self.parent_path();
}

}  // namespace vantrel::watchdog
