/*
 * Hands secrets back unchanged, since the system has no sealing service to call, and rests on the
 * file mode instead. The writer fills and flushes a temporary file beside the target, then renames
 * it into place, so a step that fails leaves the old target as it was.
 */
#include "app/platform/data_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::DataProtection {

bool isAvailable() {
    return false;
}

// Stand-in: there is no per-user sealing service to call; the owner-only file mode protects the key.
std::optional<Bytes> protect(const Bytes& plain) {
    return plain;
}
std::optional<Bytes> unprotect(const Bytes& sealed) {
    return sealed;
}

bool writeOwnerOnlyFile(const std::filesystem::path& path, const Bytes& content, std::string* error) {
    auto fail = [&](const std::string& what, int code) {
        if (error) *error = what + " : " + std::strerror(code);
        return false;
    };
    std::string temp = path.string() + ".XXXXXX";
    // mkstemp creates the file with mode 0600, so the secret is never readable by others, even briefly.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail("impossible de créer un fichier à côté de " + path.string(), errno);
    auto abandon = [&](const std::string& what) {
        // Saved first, because close and unlink may overwrite errno.
        const int code = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(what, code);
    };
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    std::size_t written = 0;
    // write may take fewer bytes than asked: if 20 of 48 go out, the next turn sends 28 from
    // offset 20. Empty content skips the loop and gives an empty file.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("impossible d'écrire " + temp);
        }
        written += std::size_t(n);
    }
    if (::fsync(fd) != 0) return abandon("impossible de vider sur le disque " + temp);
    // The descriptor is given up here, so a failure only unlinks: abandon would close it twice.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return fail("impossible de fermer " + temp, code);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return fail("impossible de remplacer " + path.string(), code);
    }
    return true;
}

}  // namespace vantrel::DataProtection
