#include "app/platform/private_folder.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>
#include <vector>

namespace vantrel::platform {

namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string lastError(const char* what, DWORD code) {
    return std::string(what) + " failed, code " + std::to_string(code);
}

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h) CloseHandle(h);
    }
};
struct LocalFreer {
    void operator()(void* p) const {
        if (p) LocalFree(p);
    }
};

}  // namespace

bool restrictFolderToCurrentUser(const std::string& utf8Path, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };

    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return fail(lastError("OpenProcessToken", GetLastError()));
    std::unique_ptr<void, HandleCloser> token(rawToken);

    DWORD size = 0;
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (size == 0) return fail(lastError("GetTokenInformation", GetLastError()));
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size))
        return fail(lastError("GetTokenInformation", GetLastError()));
    PSID userSid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;

    // Administrators and SYSTEM are trusted already; a filtered (non-elevated) token holds the
    // administrators group as deny-only, so ordinary processes gain nothing from that entry.
    PSID rawAdmins = nullptr;
    PSID rawSystem = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-32-544", &rawAdmins))
        return fail(lastError("ConvertStringSidToSid", GetLastError()));
    std::unique_ptr<void, LocalFreer> admins(rawAdmins);
    if (!ConvertStringSidToSidW(L"S-1-5-18", &rawSystem))
        return fail(lastError("ConvertStringSidToSid", GetLastError()));
    std::unique_ptr<void, LocalFreer> system(rawSystem);

    EXPLICIT_ACCESS_W entries[3] = {};
    PSID sids[3] = {userSid, rawAdmins, rawSystem};
    for (int i = 0; i < 3; ++i) {
        entries[i].grfAccessPermissions = GENERIC_ALL;
        entries[i].grfAccessMode = SET_ACCESS;
        entries[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entries[i].Trustee.TrusteeType = i == 0 ? TRUSTEE_IS_USER : TRUSTEE_IS_WELL_KNOWN_GROUP;
        entries[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
    }

    PACL rawAcl = nullptr;
    const DWORD aclResult = SetEntriesInAclW(3, entries, nullptr, &rawAcl);
    if (aclResult != ERROR_SUCCESS) return fail(lastError("SetEntriesInAcl", aclResult));
    std::unique_ptr<void, LocalFreer> acl(rawAcl);

    std::wstring path = widen(utf8Path);
    // PROTECTED: drop whatever the temporary folder would otherwise pass down to its children.
    const DWORD setResult = SetNamedSecurityInfoW(
        path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
        nullptr, rawAcl, nullptr);
    if (setResult != ERROR_SUCCESS) return fail(lastError("SetNamedSecurityInfo", setResult));
    return true;
}

}  // namespace vantrel::platform
