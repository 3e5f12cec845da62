#include "app/common/byte_format.h"

#include "app/common/number_text.h"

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
    if (bytes < kKibi) return withUnit(QString::number(bytes), u"o");
    if (bytes < kMebi) return withUnit(frenchDecimal(double(bytes) / kKibi, 1), u"Ko");
    if (bytes < kGibi) return withUnit(frenchDecimal(double(bytes) / kMebi, 1), u"Mo");
    return withUnit(frenchDecimal(double(bytes) / kGibi, 2), u"Go");
}

}  // namespace vantrel
