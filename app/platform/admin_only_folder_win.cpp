/*
 * Reads a folder's owner and access list through the Windows security API and reduces them to a
 * FolderAccess. readFolderAccess first builds the known SIDs, then asks the system for the
 * descriptor, then walks the list and turns the SIDs it can locate into FolderTrustee values. The
 * owner and the list both point into one system-allocated descriptor, which must outlive the walk.
 */
#include "app/platform/admin_only_folder.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>

namespace vantrel::platform {

namespace {

std::wstring widenFolderPath(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures and the second fills. Empty text is handled before, since
    // MultiByteToWideChar treats a length of zero as an error.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Windows hands out both the converted SIDs and the security descriptor as memory to be released
// with LocalFree, so one deleter serves both.
struct FolderSidFreer {
    void operator()(void* p) const {
        if (p) LocalFree(p);
    }
};
using OwnedSid = std::unique_ptr<void, FolderSidFreer>;

OwnedSid sidOf(const wchar_t* text) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(text, &sid)) return OwnedSid();
    return OwnedSid(sid);
}

// The accounts that may change the folder without making it anyone's: each compared by its SID.
struct AdministrativeSids {
    OwnedSid administrators = sidOf(L"S-1-5-32-544");
    OwnedSid system = sidOf(L"S-1-5-18");
    OwnedSid trustedInstaller = sidOf(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");

    // Must hold before trusteeOf is used, which passes all three SIDs to EqualSid.
    bool complete() const { return administrators && system && trustedInstaller; }

    FolderTrustee trusteeOf(PSID sid) const {
        if (!sid || !IsValidSid(sid)) return FolderTrustee::Other;
        if (EqualSid(sid, administrators.get())) return FolderTrustee::Administrators;
        if (EqualSid(sid, system.get())) return FolderTrustee::System;
        if (EqualSid(sid, trustedInstaller.get())) return FolderTrustee::TrustedInstaller;
        return FolderTrustee::Other;
    }
};

// Any type not listed here counts as allowing, so an unfamiliar kind of entry can only make the
// verdict stricter.
bool isDenyType(BYTE type) {
    return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
           type == ACCESS_DENIED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

}  // namespace

std::optional<FolderAccess> readFolderAccess(const std::string& utf8Path, std::string* error) {
    auto fail = [error](const std::string& why) -> std::optional<FolderAccess> {
        if (error) *error = why;
        return std::nullopt;
    };
    const AdministrativeSids known;
    if (!known.complete())
        return fail("ConvertStringSidToSid failed, code " + std::to_string(GetLastError()));

    const std::wstring path = widenFolderPath(utf8Path);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
    const DWORD status = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                               nullptr, &dacl, nullptr, &rawDescriptor);
    if (status != ERROR_SUCCESS) return fail("GetNamedSecurityInfo failed, code " + std::to_string(status));
    // Owns the descriptor from here on, so each return below frees it, the failing ones included.
    const std::unique_ptr<void, FolderSidFreer> descriptor(rawDescriptor);

    FolderAccess access;
    access.owner = known.trusteeOf(owner);
    // A null list and an empty one differ: null means no restriction at all, empty means nobody is
    // granted anything. Both give no entries, so this flag tells them apart.
    access.hasAccessList = dacl != nullptr;
    if (!dacl) return access;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* rawAce = nullptr;
        // One entry that cannot be fetched fails the whole read; a shortened list could hide the
        // entry that matters.
        if (!GetAce(dacl, i, &rawAce)) return fail("GetAce failed, code " + std::to_string(GetLastError()));
        const auto* header = static_cast<const ACE_HEADER*>(rawAce);
        FolderAccessEntry entry;
        entry.allow = !isDenyType(header->AceType);
        // Every kind of entry holds its access mask right after its header.
        entry.rights = *reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(rawAce) + sizeof(ACE_HEADER));
        // Only the plain kinds say whom they name where this reader looks; any other kind that allows
        // counts as naming someone else, so it can never pass for administrators-only.
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
            // Allow and deny entries of the plain kind share one layout, and SidStart is the first
            // word of the SID itself, so its address is the SID.
            const auto* plain = static_cast<const ACCESS_ALLOWED_ACE*>(rawAce);
            entry.trustee = known.trusteeOf(const_cast<DWORD*>(&plain->SidStart));
        }
        access.entries.push_back(entry);
    }
    return access;
}

}  // namespace vantrel::platform
