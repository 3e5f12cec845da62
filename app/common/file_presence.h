#pragma once

#include <QFileInfo>

namespace vantrel {

// Whether a file (not a folder) exists at the path. A Windows shortcut (.lnk) is a file of its own:
// Qt would judge it by its target otherwise, which may be a folder, a Store app or gone.
inline bool fileExistsAt(const QFileInfo& info) {
    return info.isShortcut() || info.isFile();
}

// A link of the file system (symbolic link, junction); a shortcut file is not one.
inline bool isFileSystemLink(const QFileInfo& info) {
    return info.isSymbolicLink() || info.isJunction();
}

}  // namespace vantrel
