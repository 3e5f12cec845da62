#include "app/platform/file_tree.h"

#include <atomic>

namespace vantrel::platform {

namespace {
// Walks read it on worker threads while a test may install its own on the UI thread.
std::atomic<FileTree*> gInstalledTree{nullptr};
}  // namespace

FileTree& FileTree::current() {
    if (FileTree* installed = gInstalledTree.load(std::memory_order_acquire)) return *installed;
    return systemFileTree();
}

void FileTree::install(FileTree* tree) {
    gInstalledTree.store(tree, std::memory_order_release);
}

}  // namespace vantrel::platform
