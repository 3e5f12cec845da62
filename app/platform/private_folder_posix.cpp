#include "app/platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::platform {

bool restrictFolderToCurrentUser(const std::string& utf8Path, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    struct stat st {};
    // lstat: a symbolic link planted in place of the folder must not be followed.
    if (::lstat(utf8Path.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail("ce n'est pas un dossier");
    if (st.st_uid != ::geteuid()) return fail("le dossier appartient à un autre utilisateur");
    if (::chmod(utf8Path.c_str(), S_IRWXU) != 0) return fail(std::strerror(errno));
    return true;
}

bool createElevatedPrivateFolder(const std::string& utf8Path, std::string* error) {
    // mkdir never follows a link at the final name and fails when anything is there already.
    if (::mkdir(utf8Path.c_str(), S_IRWXU) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // The umask can only have taken rights away; restrictFolderToCurrentUser sets exactly 0700.
    return restrictFolderToCurrentUser(utf8Path, error);
}

}  // namespace vantrel::platform
