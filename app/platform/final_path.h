#pragma once

// Qt-free on purpose: the Windows side is plain Win32, so the cross build can compile it as is.
#include <string>

namespace vantrel::platform {

// Where a path really leads, as the file system resolves it when it opens the path.
struct FinalPath {
    enum class Status {
        Resolved,  // `path` holds the final path
        Missing,   // nothing is there (or the path is not absolute for this system)
        Failed,    // something is there, but where it leads cannot be told
    };
    Status status = Status::Missing;
    std::string path;   // UTF-8; a drive path ("C:\…") or a share ("\\server\share\…") on Windows
    std::string error;  // why, when Failed
};

// The final path of an existing file or folder: every link, junction and mount point followed, short
// names made long, the case as stored. Windows opens the path without asking for any access and asks
// the handle (GetFinalPathNameByHandle), so what is judged is what a later open of the same text
// reaches; a volume without a drive letter cannot be named and is Failed. Elsewhere realpath(), for a
// path that starts with '/'. Never raises.
FinalPath finalPathOf(const std::string& utf8Path);

}  // namespace vantrel::platform
