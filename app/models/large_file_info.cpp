/*
 * Derives a found file's display name and size text from its stored fields at each call.
 */
#include "app/models/large_file_info.h"

#include "app/common/byte_format.h"

namespace vantrel {

QString LargeFileInfo::name() const {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = path.lastIndexOf(QLatin1Char('\\'));
    // With no separator both searches give -1, so mid(0) keeps the whole path.
    return path.mid(qMax(slash, backslash) + 1);
}

QString LargeFileInfo::sizeFormatted() const {
    return formatBytes(sizeBytes);
}

}  // namespace vantrel
