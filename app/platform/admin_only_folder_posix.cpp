#include "app/platform/admin_only_folder.h"

namespace vantrel::platform {

std::optional<FolderAccess> readFolderAccess(const std::string&, std::string* error) {
    if (error) *error = "folder access lists are a Windows feature";
    return std::nullopt;
}

}  // namespace vantrel::platform
