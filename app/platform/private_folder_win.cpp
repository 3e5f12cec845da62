/*
 * Builds an access list with exactly three entries and puts it on a folder, either on an existing
 * one by path or as part of creating a new one. Both ways run the same chain: query the process
 * token, turn fixed SID strings into SIDs, fill the entries, build the ACL, hand it to the system.
 * The first failure ends the call with a reason. The entries only point at SIDs held elsewhere, so
 * the owners of those SIDs must outlive the building of the ACL.
 */
#include "app/platform/private_folder.h"

#include "native/win32_text.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>
#include <vector>

namespace vantrel::platform {

namespace {

// The first call only measures, the second fills a string of that size. Empty text returns early
// because MultiByteToWideChar treats a source length of 0 as an error.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The call that failed, then Windows' own words for why.
std::string lastError(const char* what, DWORD code) {
    return std::string(what) + " : " + native::win32ErrorText(code);
}

// Deleter for the token handles, so that each early return after a successful open still closes
// them.
struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h) CloseHandle(h);
    }
};
// Deleter for the SIDs and ACLs that Windows allocates here, which must go back through LocalFree
// and not delete.
struct LocalFreer {
    void operator()(void* p) const {
        if (p) LocalFree(p);
    }
};

}  // namespace

// The folder must exist already. Its owner is left as it is; the access list it had is replaced,
// not merged.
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
    // This call is meant to fail: with no buffer it only reports the size needed, so size is
    // tested rather than the return value.
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (size == 0) return fail(lastError("GetTokenInformation", GetLastError()));
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size))
        return fail(lastError("GetTokenInformation", GetLastError()));
    // The SID lies inside buffer, so buffer has to stay alive and unresized until the ACL is
    // built.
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
        // Files and subfolders created inside later inherit the same rights.
        entries[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entries[i].Trustee.TrusteeType = i == 0 ? TRUSTEE_IS_USER : TRUSTEE_IS_WELL_KNOWN_GROUP;
        entries[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
    }

    PACL rawAcl = nullptr;
    // No old ACL is passed in, so the new one holds these three entries and nothing else. The
    // function returns its error code directly, so GetLastError is not asked.
    const DWORD aclResult = SetEntriesInAclW(3, entries, nullptr, &rawAcl);
    if (aclResult != ERROR_SUCCESS) return fail(lastError("SetEntriesInAcl", aclResult));
    std::unique_ptr<void, LocalFreer> acl(rawAcl);

    // Not const, since SetNamedSecurityInfoW takes a writable pointer to the name.
    std::wstring path = widen(utf8Path);
    // PROTECTED: drop whatever the temporary folder would otherwise pass down to its children.
    const DWORD setResult = SetNamedSecurityInfoW(
        path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
        nullptr, rawAcl, nullptr);
    if (setResult != ERROR_SUCCESS) return fail(lastError("SetNamedSecurityInfo", setResult));
    return true;
}

namespace {

// The process runs with its full administrator token (not the filtered one of a plain start).
bool processIsElevated(std::string* why) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
        *why = lastError("OpenProcessToken", GetLastError());
        return false;
    }
    std::unique_ptr<void, HandleCloser> token(rawToken);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(rawToken, TokenElevation, &elevation, sizeof(elevation), &size)) {
        *why = lastError("GetTokenInformation", GetLastError());
        return false;
    }
    // An empty why marks the answer as valid: false alone could mean either not elevated or could
    // not tell.
    why->clear();
    return elevation.TokenIsElevated != 0;
}

// An empty vector means failure, with the reason in why.
std::vector<unsigned char> currentUserSid(std::string* why) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
        *why = lastError("OpenProcessToken", GetLastError());
        return {};
    }
    std::unique_ptr<void, HandleCloser> token(rawToken);
    DWORD size = 0;
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (size == 0) {
        *why = lastError("GetTokenInformation", GetLastError());
        return {};
    }
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size)) {
        *why = lastError("GetTokenInformation", GetLastError());
        return {};
    }
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // The SID found points into buffer, which ends with this function, so its bytes are copied
    // into a vector the caller owns.
    std::vector<unsigned char> copy(GetLengthSid(sid));
    if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) {
        *why = lastError("CopySid", GetLastError());
        return {};
    }
    return copy;
}

}  // namespace

bool createElevatedPrivateFolder(const std::string& utf8Path, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };

    std::string why;
    const bool elevated = processIsElevated(&why);
    // Stopping here keeps a failed query from being taken for a plain, non-elevated start, which
    // would give the user's account full control.
    if (!why.empty()) return fail(why);

    PSID rawAdmins = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-32-544", &rawAdmins))
        return fail(lastError("ConvertStringSidToSid", GetLastError()));
    std::unique_ptr<void, LocalFreer> admins(rawAdmins);
    PSID rawSystem = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-18", &rawSystem))
        return fail(lastError("ConvertStringSidToSid", GetLastError()));
    std::unique_ptr<void, LocalFreer> system(rawSystem);
    // OWNER RIGHTS: whoever owns the folder gets only what this entry says, instead of the implicit
    // right to rewrite the ACL. An elevated process may be given the user's account as default owner.
    PSID rawOwnerRights = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-3-4", &rawOwnerRights))
        return fail(lastError("ConvertStringSidToSid", GetLastError()));
    std::unique_ptr<void, LocalFreer> ownerRights(rawOwnerRights);

    // Declared outside the branch because entries[2] keeps a pointer into it until
    // SetEntriesInAclW has run.
    std::vector<unsigned char> userSid;
    if (!elevated) {
        userSid = currentUserSid(&why);
        if (userSid.empty()) return fail(why);
    }

    EXPLICIT_ACCESS_W entries[3] = {};
    auto grant = [](EXPLICIT_ACCESS_W& entry, PSID sid, DWORD rights, TRUSTEE_TYPE type) {
        entry.grfAccessPermissions = rights;
        entry.grfAccessMode = SET_ACCESS;
        entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entry.Trustee.TrusteeType = type;
        entry.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    };
    grant(entries[0], rawAdmins, GENERIC_ALL, TRUSTEE_IS_WELL_KNOWN_GROUP);
    grant(entries[1], rawSystem, GENERIC_ALL, TRUSTEE_IS_WELL_KNOWN_GROUP);
    if (elevated) {
        // READ_CONTROL lets the owner read the security settings but not change them; the user's
        // own SID gets no entry in this branch.
        grant(entries[2], rawOwnerRights, READ_CONTROL, TRUSTEE_IS_WELL_KNOWN_GROUP);
    } else {
        grant(entries[2], userSid.data(), GENERIC_ALL, TRUSTEE_IS_USER);
    }

    PACL rawAcl = nullptr;
    const DWORD aclResult = SetEntriesInAclW(3, entries, nullptr, &rawAcl);
    if (aclResult != ERROR_SUCCESS) return fail(lastError("SetEntriesInAcl", aclResult));
    std::unique_ptr<void, LocalFreer> acl(rawAcl);

    // The descriptor stores a pointer to the ACL, not a copy, so acl must live until
    // CreateDirectoryW has returned.
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION))
        return fail(lastError("InitializeSecurityDescriptor", GetLastError()));
    if (!SetSecurityDescriptorDacl(&descriptor, TRUE, rawAcl, FALSE))
        return fail(lastError("SetSecurityDescriptorDacl", GetLastError()));
    // PROTECTED: nothing the temporary folder would pass down reaches this folder.
    if (!SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return fail(lastError("SetSecurityDescriptorControl", GetLastError()));

    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;
    const std::wstring path = widen(utf8Path);
    // Fails when the path exists already, so a folder made earlier with other rights is never
    // taken over.
    if (!CreateDirectoryW(path.c_str(), &attributes))
        return fail(lastError("CreateDirectory", GetLastError()));
    return true;
}

}  // namespace vantrel::platform
