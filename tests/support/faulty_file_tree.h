#pragma once

#include "app/platform/file_tree.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <mutex>
#include <vector>

namespace vantrel::testing {

// One call a walk made of the file tree: a status read, a listing (a folder's own or one opened from its
// parent's listing) or a deletion, by the path it named.
struct FileOperation {
    enum Kind { Status, List, Remove };
    Kind kind = Status;
    QString path;
    bool operator==(const FileOperation&) const = default;
    // "status <path>", "list <path>", "remove <path>".
    QString text() const;
};

// A file tree over the real disk that lists each folder in name order and fails where a test says:
// a folder that cannot be listed, an entry whose status cannot be read (it vanished), an entry that
// cannot be deleted. Tests run as root in CI, where permission bits stop nothing, so refusals come from
// here. Installs itself while it lives. Configure it before the walks start; they read it on workers.
class FaultyFileTree final : public platform::FileTree {
public:
    FaultyFileTree();
    ~FaultyFileTree() override;

    void failListing(const QString& folder) { _unlistable.insert(clean(folder)); }
    // The entry vanished: its status reads as "no such file".
    void failStatus(const QString& entry) { _unreadable.insert(clean(entry)); }
    // The system refuses to show the entry's status (access denied).
    void refuseStatus(const QString& entry) { _statusRefused.insert(clean(entry)); }
    // Refuses that operation as the system refuses it: a status or a listing denied, a deletion refused.
    void refuse(const FileOperation& operation);
    // Every operation made so far, in order (refused ones included).
    std::vector<FileOperation> operations() const;
    void failDelete(const QString& entry) { _undeletable.insert(clean(entry)); }
    // How many deletions were tried, refused ones included.
    int deletesTried() const { return _deletesTried.load(); }

    std::optional<platform::EntryStatus> status(const platform::NativePath& path,
                                                platform::FileTreeError* error) override;
    std::unique_ptr<platform::FolderListing> list(const platform::NativePath& path,
                                                  platform::FileTreeError* error) override;
    // The disk's own identity; refused or vanished as the entry's status is.
    std::optional<platform::FileIdentity> identity(const platform::NativePath& path,
                                                   platform::FileTreeError* error) override;
    bool removeFile(const platform::NativePath& path, platform::FileTreeError* error) override;

    // For its listings.
    bool unreadable(const QString& path) const { return _unreadable.contains(clean(path)); }
    bool remove(const QString& path, platform::FileTreeError* error);

private:
    static QString clean(const QString& path);
    void record(FileOperation::Kind kind, const QString& path);

    QSet<QString> _unlistable;
    QSet<QString> _unreadable;
    QSet<QString> _undeletable;
    QSet<QString> _statusRefused;
    mutable std::mutex _recordLock;
    std::vector<FileOperation> _operations;
    std::atomic<int> _deletesTried{0};
};

}  // namespace vantrel::testing
