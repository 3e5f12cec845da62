#include <windows.h>

#include <string>

#include "native/flag_files.h"

namespace vantrel::native {

std::optional<std::filesystem::path> localAppDataFolder() {
    constexpr DWORD kMaxVariableLength = 259;
    wchar_t value[kMaxVariableLength + 2];
    // The call reports the needed size (terminator included) when the value does not fit.
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value, kMaxVariableLength + 2);
    if (length == 0 || length > kMaxVariableLength) return std::nullopt;
    return std::filesystem::path(std::wstring(value, length));
}

}  // namespace vantrel::native
