#pragma once

#include "app/platform/file_tree.h"

#include <QSet>
#include <QString>

#include <atomic>

namespace vantrel::testing {

// A file tree over the real disk that lists each folder in name order and fails where a test says:
// a folder that cannot be listed, an entry whose status cannot be read (it vanished), an entry that
// cannot be deleted. Tests run as root in CI, where permission bits stop nothing, so refusals come from
// here. Installs itself while it lives. Configure it before the walks start; they read it on workers.
class FaultyFileTree final : public platform::FileTree {
public:
    FaultyFileTree();
    ~FaultyFileTree() override;

    void failListing(const QString& folder) { _unlistable.insert(clean(folder)); }
    void failStatus(const QString& entry) { _unreadable.insert(clean(entry)); }
    void failDelete(const QString& entry) { _undeletable.insert(clean(entry)); }
    // How many deletions were tried, refused ones included.
    int deletesTried() const { return _deletesTried.load(); }

    std::optional<platform::EntryStatus> status(const platform::NativePath& path,
                                                platform::FileTreeError* error) override;
    std::unique_ptr<platform::FolderListing> list(const platform::NativePath& path,
                                                  platform::FileTreeError* error) override;
    bool removeFile(const platform::NativePath& path, platform::FileTreeError* error) override;

    // For its listings.
    bool unreadable(const QString& path) const { return _unreadable.contains(clean(path)); }
    bool remove(const QString& path, platform::FileTreeError* error);

private:
    static QString clean(const QString& path);

    QSet<QString> _unlistable;
    QSet<QString> _unreadable;
    QSet<QString> _undeletable;
    std::atomic<int> _deletesTried{0};
};

}  // namespace vantrel::testing
