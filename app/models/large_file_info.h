#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrel {

// One file the large-file scan found: its path exactly as the search gave it, and its size in bytes
// (never below the scan's minimum).
struct LargeFileInfo {
    QString path;
    qint64 sizeBytes = 0;

    // The last component of the path, split on both '/' and '\' whatever the platform (the search on
    // Windows gives '\', the walk elsewhere '/'). A path that ends with a separator gives "".
    QString name() const;
    // "1,53 Go": the shared byte-size text.
    QString sizeFormatted() const;

    bool operator==(const LargeFileInfo&) const = default;
};

}  // namespace vantrel
