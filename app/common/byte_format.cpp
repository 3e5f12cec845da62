#include "app/common/byte_format.h"

namespace vantrel {

QString frenchDecimal(double value, int decimals) {
    // QString::number always writes the C locale's point; the one separator it can hold is swapped.
    QString text = QString::number(value, 'f', decimals);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString formatBytes(qint64 bytes) {
    constexpr qint64 kKibi = 1024;
    constexpr qint64 kMebi = kKibi * 1024;
    constexpr qint64 kGibi = kMebi * 1024;
    if (bytes < kKibi) return QString::number(bytes) + QStringLiteral(" o");
    if (bytes < kMebi) return frenchDecimal(double(bytes) / kKibi, 1) + QStringLiteral(" Ko");
    if (bytes < kGibi) return frenchDecimal(double(bytes) / kMebi, 1) + QStringLiteral(" Mo");
    return frenchDecimal(double(bytes) / kGibi, 2) + QStringLiteral(" Go");
}

}  // namespace vantrel
