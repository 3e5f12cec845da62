#include "native/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantrel::native {

bool isPrivateFolder(const std::filesystem::path& path, std::string* why) {
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    struct stat st {};
    // lstat: a link planted at the name must not lead us elsewhere.
    if (::lstat(path.c_str(), &st) != 0) return fail(path.string() + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) return fail(path.string() + " is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return fail(path.string() + " is not a folder");
    if (st.st_uid != ::geteuid())
        return fail(path.string() + " belongs to user " + std::to_string(st.st_uid) + ", not to us");
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return fail(path.string() + " is open to other users (mode " + mode + ")");
    }
    return true;
}

std::optional<std::filesystem::path> privateTempFolder(std::string* why) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = tmp && *tmp == '/' ? std::filesystem::path(tmp) : "/tmp";
    const std::filesystem::path folder = base / ("vantrel-" + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        if (why) *why = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Never repaired: a folder of ours with loose permissions may already hold what others put there.
    if (!isPrivateFolder(folder, why)) return std::nullopt;
    return folder;
}

std::optional<std::filesystem::path> privateRuntimeFolder(std::string* why) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        const std::filesystem::path folder(runtime);
        if (isPrivateFolder(folder)) return folder;
    }
    return privateTempFolder(why);
}

}  // namespace vantrel::native
