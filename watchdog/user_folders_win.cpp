#include <windows.h>

#include <string>
#include <vector>

#include "watchdog/user_folders.h"

namespace vantrel::watchdog {
namespace {

constexpr DWORD kMaxVariableLength = 259;

}  // namespace

std::filesystem::path ownFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::filesystem::path> localAppDataFolder() {
    wchar_t value[kMaxVariableLength + 2];
    // The call reports the needed size (terminator included) when the value does not fit.
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value, kMaxVariableLength + 2);
    if (length == 0 || length > kMaxVariableLength) return std::nullopt;
    return std::filesystem::path(std::wstring(value, length));
}

std::optional<std::filesystem::path> gracefulExitFlagPath() {
    const auto base = localAppDataFolder();
    if (!base) return std::nullopt;
    return *base / L"Vantrel" / L"graceful_exit.flag";
}

}  // namespace vantrel::watchdog
