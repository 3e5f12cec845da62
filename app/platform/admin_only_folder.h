#pragma once

// Qt-free on purpose: the Windows reader of a folder's owner and access list sits beside it in plain
// Win32, and the decision below is the same on every platform, so it is tested everywhere.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::platform {

// Who an owner or an access entry names, as far as the decision cares.
enum class FolderTrustee {
    Administrators,    // the local administrators group
    System,            // the local system account
    TrustedInstaller,  // the Windows modules installer service
    Other,             // anyone else: a user, Users, Everyone, CREATOR OWNER...
};

// One entry of a folder's access list. `rights` is the Windows access mask (generic rights included).
// An entry that only passes on to what the folder holds counts too: a program there is as good as the
// folder's own.
struct FolderAccessEntry {
    FolderTrustee trustee = FolderTrustee::Other;
    bool allow = true;  // false: a deny entry
    std::uint32_t rights = 0;
};

// A folder's owner and access list as read from the system; `hasAccessList` false is a null list,
// which lets everyone do everything.
struct FolderAccess {
    FolderTrustee owner = FolderTrustee::Other;
    bool hasAccessList = false;
    std::vector<FolderAccessEntry> entries;
};

// The rights that let someone change what the folder holds or who may: write, append, extended
// attributes, delete a child, attributes, delete, rewrite the list, take ownership, generic write and
// generic all.
inline constexpr std::uint32_t kFolderChangeRights = 0x00000002u | 0x00000004u | 0x00000010u | 0x00000040u |
                                                     0x00000100u | 0x00010000u | 0x00040000u | 0x00080000u |
                                                     0x40000000u | 0x10000000u;

// Whether only administrators (and the system's own accounts) can change the folder: it is owned by
// one of them, it has an access list, and every entry that allows a change names one of them. Deny
// entries never widen access, so they do not matter here.
bool onlyAdministratorsCanChange(const FolderAccess& access);

// A folder's owner and access list as the system keeps them (entries that only pass on to what the
// folder holds included). None, with a reason, when they cannot be read, and on every platform but
// Windows, which keeps no such list: there no folder passes for administrators-only.
std::optional<FolderAccess> readFolderAccess(const std::string& utf8Path, std::string* error = nullptr);

}  // namespace vantrel::platform
