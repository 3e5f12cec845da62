/*
 * Chooses a per-user folder and inspects it before handing it out. instanceFolder() tries the
 * runtime folder first, which itself falls back from XDG_RUNTIME_DIR to a folder under the
 * temporary one, and then the data folder. The temporary and data folders are created when missing
 * and checked afterwards in either case, because an existing name may belong to someone else.
 * Reasons for a refusal travel outward through the optional why pointers.
 */
#include "native/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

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
    // A single group or other bit refuses the folder: mode 0750 leaves 0050 under this mask, 0700
    // leaves nothing.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return fail(path.string() + " is open to other users (mode " + mode + ")");
    }
    return true;
}

std::optional<std::filesystem::path> privateTempFolder(std::string* why) {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is unset, empty or relative gives way to /tmp.
    const std::filesystem::path base = tmp && *tmp == '/' ? std::filesystem::path(tmp) : "/tmp";
    const std::filesystem::path folder = base / ("vantrel-" + std::to_string(::geteuid()));
    // mkdir sets the mode at creation, leaving no moment with wider access. EEXIST is no failure
    // here, since the check below judges whatever holds the name.
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        if (why) *why = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Never repaired: a folder of ours with loose permissions may already hold what others put there.
    if (!isPrivateFolder(folder, why)) return std::nullopt;
    return folder;
}

std::optional<std::filesystem::path> localAppDataFolder() {
    constexpr std::size_t kMaxVariableLength = 259;
    // An empty variable counts as unset.
    const auto variable = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value || !*value) return std::nullopt;
        return std::string(value);
    };
    if (const auto value = variable("LOCALAPPDATA")) {
        // Too long a value ends the search instead of falling through to the XDG or HOME folders:
        // 259 bytes pass, 260 do not.
        if (value->size() > kMaxVariableLength) return std::nullopt;
        return std::filesystem::path(*value);
    }
    // XDG asks to ignore a relative XDG_DATA_HOME.
    if (const auto data = variable("XDG_DATA_HOME"); data && data->front() == '/')
        return std::filesystem::path(*data);
    if (const auto home = variable("HOME")) return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> privateDataFolder(std::string* why) {
    const std::optional<std::filesystem::path> base = localAppDataFolder();
    if (!base) {
        if (why) *why = "no per-user data folder (LOCALAPPDATA, XDG_DATA_HOME, HOME)";
        return std::nullopt;
    }
    const std::filesystem::path folder = *base / "Vantrel";
    std::error_code error;
    // Only the last folder needs mode 0700; its parents get default permissions. An error here is
    // ignored because mkdir then fails and reports it.
    std::filesystem::create_directories(*base, error);
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        if (why) *why = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The checks are those of isPrivateFolder() except for the mode, where only write bits refuse:
    // 0755 passes, 0775 does not.
    struct stat st {};
    std::string problem;
    if (::lstat(folder.c_str(), &st) != 0) {
        problem = std::strerror(errno);
    } else if (S_ISLNK(st.st_mode)) {
        problem = "is a symbolic link";
    } else if (!S_ISDIR(st.st_mode)) {
        problem = "is not a folder";
    } else if (st.st_uid != ::geteuid()) {
        problem = "belongs to user " + std::to_string(st.st_uid) + ", not to us";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // Others may read the application's data folder, as the application made it; writing would let
        // them take the lock's name.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        problem = std::string("is writable by other users (mode ") + mode + ")";
    }
    if (!problem.empty()) {
        if (why) *why = folder.string() + " " + problem;
        return std::nullopt;
    }
    return folder;
}

std::optional<InstanceFolder> instanceFolder(std::string* why) {
    std::string refusal;
    // The order is fixed, so instances that see the same environment and folders settle on the
    // same place.
    if (auto runtime = privateRuntimeFolder(&refusal)) return InstanceFolder{*runtime, {}};
    std::string dataRefusal;
    if (auto data = privateDataFolder(&dataRefusal)) return InstanceFolder{*data, refusal};
    if (why) *why = refusal + "; " + dataRefusal;
    return std::nullopt;
}

std::optional<std::filesystem::path> privateRuntimeFolder(std::string* why) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        const std::filesystem::path folder(runtime);
        // No why is passed, so an unusable XDG_RUNTIME_DIR is passed over silently; a reason
        // handed out concerns the temporary folder.
        if (isPrivateFolder(folder)) return folder;
    }
    return privateTempFolder(why);
}

}  // namespace vantrel::native
