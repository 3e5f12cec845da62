#pragma once

#include "app/models/boost_result.h"
#include "app/platform/file_tree.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

#include <stdexcept>

// The three folder routines the junk cleaners are built on. They go through platform::FileTree, never
// follow a link or junction at any depth, and stream each folder's entries one at a time (no list of
// a tree is ever built). Each runs on a worker thread, since walks block in the operating system.
namespace vantrel::BoostService {

// A folder that had to be emptied could not be listed. The text is French: the maintenance run shows it.
class FolderAccessError : public std::runtime_error {
public:
    explicit FolderAccessError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A folder's size and whether part of it could not be read: the bytes are then a lower bound.
struct FolderSize {
    qint64 bytes = 0;
    bool partial = false;
    bool operator==(const FolderSize&) const = default;
};

// Bytes of the files under the folder. Links and folders add nothing; a file whose status cannot be
// read and a folder that cannot be listed (one an administrator may not list, in Windows.old) are
// skipped and the walk goes on with the rest; an entry that vanished meanwhile holds nothing. A missing
// folder, a path that is not a folder or is itself a link, and an empty path give 0. Never raises.
QCoro::Task<qint64> _dirSize(QString directory);
// The same measure, saying whether anything was skipped for being unreadable.
QCoro::Task<FolderSize> _measureFolder(QString directory);

// Deletes everything inside the folder but not the folder itself, and gives the bytes counted: each
// file's size is added before its deletion is tried, so a file that cannot be deleted (one in use)
// still counts. A link directly inside the folder is kept, neither counted nor followed; a link
// deeper down is removed as an entry with its parent folder, its target untouched. An entry whose
// status cannot be read is skipped; a sub-folder that cannot be listed stays. A missing folder (or a
// link in its place, or an empty path) gives 0. Raises FolderAccessError when the folder itself cannot
// be listed.
QCoro::Task<qint64> _deleteFolderContents(QString path);

// Empties each folder in turn; a blank path is skipped and a folder that fails adds nothing. The time
// is the whole call's. Never raises.
QCoro::Task<BoostResult> _cleanFolders(QStringList paths);

// The freed bytes of work already started, with the time from `start` until it ended.
QCoro::Task<BoostResult> _timed(std::chrono::steady_clock::time_point start, QCoro::Task<qint64> work);

// --- The same work, synchronous, for the cleaners' own worker jobs and the benchmark ---
platform::NativePath _nativePath(const QString& path);
QString _fromNativePath(const platform::NativePath& path);
qint64 _dirSizeNow(platform::FileTree& tree, const platform::NativePath& directory);
FolderSize _measureFolderNow(platform::FileTree& tree, const platform::NativePath& directory);
qint64 _deleteFolderContentsNow(platform::FileTree& tree, const platform::NativePath& path);
qint64 _cleanFoldersNow(platform::FileTree& tree, const QStringList& paths);
// True when the path is a folder by its own status (not a link to one).
bool _isFolderNow(platform::FileTree& tree, const platform::NativePath& path);
// The path of an entry of a listing.
platform::NativePath _childPath(const platform::NativePath& folder, const platform::NativePath& name);

}  // namespace vantrel::BoostService
