/*
 * Reads and deletes folders through POSIX calls, with failures returned as values. A walk starts
 * at the tree's list(), which opens a folder and wraps its descriptor in a listing; next() then
 * makes one entry current, and status(), identity(), open() and remove() act on that entry by
 * name, relative to the open folder. open() yields a further listing of the same kind, so
 * descending repeats the pattern. The status read for an entry is kept until next() moves on.
 */
#include "app/platform/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::platform {

namespace {

// Only ENOENT counts as not found, so a caller can tell a vanished entry from a refusal such as
// EACCES.
FileTreeError errorOf(int code, const char* what, const std::string& path) {
    return {code, std::string(what) + " " + path + ": " + std::strerror(code), code == ENOENT};
}

void report(FileTreeError* out, FileTreeError error) {
    if (out) *out = std::move(error);
}

// Expects a mode from lstat or a no-follow fstatat; after a plain stat a link would already look
// like its target. Sockets, pipes and devices fall through to Other.
EntryKind kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return EntryKind::Link;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISREG(mode)) return EntryKind::File;
    return EntryKind::Other;
}

std::unique_ptr<FolderListing> listDescriptor(int fd, NativePath path, FileTreeError* error);

FileIdentity identityOf(const struct stat& st) {
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_nlink)};
}

// Everything is done relative to the open folder (fstatat, openat, unlinkat): no path is resolved
// twice, and a folder swapped for a link between reading and opening it is refused by O_NOFOLLOW.
class PosixListing final : public FolderListing {
public:
    // Takes ownership of dir; the destructor closes it, and the descriptor beneath it.
    PosixListing(DIR* dir, NativePath path) : _dir(dir), _path(std::move(path)) {}
    ~PosixListing() override { closedir(_dir); }

    const NativePath& path() const override { return _path; }
    const NativePath& name() const override { return _name; }
    const std::optional<FileTreeError>& error() const override { return _error; }

    bool next() override {
        for (;;) {
            // readdir returns null both at the end and on failure, and leaves errno alone at the
            // end. Clearing it first is what tells the two apart.
            errno = 0;
            const dirent* entry = readdir(_dir);
            if (!entry) {
                if (errno != 0) _error = errorOf(errno, "cannot read", _path);
                return false;
            }
            const char* n = entry->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            _name.assign(n);
            _type = entry->d_type;
            // _stat still describes the previous entry; without this reset its size and identity
            // would be given for the new one.
            _statRead = false;
            return true;
        }
    }

    std::optional<EntryStatus> status(FileTreeError* error) override {
        // The listing already tells folders and links apart; only files need a size.
        if (_type == DT_DIR) return EntryStatus{EntryKind::Folder, 0};
        if (_type == DT_LNK) return EntryStatus{EntryKind::Link, 0};
        // Reached for files, for special entries and for DT_UNKNOWN, which some file systems give
        // for everything; the mode then decides, so a folder or link is still recognised here.
        if (!readStatus(error)) return std::nullopt;
        const EntryKind kind = kindOf(_stat.st_mode);
        return EntryStatus{kind, kind == EntryKind::File ? std::int64_t(_stat.st_size) : 0};
    }

    // The status read for the entry's size already holds it: one call per file for both.
    std::optional<FileIdentity> identity(FileTreeError* error) override {
        if (!readStatus(error)) return std::nullopt;
        return identityOf(_stat);
    }

    std::unique_ptr<FolderListing> open(FileTreeError* error) override {
        // O_DIRECTORY refuses anything that is not a folder, and O_CLOEXEC keeps the descriptor
        // out of programs started meanwhile.
        const int fd = openat(dirfd(_dir), _name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            report(error, errorOf(errno, "cannot list", child()));
            return nullptr;
        }
        return listDescriptor(fd, child(), error);
    }

    bool remove(EntryKind kind, FileTreeError* error) override {
        // A symbolic link is unlinked like a file, whatever it points at.
        const int flags = kind == EntryKind::Folder ? AT_REMOVEDIR : 0;
        if (unlinkat(dirfd(_dir), _name.c_str(), flags) == 0) return true;
        report(error, errorOf(errno, "cannot delete", child()));
        return false;
    }

private:
    bool readStatus(FileTreeError* error) {
        // A failed read is not remembered, so the next call for the same entry tries again.
        if (_statRead) return true;
        if (fstatat(dirfd(_dir), _name.c_str(), &_stat, AT_SYMLINK_NOFOLLOW) != 0) {
            report(error, errorOf(errno, "cannot read the status of", child()));
            return false;
        }
        _statRead = true;
        return true;
    }

    // Builds the path for messages and for the child listing; the system calls use the bare name.
    // "/" and "tmp" give "/tmp", "/var" and "tmp" give "/var/tmp".
    NativePath child() const {
        NativePath out = _path;
        if (out.empty() || out.back() != kNativeSeparator) out += kNativeSeparator;
        return out += _name;
    }

    DIR* _dir;
    NativePath _path;
    NativePath _name;
    unsigned char _type = DT_UNKNOWN;
    struct stat _stat {};
    bool _statRead = false;  // _stat is the current entry's
    std::optional<FileTreeError> _error;
};

std::unique_ptr<FolderListing> listDescriptor(int fd, NativePath path, FileTreeError* error) {
    DIR* dir = fdopendir(fd);
    if (!dir) {
        // On success the DIR owns fd; on failure it is still ours to close. The code is saved
        // first because close may change errno.
        const int code = errno;
        close(fd);
        report(error, errorOf(code, "cannot list", path));
        return nullptr;
    }
    return std::make_unique<PosixListing>(dir, std::move(path));
}

class PosixFileTree final : public FileTree {
public:
    std::optional<EntryStatus> status(const NativePath& path, FileTreeError* error) override {
        if (path.empty()) return EntryStatus{EntryKind::Missing, 0};
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            // ENOTDIR means a parent in the path is a file, so nothing can exist below it: an
            // answer, not an error.
            if (errno == ENOENT || errno == ENOTDIR) return EntryStatus{EntryKind::Missing, 0};
            report(error, errorOf(errno, "cannot read the status of", path));
            return std::nullopt;
        }
        const EntryKind kind = kindOf(st.st_mode);
        return EntryStatus{kind, kind == EntryKind::File ? std::int64_t(st.st_size) : 0};
    }

    std::unique_ptr<FolderListing> list(const NativePath& path, FileTreeError* error) override {
        // An empty path would be the working folder; it names nothing here.
        if (path.empty()) {
            report(error, errorOf(ENOENT, "cannot list", path));
            return nullptr;
        }
        // O_NOFOLLOW guards the last component only; links earlier in the path are still resolved.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            report(error, errorOf(errno, "cannot list", path));
            return nullptr;
        }
        return listDescriptor(fd, path, error);
    }

    std::optional<FileIdentity> identity(const NativePath& path, FileTreeError* error) override {
        struct stat st {};
        // The empty path is tested first, so lstat is not called and errno would be stale; ENOENT
        // stands in for it below.
        if (path.empty() || lstat(path.c_str(), &st) != 0) {
            report(error, errorOf(path.empty() ? ENOENT : errno, "cannot read the status of", path));
            return std::nullopt;
        }
        return identityOf(st);
    }

    bool removeFile(const NativePath& path, FileTreeError* error) override {
        if (!path.empty() && unlink(path.c_str()) == 0) return true;
        report(error, errorOf(path.empty() ? ENOENT : errno, "cannot delete", path));
        return false;
    }
};

}  // namespace

FileTree& systemFileTree() {
    // Built on first use, which C++ makes thread-safe, and holds no state of its own.
    static PosixFileTree tree;
    return tree;
}

}  // namespace vantrel::platform
