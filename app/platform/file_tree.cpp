#include "app/platform/file_tree.h"

#include <atomic>
#include <utility>

namespace vantrel::platform {

namespace {
// Walks read it on worker threads while a test may install its own on the UI thread.
std::atomic<FileTree*> gInstalledTree{nullptr};
}  // namespace

FileTree& FileTree::current() {
    if (FileTree* installed = gInstalledTree.load(std::memory_order_acquire)) return *installed;
    return systemFileTree();
}

bool FileTree::removeFolder(const NativePath& path, FileTreeError* error) {
    const auto report = [error](FileTreeError why) {
        if (error) *error = std::move(why);
        return false;
    };
    NativePath trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == kNativeSeparator) trimmed.pop_back();
    const std::size_t cut = trimmed.find_last_of(kNativeSeparator);
    if (cut == NativePath::npos || cut + 1 >= trimmed.size())
        return report({0, "chemin sans dossier à supprimer", false});
    // The root's own separator stays with it ("/", "C:\"): "C:" alone names a working folder.
    const bool rootParent = cut == 0 || (cut == 2 && trimmed[1] == ':');
    const NativePath parent = trimmed.substr(0, rootParent ? cut + 1 : cut);
    const NativePath name = trimmed.substr(cut + 1);
    std::unique_ptr<FolderListing> listing = list(parent, error);
    if (!listing) return false;
    while (listing->next()) {
        if (listing->name() != name) continue;
        const std::optional<EntryStatus> status = listing->status(error);
        if (!status) return false;
        if (status->kind != EntryKind::Folder) return report({0, "ce n'est pas un dossier", false});
        return listing->remove(EntryKind::Folder, error);
    }
    if (listing->error()) return report(*listing->error());
    return report({0, "dossier introuvable", true});
}

// A tree that cannot tell files apart says so: its callers then count nothing they cannot confirm.
std::optional<FileIdentity> FolderListing::identity(FileTreeError* error) {
    if (error) *error = {0, "identity not available", false};
    return std::nullopt;
}

std::optional<FileIdentity> FileTree::identity(const NativePath&, FileTreeError* error) {
    if (error) *error = {0, "identity not available", false};
    return std::nullopt;
}

void FileTree::install(FileTree* tree) {
    gInstalledTree.store(tree, std::memory_order_release);
}

}  // namespace vantrel::platform
