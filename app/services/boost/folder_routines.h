#pragma once

#include "app/models/boost_result.h"
#include "app/platform/file_tree.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

// The three folder routines the junk cleaners are built on. They go through platform::FileTree, never
// follow a link or junction at any depth, and stream each folder's entries one at a time (no list of
// a tree is ever built). Each runs on a worker thread, since walks block in the operating system.
namespace vantrel::BoostService {

// A folder that had to be emptied could not be listed. The text is French: the maintenance run shows it.
class FolderAccessError : public std::runtime_error {
public:
    explicit FolderAccessError(const QString& message, QString place = {})
        : std::runtime_error(message.toStdString()), _place(std::move(place)) {}
    // "<path> : <the system's words>" when a folder could not be read; empty otherwise.
    const QString& place() const { return _place; }

private:
    QString _place;
};

// A folder's size and whether part of it could not be read: the bytes are then a lower bound.
struct FolderSize {
    qint64 bytes = 0;
    bool partial = false;
    // "<path> : <the system's words>" for the first part that could not be read; empty when whole.
    QString unread = {};
    // The figure and whether it is whole; which part stayed unread is the text's.
    bool operator==(const FolderSize& other) const {
        return bytes == other.bytes && partial == other.partial;
    }
};

// Files counted by identity: what deleting the names walked would free. A file reached twice (through
// places that overlap, or by two of its names) counts once, and a file with a name the walks did not
// reach (a hard link elsewhere) counts nothing: deleting the names here leaves it on the disk. One walk
// at a time (no lock).
class FileTally {
public:
    // Notes one name of a file, by its full path.
    void add(const platform::FileIdentity& identity, qint64 size, const platform::NativePath& path);
    // The bytes of the files every name of which was noted.
    qint64 bytes() const;
    // Calls `each(volume, index, size)` for every file counted in bytes().
    template <typename Each>
    void forEachCounted(Each each) const {
        for (const auto& [key, file] : _files)
            if (counted(file)) each(key.first, key.second, file.size);
    }

private:
    struct File {
        qint64 size = 0;
        std::uint64_t links = 1;
        std::set<platform::NativePath> names = {};  // kept only for a file with several names
    };
    static bool counted(const File& file) { return file.links <= 1 || file.names.size() >= file.links; }
    std::map<std::pair<std::uint64_t, std::uint64_t>, File> _files;
};

// Bytes of the files under the folder, each file once, and only those deleting the folder's content would
// free (see FileTally). Links and folders add nothing; a file whose status cannot be
// read and a folder that cannot be listed (one an administrator may not list, in Windows.old) are
// skipped and the walk goes on with the rest; an entry that vanished meanwhile holds nothing. A missing
// folder, a path that is not a folder or is itself a link, and an empty path give 0. Never raises.
QCoro::Task<qint64> _dirSize(QString directory);
// The same measure, saying whether anything was skipped for being unreadable (the folder's own status
// included).
QCoro::Task<FolderSize> _measureFolder(QString directory);
// The size of a place the user is shown as an estimate: raises FolderAccessError naming what could not
// be read rather than give a part for the whole.
QCoro::Task<qint64> _wholeSize(QString directory);
// Notes every file under the folder in the tally, saying what could not be read; the bytes are the
// tally's. A missing folder adds nothing.
FolderSize _tallyFolderNow(platform::FileTree& tree, const platform::NativePath& directory, FileTally& tally);

// What an emptying did. Only what is gone counts: a file's bytes are freed once the system deleted its
// last name, and what it kept is counted apart with the first of its reasons, in the system's words. A
// file deleted here that has other names (hard links) is still on the disk: its bytes are counted as
// such, once, until its last name goes in the same emptying. A folder or an entry that could not be read
// is named, never passed over as emptied.
struct Emptying {
    qint64 freed = 0;
    qint64 keptBytes = 0;    // bytes of the files the system would not delete
    qint64 keptEntries = 0;  // entries it would not delete: files, links, folders left empty
    QString keptWhy = {};    // its words for the first of them
    // "<path> : <the system's words>" for each folder that could not be listed and each entry whose
    // status could not be read: what they hold is unknown, and still there.
    QStringList unread = {};
    // Files a name of which was deleted while another name kept them on the disk: their bytes, and how
    // many files, each once.
    qint64 linkedBytes = 0;
    qint64 linkedFiles = 0;
    // Those files by identity (volume, index) with their size, so that deleting a last name later frees them.
    std::map<std::pair<std::uint64_t, std::uint64_t>, qint64> linked = {};

    // Nothing kept, nothing unread, nothing still on the disk: the emptying was whole.
    bool whole() const { return keptEntries == 0 && unread.isEmpty() && linkedFiles == 0; }
    // Counts a file whose name the system deleted: freed when it was its last name.
    void removed(const platform::FileIdentity& identity, qint64 size);
    Emptying& operator+=(const Emptying& other);
    bool operator==(const Emptying&) const = default;
};

// What stayed, in French, one part each: "5,0 Ko conservés par Windows : <why>" (or "<n> élément(s)
// conservé(s) par Windows" when only empty folders or links stayed), "700 o toujours sur le disque :
// 1 fichier(s) ayant d'autres noms (liens physiques) ailleurs", then "<path> non lu : <why>" for each
// unread place. Empty when the emptying was whole.
QStringList _stayedParts(const Emptying& emptying);
// The result the user is shown: the bytes gone, and what stayed in failedParts.
BoostResult _resultOf(const Emptying& emptying, std::chrono::microseconds elapsed);

// Deletes everything inside the folder but not the folder itself. A link directly inside the folder is
// kept where the user put it, neither counted nor followed; a link deeper down is removed as an entry
// with its parent folder, its target untouched. An entry that vanished meanwhile holds nothing. A
// missing folder (or a link in its place, or an empty path) gives nothing. Raises FolderAccessError
// when the folder itself cannot be read (its status or its listing refused); a listing that breaks off
// later names the folder as unread, beside the bytes already gone.
QCoro::Task<Emptying> _deleteFolderContents(QString path);

// Empties each folder in turn; a blank path is skipped. A folder that cannot be read is named among the
// unread places and the others are still emptied. The time is the whole call's. Never raises.
QCoro::Task<BoostResult> _cleanFolders(QStringList paths);

// The result of an emptying already started, with the time from `start` until it ended.
QCoro::Task<BoostResult> _timed(std::chrono::steady_clock::time_point start, QCoro::Task<Emptying> work);

// --- The same work, synchronous, for the cleaners' own worker jobs and the benchmark ---
platform::NativePath _nativePath(const QString& path);
QString _fromNativePath(const platform::NativePath& path);
qint64 _dirSizeNow(platform::FileTree& tree, const platform::NativePath& directory);
// The size of the folder, whole, or FolderAccessError.
qint64 _wholeSizeNow(platform::FileTree& tree, const platform::NativePath& directory);
FolderSize _measureFolderNow(platform::FileTree& tree, const platform::NativePath& directory);
Emptying _deleteFolderContentsNow(platform::FileTree& tree, const platform::NativePath& path);
// The same, counted into an emptying already begun (a file's last name may be deleted in another place).
void _deleteFolderContentsInto(platform::FileTree& tree, const platform::NativePath& path,
                               Emptying& emptying);
Emptying _cleanFoldersNow(platform::FileTree& tree, const QStringList& paths);
// Deletes the current entry of a listing, a file (or another non-folder entry) of that status, and
// counts it as freed, kept or still on the disk under another name. A file whose identity cannot be read
// is left as it is and named unread: what deleting it would free is unknown.
void _removeListedFile(platform::FolderListing& listing, const platform::EntryStatus& status,
                       Emptying& emptying);
// Deletes one file by its path, and counts it as freed or kept; a file that is not there holds nothing,
// one whose status cannot be read is unread.
void _removeFileNow(platform::FileTree& tree, const platform::NativePath& path, Emptying& emptying);
// "<path> : <the system's words>".
QString _unreadText(const platform::NativePath& path, const platform::FileTreeError& error);
// True when the path is a folder by its own status (not a link to one).
bool _isFolderNow(platform::FileTree& tree, const platform::NativePath& path);
// The same, raising FolderAccessError when the status cannot be read (nothing there is no error).
bool _isFolderOrRaise(platform::FileTree& tree, const platform::NativePath& path);
// The path of an entry of a listing.
platform::NativePath _childPath(const platform::NativePath& folder, const platform::NativePath& name);

}  // namespace vantrel::BoostService
