/*
 * Never reads anything: each call stores a French reason if asked and returns none.
 */
#include "app/platform/admin_only_folder.h"

namespace vantrel::platform {

std::optional<FolderAccess> readFolderAccess(const std::string&, std::string* error) {
    if (error) *error = "les listes d'accès des dossiers n'existent que sous Windows";
    return std::nullopt;
}

}  // namespace vantrel::platform
