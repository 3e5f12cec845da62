/*
 * Decides from the owner and access list alone whether other accounts could change a folder; it
 * asks the system nothing, so readFolderAccess has to gather them first.
 */
#include "app/platform/admin_only_folder.h"

#include <algorithm>

namespace vantrel::platform {

namespace {

bool isAdministrative(FolderTrustee trustee) {
    return trustee == FolderTrustee::Administrators || trustee == FolderTrustee::System ||
           trustee == FolderTrustee::TrustedInstaller;
}

}  // namespace

bool onlyAdministratorsCanChange(const FolderAccess& access) {
    // An owner may always rewrite the list, whatever it says.
    if (!isAdministrative(access.owner) || !access.hasAccessList) return false;
    // An empty list passes: it grants nobody anything.
    return std::none_of(access.entries.begin(), access.entries.end(), [](const FolderAccessEntry& entry) {
        return entry.allow && (entry.rights & kFolderChangeRights) != 0 && !isAdministrative(entry.trustee);
    });
}

}  // namespace vantrel::platform
