/*
 * Answers file tree calls from the real disk, but first looks the path up in the sets of faults a
 * test has filled. A listing reads its folder's names at once, sorts them, and sends status,
 * identity and deletion of its entries back to the tree by full path, so an entry meets the same
 * faults whether a walk reaches it or a caller names it. A mutex guards the record of operations
 * but not the sets, which must stay unchanged while workers read them.
 */
#include "tests/support/faulty_file_tree.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vantrel::testing {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::EntryStatus;
using platform::FileTreeError;
using platform::FolderListing;
using platform::NativePath;

namespace {

QString fromNative(const NativePath& path) {
#ifdef _WIN32
    return QString::fromStdWString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

// The last field is false here and true in vanished(), which sets a refusal apart from an entry
// that is gone.
FileTreeError refused(const QString& what, const QString& path) {
    return {
        EACCES,
        QString(what + QLatin1Char(' ') + path + QStringLiteral(": Permission denied (test)")).toStdString(),
        false};
}

FileTreeError vanished(const QString& path) {
    return {ENOENT, QString(QStringLiteral("no such file (test): ") + path).toStdString(), true};
}

void report(FileTreeError* out, FileTreeError error) {
    if (out) *out = std::move(error);
}

// Reads the entry itself, not what it points to: a link to a folder is a Link. A failed read
// counts as Missing, so the optional returned always holds a value.
std::optional<EntryStatus> ownStatus(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) return EntryStatus{EntryKind::Missing, 0};
    switch (st.type()) {
        case fs::file_type::symlink:
            return EntryStatus{EntryKind::Link, 0};
        case fs::file_type::directory:
            return EntryStatus{EntryKind::Folder, 0};
        case fs::file_type::regular:
            return EntryStatus{EntryKind::File, std::int64_t(fs::file_size(path, ec))};
        default:
            return EntryStatus{EntryKind::Other, 0};
    }
}

// Holds the names as they were when the folder was read, so deleting entries during a walk does
// not shift the cursor. It refers to the tree without owning it, so the tree must outlive it.
class SortedListing final : public FolderListing {
public:
    SortedListing(FaultyFileTree& tree, NativePath path, std::vector<NativePath> names)
        : _tree(tree), _path(std::move(path)), _names(std::move(names)) {}

    const NativePath& path() const override { return _path; }
    const NativePath& name() const override { return _names[_index]; }
    const std::optional<FileTreeError>& error() const override { return _error; }

    // The first call only marks the start. With two names, successive calls leave the index at 0,
    // 1, then 2 with false. name() and child() index without a check, so they may be used only
    // after a call that returned true.
    bool next() override {
        if (_started) ++_index;
        _started = true;
        return _index < _names.size();
    }

    std::optional<EntryStatus> status(FileTreeError* error) override { return _tree.status(child(), error); }
    std::optional<platform::FileIdentity> identity(FileTreeError* error) override {
        return _tree.identity(child(), error);
    }

    std::unique_ptr<FolderListing> open(FileTreeError* error) override {
        // Never through a link, as the real tree.
        const std::optional<EntryStatus> own = ownStatus(fs::path(child()));
        // ownStatus() is asked rather than the tree, so opening records no status read, and a
        // folder whose status is refused can still be listed.
        if (!own || own->kind != EntryKind::Folder) {
            report(error, own && own->kind == EntryKind::Missing
                              ? vanished(fromNative(child()))
                              : refused(QStringLiteral("cannot list"), fromNative(child())));
            return nullptr;
        }
        return _tree.list(child(), error);
    }

    // The disk tells files, folders and links apart itself.
    bool remove(EntryKind, FileTreeError* error) override { return _tree.remove(fromNative(child()), error); }

private:
    // A root already ends in a separator: "/" and "tmp" give "/tmp", while "/a" and "b" give
    // "/a/b".
    NativePath child() const {
        NativePath out = _path;
        if (out.empty() || out.back() != platform::kNativeSeparator) out += platform::kNativeSeparator;
        return out + _names[_index];
    }

    FaultyFileTree& _tree;
    NativePath _path;
    std::vector<NativePath> _names;
    std::size_t _index = 0;
    bool _started = false;
    std::optional<FileTreeError> _error;
};

}  // namespace

FaultyFileTree::FaultyFileTree() {
    FileTree::install(this);
}

// Installs null, not a tree that was there before, so the lifetimes of two of these must not
// overlap.
FaultyFileTree::~FaultyFileTree() {
    FileTree::install(nullptr);
}

// Works on the text alone: "/a//b/../c/" becomes "/a/c", and links are not resolved. The sets and
// the record both hold this form, so a test may spell a path differently from the walk.
QString FaultyFileTree::clean(const QString& path) {
    return QDir::cleanPath(path);
}

QString FileOperation::text() const {
    switch (kind) {
        case Status:
            return QStringLiteral("status ") + path;
        case List:
            return QStringLiteral("list ") + path;
        case Remove:
            return QStringLiteral("remove ") + path;
    }
    return path;
}

void FaultyFileTree::record(FileOperation::Kind kind, const QString& path) {
    const std::lock_guard lock(_recordLock);
    _operations.push_back({kind, clean(path)});
}

std::vector<FileOperation> FaultyFileTree::operations() const {
    const std::lock_guard lock(_recordLock);
    return _operations;
}

// operations() returns paths already in cleaned form, so an operation recorded in one run can be
// passed here to make the same call fail in the next.
void FaultyFileTree::refuse(const FileOperation& operation) {
    switch (operation.kind) {
        case FileOperation::Status:
            refuseStatus(operation.path);
            break;
        case FileOperation::List:
            failListing(operation.path);
            break;
        case FileOperation::Remove:
            failDelete(operation.path);
            break;
    }
}

std::optional<EntryStatus> FaultyFileTree::status(const NativePath& path, FileTreeError* error) {
    if (path.empty()) return EntryStatus{EntryKind::Missing, 0};
    record(FileOperation::Status, fromNative(path));
    if (_statusRefused.contains(clean(fromNative(path)))) {
        report(error, refused(QStringLiteral("cannot read the status of"), fromNative(path)));
        return std::nullopt;
    }
    // An entry marked as vanished gives an error and no value, while one really absent from the
    // disk gives Missing and no error.
    if (unreadable(fromNative(path))) {
        report(error, vanished(fromNative(path)));
        return std::nullopt;
    }
    return ownStatus(fs::path(path));
}

std::optional<platform::FileIdentity> FaultyFileTree::identity(const NativePath& path, FileTreeError* error) {
    const QString text = fromNative(path);
    if (_statusRefused.contains(clean(text))) {
        report(error, refused(QStringLiteral("cannot read the status of"), text));
        return std::nullopt;
    }
    if (path.empty() || unreadable(text)) {
        report(error, vanished(text));
        return std::nullopt;
    }
    return platform::systemFileTree().identity(path, error);
}

std::unique_ptr<FolderListing> FaultyFileTree::list(const NativePath& path, FileTreeError* error) {
    const QString text = fromNative(path);
    record(FileOperation::List, text);
    if (_unlistable.contains(clean(text))) {
        report(error, refused(QStringLiteral("cannot list"), text));
        return nullptr;
    }
    const std::optional<EntryStatus> own = ownStatus(fs::path(path));
    // A plain file or a link to a folder ends here too, with the same error as an absent path.
    if (path.empty() || !own || own->kind != EntryKind::Folder) {
        report(error, vanished(text));
        return nullptr;
    }
    std::vector<NativePath> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(path), ec))
        names.push_back(entry.path().filename().native());
    // The directory iterator promises no order. Names compare by code unit, so "B" comes before
    // "a" and "10" before "9".
    std::sort(names.begin(), names.end());
    return std::make_unique<SortedListing>(*this, path, std::move(names));
}

bool FaultyFileTree::removeFile(const NativePath& path, FileTreeError* error) {
    return remove(fromNative(path), error);
}

bool FaultyFileTree::remove(const QString& path, FileTreeError* error) {
    ++_deletesTried;
    record(FileOperation::Remove, path);
    if (_undeletable.contains(clean(path))) {
        report(error, refused(QStringLiteral("cannot delete"), path));
        return false;
    }
    std::error_code ec;
    const fs::path target(QFile::encodeName(path).toStdString());
    // remove() deletes a link itself and refuses a folder that is not empty, like unlinkat.
    const bool removed = fs::remove(target, ec);
    // fs::remove returns false without an error when nothing is there, so both are tested.
    // Deleting a file twice thus fails the second time as a refusal, not as vanished.
    if (!removed || ec) {
        report(error, refused(QStringLiteral("cannot delete"), path));
        return false;
    }
    return true;
}

}  // namespace vantrel::testing
