/*
 * Measures and empties folder trees through a FileTree, keeping a stack of open FolderListings
 * instead of recursing. The measuring walk records files by identity in a FileTally and adds them
 * up at the end; the deleting walk counts into an Emptying as it goes, reading a file's identity
 * before removing it. Both treat an entry that vanished meanwhile as nothing to report, and note
 * other failures and carry on. A folder to be emptied that cannot itself be read raises
 * FolderAccessError, which _cleanFoldersNow turns into one more unread entry. The task-returning
 * functions hand these walks to a worker, and _resultOf turns an Emptying into a BoostResult.
 */
#include "app/services/boost/folder_routines.h"

#include "app/common/byte_format.h"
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

// The place goes in twice: inside the full message, and alone so that _cleanFoldersNow can list it
// like the other unread entries, without the sentence in front.
FolderAccessError accessError(const NativePath& path, const FileTreeError& error) {
    const QString place = _unreadText(path, error);
    return FolderAccessError(QStringLiteral("Impossible de lire le dossier ") + place, place);
}

// Counts an entry that could not be removed. The counter is tested before it is incremented, so
// the reason kept is that of the first refusal; later ones add to the totals alone.
void keep(Emptying& emptying, qint64 bytes, const FileTreeError& error) {
    emptying.keptBytes += bytes;
    if (emptying.keptEntries++ == 0) emptying.keptWhy = QString::fromStdString(error.message).trimmed();
}

// Deletes the listing's current entry, a folder, with everything in it. Entries are removed while the
// walk reads them: each folder's content is gone when its listing ends, and the folder is removed then,
// through the listing that holds it. A folder that keeps something of its own stays without being named
// twice: what it keeps is.
void deleteTree(FolderListing& holder, Emptying& emptying) {
    FileTreeError openError;
    // Works on the holder's current entry, and so does the final removal of this folder: the
    // holder must not be advanced until this function returns.
    std::unique_ptr<FolderListing> top = holder.open(&openError);
    if (!top) {
        if (!openError.notFound)
            emptying.unread << _unreadText(_childPath(holder.path(), holder.name()), openError);
        return;
    }
    // One level of the walk. The deepest open folder is at the back; those in front of it stay
    // paused on the subfolder being emptied.
    struct Open {
        std::unique_ptr<FolderListing> listing;
        qint64 stayedBefore;  // entries kept or unread when it was opened
    };
    // Grows whenever something is kept or unread, at whatever depth. With 2 on opening a folder
    // and 3 on closing it, something below it stayed and was already reported, so its own failed
    // removal, and that of its parents, adds no entry.
    const auto stayed = [&emptying] { return emptying.keptEntries + emptying.unread.size(); };
    std::vector<Open> open;
    open.push_back({std::move(top), stayed()});
    while (!open.empty()) {
        // Refers to the listing itself, not to its slot in the vector, so it survives the
        // reallocation a push_back may cause. It dies with pop_back: the error and the comparison
        // below are read before that.
        FolderListing& listing = *open.back().listing;
        if (!listing.next()) {
            if (listing.error() && !listing.error()->notFound)
                emptying.unread << _unreadText(listing.path(), *listing.error());
            const bool keepsSomething = stayed() > open.back().stayedBefore;
            // Closed before its removal: Windows keeps a listed folder in use.
            open.pop_back();
            // The parent has not moved since this folder was opened, so its current entry is still
            // the folder just closed. The outermost folder has no parent on the stack and is
            // removed through the holder.
            FolderListing& parent = open.empty() ? holder : *open.back().listing;
            FileTreeError error;
            // Removal is tried even when something stayed. A failure counts as a kept entry of 0
            // bytes only when nothing inside explains it.
            if (!parent.remove(EntryKind::Folder, &error) && !keepsSomething && !error.notFound)
                keep(emptying, 0, error);
            continue;
        }
        FileTreeError statusError;
        const std::optional<EntryStatus> status = listing.status(&statusError);
        if (!status) {
            if (!statusError.notFound)
                emptying.unread << _unreadText(_childPath(listing.path(), listing.name()), statusError);
            continue;
        }
        // A link inside a folder being deleted is removed as an entry and not descended into. This
        // differs from _deleteFolderContentsInto, which leaves links lying directly in the folder
        // it empties.
        switch (status->kind) {
            case EntryKind::Folder: {
                FileTreeError error;
                if (std::unique_ptr<FolderListing> inner = listing.open(&error))
                    open.push_back({std::move(inner), stayed()});
                else if (!error.notFound)
                    emptying.unread << _unreadText(_childPath(listing.path(), listing.name()), error);
                break;
            }
            case EntryKind::Link:
            case EntryKind::File:
            case EntryKind::Other:
                _removeListedFile(listing, *status, emptying);
                break;
            case EntryKind::Missing:
                break;
        }
    }
}

}  // namespace

NativePath _nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

// Not an exact inverse of _nativePath on Windows: separators are not turned back, so "C:/a"
// returns as "C:\a".
QString _fromNativePath(const NativePath& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

NativePath _childPath(const NativePath& folder, const NativePath& name) {
    NativePath out = folder;
    // A root such as "C:\" already ends in a separator and gets no second one. The empty test must
    // come first, since back() on an empty string is undefined.
    if (out.empty() || out.back() != platform::kNativeSeparator) out += platform::kNativeSeparator;
    return out += name;
}

// The error is dropped, so a path that cannot be read answers false just like a missing one.
// _isFolderOrRaise tells the two apart.
bool _isFolderNow(FileTree& tree, const NativePath& path) {
    const std::optional<EntryStatus> status = tree.status(path, nullptr);
    return status && status->kind == EntryKind::Folder;
}

// Keyed by volume and index, so a second name of the same file updates its record instead of
// adding another: 10 MB met under two names can add 10 MB at most once. Paths are stored only for
// files with several links.
void FileTally::add(const platform::FileIdentity& identity, qint64 size, const NativePath& path) {
    File& file = _files[{identity.volume, identity.index}];
    file.size = size;
    file.links = identity.links;
    if (identity.links > 1) file.names.insert(path);
}

// Summed on demand, because whether a file with several names counts can change as add() meets
// more of them.
qint64 FileTally::bytes() const {
    qint64 sum = 0;
    for (const auto& [key, file] : _files)
        if (counted(file)) sum += file.size;
    return sum;
}

// The tally belongs to the caller and may already hold other folders; this walk adds to it without
// clearing it.
FolderSize _tallyFolderNow(FileTree& tree, const NativePath& directory, FileTally& tally) {
    FolderSize size;
    // The first failure supplies the text; later ones find partial already set and leave it as it
    // is.
    const auto unread = [&size](const NativePath& path, const FileTreeError& error) {
        if (error.notFound) return;  // gone meanwhile: it holds nothing
        if (!size.partial) size.unread = _unreadText(path, error);
        size.partial = true;
    };
    FileTreeError ownError;
    const std::optional<EntryStatus> own = tree.status(directory, &ownError);
    if (!own) unread(directory, ownError);
    // A missing folder returns without being marked partial, while one whose status cannot be read
    // is marked. A path that is a link or a file is not walked either.
    if (!own || own->kind != EntryKind::Folder) return size;
    FileTreeError topError;
    std::unique_ptr<FolderListing> top = tree.list(directory, &topError);
    if (!top) {
        unread(directory, topError);
        return size;
    }
    Listings open;
    open.push_back(std::move(top));
    while (!open.empty()) {
        FolderListing& listing = *open.back();
        if (!listing.next()) {
            // A listing that broke off leaves the rest of its folder uncounted; the walk goes on above.
            if (listing.error()) unread(listing.path(), *listing.error());
            open.pop_back();
            continue;
        }
        FileTreeError statusError;
        const std::optional<EntryStatus> status = listing.status(&statusError);
        if (!status) {
            unread(_childPath(listing.path(), listing.name()), statusError);
            continue;
        }
        // Links and other kinds of entry match neither branch and add nothing to the size.
        if (status->kind == EntryKind::File) {
            FileTreeError identityError;
            const NativePath path = _childPath(listing.path(), listing.name());
            // Without an identity the file cannot be told from another name of one already
            // recorded, so its size is left out and the result marked partial.
            if (const std::optional<platform::FileIdentity> identity = listing.identity(&identityError))
                tally.add(*identity, status->size, path);
            else
                unread(path, identityError);
        } else if (status->kind == EntryKind::Folder) {
            FileTreeError error;
            std::unique_ptr<FolderListing> inner = listing.open(&error);
            if (inner)
                open.push_back(std::move(inner));
            else
                unread(_childPath(listing.path(), listing.name()), error);  // skipped, and said
        }
    }
    // The total of the whole tally: with a shared one, it includes the folders walked before this
    // one.
    size.bytes = tally.bytes();
    return size;
}

FolderSize _measureFolderNow(FileTree& tree, const NativePath& directory) {
    FileTally tally;
    return _tallyFolderNow(tree, directory, tally);
}

// Gives a size only when the whole tree was read, and raises otherwise; _dirSizeNow returns the
// sum of what could be read without saying that some is absent.
qint64 _wholeSizeNow(FileTree& tree, const NativePath& directory) {
    const FolderSize size = _measureFolderNow(tree, directory);
    if (size.partial)
        throw FolderAccessError(QStringLiteral("Impossible de mesurer le dossier ") + size.unread,
                                size.unread);
    return size.bytes;
}

qint64 _dirSizeNow(FileTree& tree, const NativePath& directory) {
    return _measureFolderNow(tree, directory).bytes;
}

// The link count must date from before the deletion. For a 100-byte file with two names, both
// deleted here, the first call sees 2 links and puts 100 in linkedBytes; the second sees 1, adds
// 100 to freed and takes the linked entry back out.
void Emptying::removed(const platform::FileIdentity& identity, qint64 size) {
    const std::pair<std::uint64_t, std::uint64_t> key{identity.volume, identity.index};
    if (identity.links > 1) {
        // Another name keeps the file: counted once, however many of its names go here.
        if (linked.emplace(key, size).second) {
            linkedBytes += size;
            ++linkedFiles;
        }
        return;
    }
    freed += size;
    // Its last name: a file counted as still on the disk under another name is gone after all.
    if (const auto it = linked.find(key); it != linked.end()) {
        linkedBytes -= it->second;
        --linkedFiles;
        linked.erase(it);
    }
}

Emptying& Emptying::operator+=(const Emptying& other) {
    freed += other.freed;
    // Must precede the addition to keptEntries below: the other side's reason is taken only while
    // this side has kept nothing.
    if (keptEntries == 0) keptWhy = other.keptWhy;
    keptBytes += other.keptBytes;
    keptEntries += other.keptEntries;
    unread += other.unread;
    // A file left under another name in both operands is counted once, with the size already held
    // here.
    for (const auto& [key, size] : other.linked) {
        if (linked.emplace(key, size).second) {
            linkedBytes += size;
            ++linkedFiles;
        }
    }
    return *this;
}

// The " : " between path and reason is what _stayedParts searches for; change both together.
// System messages may end in a line break, hence the trimming.
QString _unreadText(const NativePath& path, const FileTreeError& error) {
    return _fromNativePath(path) % QStringLiteral(" : ") % QString::fromStdString(error.message).trimmed();
}

// Builds the texts in a fixed order: kept entries, files surviving under other names, then unread
// places. An emptying that left nothing behind gives an empty list.
QStringList _stayedParts(const Emptying& emptying) {
    QStringList parts;
    if (emptying.keptEntries > 0) {
        // The size is preferred to the count. One kept file of 2048 bytes and one kept folder show
        // the size alone; the folder by itself, having 0 bytes, shows as one element.
        QString kept = emptying.keptBytes > 0
                           ? formatBytes(emptying.keptBytes) + QStringLiteral(" conservés par Windows")
                           : QString::number(emptying.keptEntries) +
                                 QStringLiteral(" élément(s) conservé(s) par Windows");
        if (!emptying.keptWhy.isEmpty()) kept += QStringLiteral(" : ") + emptying.keptWhy;
        parts << kept;
    }
    if (emptying.linkedFiles > 0)
        parts << formatBytes(emptying.linkedBytes) + QStringLiteral(" toujours sur le disque : ") +
                     QString::number(emptying.linkedFiles) +
                     QStringLiteral(" fichier(s) supprimé(s) ici mais ayant d'autres noms (liens physiques)");
    for (const QString& place : emptying.unread) {
        // "<path> : <why>" becomes "<path> non lu : <why>".
        // A Windows path holds no " : "; the system's words may.
        const qsizetype colon = place.indexOf(QStringLiteral(" : "));
        // In "C:\a : Accès refusé" the separator is at index 4: the left part is "C:\a" and the
        // remainder, separator included, follows the inserted words. The colon after the drive
        // letter does not match, having no blanks around it.
        parts << (colon < 0 ? QString(place + QStringLiteral(" non lu"))
                            : QString(place.left(colon) + QStringLiteral(" non lu") + place.mid(colon)));
    }
    return parts;
}

// Only freed bytes become the result's amount; bytes still held by another name appear in
// failedParts instead.
BoostResult _resultOf(const Emptying& emptying, std::chrono::microseconds elapsed) {
    BoostResult result{emptying.freed, elapsed};
    result.failedParts = _stayedParts(emptying);
    return result;
}

// False for a missing path or anything that is not a folder, a link included. Raises when the
// status cannot be read for another reason, so that an unreadable folder does not pass for an
// absent one.
bool _isFolderOrRaise(FileTree& tree, const NativePath& path) {
    FileTreeError error;
    const std::optional<EntryStatus> status = tree.status(path, &error);
    if (!status && !error.notFound) throw accessError(path, error);
    return status && status->kind == EntryKind::Folder;
}

// Acts on the listing's current entry, whose status the caller has just read.
void _removeListedFile(FolderListing& listing, const EntryStatus& status, Emptying& emptying) {
    // What deleting a file frees depends on its other names: read before the deletion, as Windows counts
    // them then.
    std::optional<platform::FileIdentity> identity;
    if (status.kind == EntryKind::File) {
        FileTreeError identityError;
        identity = listing.identity(&identityError);
        if (!identity) {
            if (!identityError.notFound)
                emptying.unread << _unreadText(_childPath(listing.path(), listing.name()), identityError);
            // The file stays in place: without its link count, nobody could say whether deleting
            // it freed anything.
            return;
        }
    }
    FileTreeError error;
    if (listing.remove(status.kind, &error)) {
        // Links and other non-file entries have no identity here, so their removal adds no bytes.
        if (identity) emptying.removed(*identity, status.size);
    } else if (!error.notFound) {  // gone meanwhile: nothing to count either way
        keep(emptying, status.kind == EntryKind::File ? status.size : 0, error);
    }
}

// The counterpart of _removeListedFile for a file known by its path. Anything but a plain file is
// left alone without a report, a link included.
void _removeFileNow(FileTree& tree, const NativePath& path, Emptying& emptying) {
    FileTreeError statusError;
    const std::optional<EntryStatus> status = tree.status(path, &statusError);
    if (!status) {
        if (!statusError.notFound) emptying.unread << _unreadText(path, statusError);
        return;
    }
    if (status->kind != EntryKind::File) return;
    FileTreeError identityError;
    // Read ahead of the removal, since afterwards the path no longer leads to the file and its
    // link count.
    const std::optional<platform::FileIdentity> identity = tree.identity(path, &identityError);
    if (!identity) {
        if (!identityError.notFound) emptying.unread << _unreadText(path, identityError);
        return;
    }
    FileTreeError error;
    if (tree.removeFile(path, &error))
        emptying.removed(*identity, status->size);
    else if (!error.notFound)
        keep(emptying, status->size, error);
}

Emptying _deleteFolderContentsNow(FileTree& tree, const NativePath& path) {
    Emptying emptying;
    _deleteFolderContentsInto(tree, path, emptying);
    return emptying;
}

// Empties the folder but keeps the folder itself. Both places that raise come before the loop, so
// nothing in this folder has been deleted by then, and what the caller's emptying already held is
// preserved.
void _deleteFolderContentsInto(FileTree& tree, const NativePath& path, Emptying& emptying) {
    if (!_isFolderOrRaise(tree, path)) return;
    FileTreeError error;
    std::unique_ptr<FolderListing> listing = tree.list(path, &error);
    if (!listing) {
        if (error.notFound) return;  // gone since its status was read
        throw accessError(path, error);
    }
    while (listing->next()) {
        FileTreeError statusError;
        const std::optional<EntryStatus> status = listing->status(&statusError);
        if (!status) {
            if (!statusError.notFound)
                emptying.unread << _unreadText(_childPath(path, listing->name()), statusError);
            continue;
        }
        switch (status->kind) {
            case EntryKind::File:
            case EntryKind::Other:
                _removeListedFile(*listing, *status, emptying);
                break;
            case EntryKind::Folder:
                // Counted while deleted, entry by entry: one walk instead of a measure and a deletion.
                deleteTree(*listing, emptying);
                break;
            case EntryKind::Link:  // kept where the user put it, and never followed
            case EntryKind::Missing:
                break;
        }
    }
    // A listing that broke off leaves the rest of the folder unknown; what went before it still counts.
    if (listing->error() && !listing->error()->notFound)
        emptying.unread << _unreadText(path, *listing->error());
}

Emptying _cleanFoldersNow(FileTree& tree, const QStringList& paths) {
    Emptying total;
    for (const QString& path : paths) {
        // Blank paths are passed over without appearing among the unread places.
        if (path.trimmed().isEmpty()) continue;
        const NativePath native = _nativePath(path);
        // The catch is inside the loop so that one unreadable folder does not end the run. Its
        // place has the same "path : reason" form as the other unread entries, which _stayedParts
        // relies on.
        try {
            // One emptying over all of them: a file's last name may lie in another of the folders.
            _deleteFolderContentsInto(tree, native, total);
        } catch (const FolderAccessError& e) {
            // The folder stays as it is, named; the others are still emptied.
            total.unread << e.place();
        }
    }
    return total;
}

// The work is wrapped here, outside any coroutine: GCC 12 destroys a lambda's init-captures twice when
// the lambda is made inside a co_await expression.
QCoro::Task<qint64> _dirSize(QString directory) {
    // The tree is looked up and the path converted at the call, before the worker runs. The lambda
    // owns its path but holds just a pointer to the tree, which must outlive the task.
    return onWorker(
        [tree = &FileTree::current(), path = _nativePath(directory)] { return _dirSizeNow(*tree, path); });
}

QCoro::Task<qint64> _wholeSize(QString directory) {
    return onWorker(
        [tree = &FileTree::current(), path = _nativePath(directory)] { return _wholeSizeNow(*tree, path); });
}

QCoro::Task<FolderSize> _measureFolder(QString directory) {
    return onWorker([tree = &FileTree::current(), path = _nativePath(directory)] {
        return _measureFolderNow(*tree, path);
    });
}

QCoro::Task<Emptying> _deleteFolderContents(QString path) {
    return onWorker([tree = &FileTree::current(), native = _nativePath(path)] {
        return _deleteFolderContentsNow(*tree, native);
    });
}

QCoro::Task<BoostResult> _cleanFolders(QStringList paths) {
    // Taken before the work is handed over, so the reported time includes any wait for a worker.
    const auto start = std::chrono::steady_clock::now();
    return _timed(start,
                  onWorker([tree = &FileTree::current(), paths] { return _cleanFoldersNow(*tree, paths); }));
}

// Times from the caller's start point, not from its own first line. The task is moved because a
// QCoro::Task cannot be copied; an exception from the work passes through and no result is made.
QCoro::Task<BoostResult> _timed(std::chrono::steady_clock::time_point start, QCoro::Task<Emptying> work) {
    const Emptying emptying = co_await std::move(work);
    co_return _resultOf(emptying, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start));
}

}  // namespace vantrel::BoostService
