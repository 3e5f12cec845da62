#include "app/platform/final_path.h"

#include "native/win32_text.h"

#include <windows.h>

#include <string_view>
#include <vector>

namespace vantrel::platform {

namespace {

bool notFound(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

FinalPath failed(DWORD code) {
    FinalPath result;
    result.status = FinalPath::Status::Failed;
    result.error = native::win32ErrorText(code);
    return result;
}

// The handle's name comes in the extended form: "\\?\C:\…", or "\\?\UNC\server\share\…" for a share.
std::wstring withoutExtendedPrefix(std::wstring path) {
    constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
    constexpr std::wstring_view kExtended = L"\\\\?\\";
    if (path.rfind(kUnc, 0) == 0) return L"\\\\" + path.substr(kUnc.size());
    if (path.rfind(kExtended, 0) == 0) return path.substr(kExtended.size());
    return path;
}

}  // namespace

FinalPath finalPathOf(const std::string& utf8Path) {
    FinalPath result;
    if (utf8Path.empty()) return result;
    const std::wstring path = native::widen(utf8Path);
    // No access asked for: only the name is wanted. Backup semantics open folders too; without
    // FILE_FLAG_OPEN_REPARSE_POINT every link on the way is followed, as a delete through this text would.
    HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (notFound(code)) return result;
        return failed(code);
    }
    std::vector<wchar_t> name(MAX_PATH + 1);
    DWORD length = 0;
    for (;;) {
        length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < name.size()) break;
        name.resize(length + 1);  // the size it needs, terminator included
    }
    const DWORD code = length == 0 ? ::GetLastError() : ERROR_SUCCESS;
    ::CloseHandle(handle);
    if (length == 0) return failed(code);
    result.status = FinalPath::Status::Resolved;
    result.path = native::narrow(withoutExtendedPrefix(std::wstring(name.data(), length)));
    return result;
}

}  // namespace vantrel::platform
