#include "app/common/number_text.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

QString fixedDecimals(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 6);
    const double scale = std::pow(10.0, decimals);
    // The scaled value is rounded first, so the text shows the rounding the users are told about and
    // not the binary neighbour that printing alone would round from.
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0.0) rounded = 0.0;  // no "-0.0"
    QString text = QString::number(rounded, 'f', decimals);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString withUnit(const QString& figure, QStringView unit) {
    QString text;
    text.reserve(figure.size() + 1 + unit.size());
    text.append(figure).append(kUnitSpace).append(unit);
    return text;
}

}  // namespace vantrel
