#include "app/services/boost/folder_routines.h"

#include "app/common/worker_task.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <memory>
#include <vector>

namespace vantrel::BoostService {

using platform::EntryKind;
using platform::EntryStatus;
using platform::FileTree;
using platform::FileTreeError;
using platform::FolderListing;
using platform::NativePath;

namespace {

using Listings = std::vector<std::unique_ptr<FolderListing>>;

FolderAccessError accessError(const NativePath& path, const FileTreeError& error) {
    return FolderAccessError(QStringLiteral("Impossible de lire le dossier ") % _fromNativePath(path) %
                             QStringLiteral(" : ") % QString::fromStdString(error.message));
}

// Deletes the listing's current entry, a folder, with everything in it, and gives the bytes counted.
// Entries are removed while the walk reads them: each folder's content is gone when its listing ends,
// and the folder is removed then, through the listing that holds it.
qint64 deleteTree(FolderListing& holder) {
    qint64 total = 0;
    std::unique_ptr<FolderListing> top = holder.open(nullptr);
    if (!top) return 0;  // unreadable: it stays
    Listings open;
    open.push_back(std::move(top));
    while (!open.empty()) {
        FolderListing& listing = *open.back();
        if (!listing.next()) {
            // Closed before its removal: Windows keeps a listed folder in use.
            open.pop_back();
            (open.empty() ? holder : *open.back()).remove(EntryKind::Folder, nullptr);
            continue;
        }
        const std::optional<EntryStatus> status = listing.status(nullptr);
        if (!status) continue;
        switch (status->kind) {
            case EntryKind::Folder:
                if (std::unique_ptr<FolderListing> inner = listing.open(nullptr))
                    open.push_back(std::move(inner));
                break;
            case EntryKind::Link:
                listing.remove(EntryKind::Link, nullptr);
                break;
            case EntryKind::File:
            case EntryKind::Other:
                total += status->size;
                listing.remove(status->kind, nullptr);
                break;
            case EntryKind::Missing:
                break;
        }
    }
    return total;
}

}  // namespace

NativePath _nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString _fromNativePath(const NativePath& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

NativePath _childPath(const NativePath& folder, const NativePath& name) {
    NativePath out = folder;
    if (out.empty() || out.back() != platform::kNativeSeparator) out += platform::kNativeSeparator;
    return out += name;
}

bool _isFolderNow(FileTree& tree, const NativePath& path) {
    const std::optional<EntryStatus> status = tree.status(path, nullptr);
    return status && status->kind == EntryKind::Folder;
}

FolderSize _measureFolderNow(FileTree& tree, const NativePath& directory) {
    FolderSize size;
    if (!_isFolderNow(tree, directory)) return size;
    FileTreeError topError;
    std::unique_ptr<FolderListing> top = tree.list(directory, &topError);
    if (!top) {
        size.partial = !topError.notFound;
        return size;
    }
    Listings open;
    open.push_back(std::move(top));
    while (!open.empty()) {
        FolderListing& listing = *open.back();
        if (!listing.next()) {
            // A listing that broke off leaves the rest of its folder uncounted; the walk goes on above.
            if (listing.error() && !listing.error()->notFound) size.partial = true;
            open.pop_back();
            continue;
        }
        FileTreeError statusError;
        const std::optional<EntryStatus> status = listing.status(&statusError);
        if (!status) {
            if (!statusError.notFound) size.partial = true;
            continue;
        }
        if (status->kind == EntryKind::File) {
            size.bytes += status->size;
        } else if (status->kind == EntryKind::Folder) {
            FileTreeError error;
            std::unique_ptr<FolderListing> inner = listing.open(&error);
            if (inner)
                open.push_back(std::move(inner));
            else if (!error.notFound)
                size.partial = true;  // an unreadable sub-folder is skipped; one that vanished holds nothing
        }
    }
    return size;
}

qint64 _dirSizeNow(FileTree& tree, const NativePath& directory) {
    return _measureFolderNow(tree, directory).bytes;
}

qint64 _deleteFolderContentsNow(FileTree& tree, const NativePath& path) {
    if (!_isFolderNow(tree, path)) return 0;
    FileTreeError error;
    std::unique_ptr<FolderListing> listing = tree.list(path, &error);
    if (!listing) throw accessError(path, error);
    qint64 total = 0;
    while (listing->next()) {
        const std::optional<EntryStatus> status = listing->status(nullptr);
        if (!status) continue;
        switch (status->kind) {
            case EntryKind::File:
            case EntryKind::Other:
                total += status->size;
                listing->remove(status->kind, nullptr);
                break;
            case EntryKind::Folder:
                // Counted while deleted, entry by entry: the same files a measure-then-delete would count,
                // in one walk instead of two.
                total += deleteTree(*listing);
                break;
            case EntryKind::Link:  // kept where the user put it, and never followed
            case EntryKind::Missing:
                break;
        }
    }
    if (listing->error()) throw accessError(path, *listing->error());
    return total;
}

qint64 _cleanFoldersNow(FileTree& tree, const QStringList& paths) {
    qint64 total = 0;
    for (const QString& path : paths) {
        if (path.trimmed().isEmpty()) continue;
        try {
            total += _deleteFolderContentsNow(tree, _nativePath(path));
        } catch (const FolderAccessError&) {
            // The folder stays as it is; the others are still emptied.
        }
    }
    return total;
}

// The work is wrapped here, outside any coroutine: GCC 12 destroys a lambda's init-captures twice when
// the lambda is made inside a co_await expression.
QCoro::Task<qint64> _dirSize(QString directory) {
    return onWorker(
        [tree = &FileTree::current(), path = _nativePath(directory)] { return _dirSizeNow(*tree, path); });
}

QCoro::Task<FolderSize> _measureFolder(QString directory) {
    return onWorker([tree = &FileTree::current(), path = _nativePath(directory)] {
        return _measureFolderNow(*tree, path);
    });
}

QCoro::Task<qint64> _deleteFolderContents(QString path) {
    return onWorker([tree = &FileTree::current(), native = _nativePath(path)] {
        return _deleteFolderContentsNow(*tree, native);
    });
}

QCoro::Task<BoostResult> _cleanFolders(QStringList paths) {
    const auto start = std::chrono::steady_clock::now();
    return _timed(start,
                  onWorker([tree = &FileTree::current(), paths] { return _cleanFoldersNow(*tree, paths); }));
}

QCoro::Task<BoostResult> _timed(std::chrono::steady_clock::time_point start, QCoro::Task<qint64> work) {
    const qint64 freed = co_await std::move(work);
    co_return BoostResult{freed, std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start)};
}

}  // namespace vantrel::BoostService
