#include "app/common/byte_format.h"

namespace vantrel {

QString formatBytes(qint64 bytes) {
    constexpr qint64 kKibi = 1024;
    constexpr qint64 kMebi = kKibi * 1024;
    constexpr qint64 kGibi = kMebi * 1024;
    // QString::number always uses the C locale, so the separator is a point whatever the user's locale.
    if (bytes < kKibi) return QString::number(bytes) + QStringLiteral(" o");
    if (bytes < kMebi) return QString::number(double(bytes) / kKibi, 'f', 1) + QStringLiteral(" Ko");
    if (bytes < kGibi) return QString::number(double(bytes) / kMebi, 'f', 1) + QStringLiteral(" Mo");
    return QString::number(double(bytes) / kGibi, 'f', 2) + QStringLiteral(" Go");
}

}  // namespace vantrel
