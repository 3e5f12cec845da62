#pragma once

// Qt-free on purpose: the Windows side is plain Win32, so the cross build can compile it as is.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::platform {

// The file system's own path text: UTF-16 on Windows, bytes elsewhere.
#ifdef _WIN32
using NativePath = std::wstring;
inline constexpr wchar_t kNativeSeparator = L'\\';
#else
using NativePath = std::string;
inline constexpr char kNativeSeparator = '/';
#endif

// What an entry is by its own status: a link (symbolic link, junction, any reparse point) is a Link,
// never what it points at.
enum class EntryKind { Missing, File, Folder, Link, Other };

struct EntryStatus {
    EntryKind kind = EntryKind::Missing;
    std::int64_t size = 0;  // files only
};

// Which file an entry is, whatever the name it is reached by. A file may have several names (hard links):
// deleting one of them frees nothing while another remains, and two places that overlap reach the same
// file twice. The volume and index tell files apart; links is how many names the file has.
struct FileIdentity {
    std::uint64_t volume = 0;  // st_dev; the volume's serial number on Windows
    std::uint64_t index = 0;   // st_ino; the file index on Windows
    std::uint64_t links = 1;   // st_nlink; nNumberOfLinks on Windows
    bool sameFile(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
};

// Why a call of the file system failed: the system's code and its message.
struct FileTreeError {
    int code = 0;
    std::string message;    // UTF-8
    bool notFound = false;  // nothing there (any more): a vanished entry rather than a refusal
};

// The direct entries of one folder, read one at a time. The walk that owns it decides what to do
// with each entry while it is current: read its status, list it (when it is a folder) or remove it.
class FolderListing {
public:
    virtual ~FolderListing() = default;

    // The listed folder, as given to FileTree::list or built from its parent's listing.
    virtual const NativePath& path() const = 0;
    // Moves to the next entry ("." and ".." are never returned). False at the end, and when the listing
    // broke off: error() then says why.
    virtual bool next() = 0;
    virtual const NativePath& name() const = 0;
    virtual const std::optional<FileTreeError>& error() const = 0;

    // The current entry's own status. Nullopt when it cannot be read (it vanished, for example).
    virtual std::optional<EntryStatus> status(FileTreeError* error) = 0;
    // The current entry's identity by its own status (a link is never followed). Nullopt when it cannot be
    // read. Windows opens the entry for its attributes only: one more call per file, so callers ask for it
    // only where it counts (bytes freed, bytes estimated).
    virtual std::optional<FileIdentity> identity(FileTreeError* error);
    // Lists the current entry, a folder, without following a link put in its place meanwhile where the
    // system allows it. Nullptr when it cannot be listed.
    virtual std::unique_ptr<FolderListing> open(FileTreeError* error) = 0;
    // Removes the current entry as what its status said: a file, an empty folder, or a link as an entry
    // of its own (its target is never touched). A read-only file is made writable first on Windows.
    virtual bool remove(EntryKind kind, FileTreeError* error) = 0;
};

// The seam through which the junk cleaners read and delete folders. The application runs with
// administrator rights, so nothing here ever follows a link or junction inside a folder: each entry is
// judged by its own status (lstat, the reparse-point attribute) and a link is removed as an entry.
// Listing, status and delete failures come back as values; nothing raises. Any thread: listings are
// used by the thread that made them.
class FileTree {
public:
    virtual ~FileTree() = default;

    // The status of the path itself: a link is a Link. Missing when nothing is there; nullopt when the
    // status cannot be read.
    virtual std::optional<EntryStatus> status(const NativePath& path, FileTreeError* error) = 0;
    // Lists a folder's direct entries. Nullptr when it cannot (missing, not a folder, access denied;
    // also when the path itself is a link, where the system can tell).
    virtual std::unique_ptr<FolderListing> list(const NativePath& path, FileTreeError* error) = 0;
    // The identity of the path itself (a link is never followed); nullopt when it cannot be read.
    virtual std::optional<FileIdentity> identity(const NativePath& path, FileTreeError* error);
    // Removes one file (or a link to a file, as an entry) by its path.
    virtual bool removeFile(const NativePath& path, FileTreeError* error) = 0;
    // Removes one empty folder by its path, through its parent's listing: the folder is judged by its
    // own status there, so a link in its place is refused, never followed. False with the reason when
    // it is not there, is not a folder, or the system refuses.
    bool removeFolder(const NativePath& path, FileTreeError* error);

    // The file tree in use: the one installed last, else the system's.
    static FileTree& current();
    // Installs a file tree (not owned) for the life of the caller; nullptr restores the system's.
    static void install(FileTree* tree);
};

// The system's file tree.
FileTree& systemFileTree();

}  // namespace vantrel::platform
