/*
 * Asks Windows for the executable's path, retrying with larger buffers, and strips the file name;
 * empty on failure.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "watchdog/user_folders.h"

namespace vantrel::watchdog {

std::filesystem::path ownFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A truncated path returns the full buffer size, so 260 of 260 retries with 520.
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace vantrel::watchdog
