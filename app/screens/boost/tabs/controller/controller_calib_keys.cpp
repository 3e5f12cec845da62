/*
 * Turns the stick correction into text values and back. Writing goes through shortestDoubleText,
 * whose output reads back as the same double; reading checks each text on its own, so one bad
 * value costs only its own field. Nothing here touches storage: the caller passes in the lookup
 * and receives the pairs.
 */
#include "app/screens/boost/tabs/controller/controller_calib_keys.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vantrel::boosttabs {

namespace {

// Without a precision argument, to_chars gives the fewest digits that read back exactly, and it
// ignores the locale. 64 bytes are ample because fixed form is only asked for sizes from 1e-6 up
// to 1e21.
QString charsText(double value, std::chars_format format) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// "1e-07" → "1e-7", "1.5e+21" → "1.5e+21": the exponent without its leading zeros.
QString compactExponent(const QString& scientific) {
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    if (e < 0) return scientific;
    QString mantissa = scientific.left(e);
    QString exponent = scientific.mid(e + 1);
    QString sign;
    if (exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+'))) {
        // The sign has to come off first, or the zeros behind it would not be at the front. The
        // loop leaves the last digit, so an exponent is never emptied.
        sign = exponent.left(1);
        exponent = exponent.mid(1);
    }
    while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0'))) exponent.remove(0, 1);
    return mantissa + QLatin1Char('e') + sign + exponent;
}

std::optional<double> finiteNumber(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

void readInto(double& field, const std::optional<QString>& text, double low, double high) {
    const std::optional<double> value = finiteNumber(text);
    // Both bounds are allowed. A value outside them is dropped, not clamped: a stored reach of 1.2
    // leaves the field at 1.0, not at the nearest bound.
    if (value && *value >= low && *value <= high) field = *value;
}

}  // namespace

QString shortestDoubleText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double size = std::fabs(value);
    // Zero is kept out of the exponent form, so it becomes "0.0", and negative zero "-0.0".
    if (size != 0.0 && (size < 1e-6 || size >= 1e21))
        return compactExponent(charsText(value, std::chars_format::scientific));
    QString text = charsText(value, std::chars_format::fixed);
    // Fixed form writes a whole value without a point: 1.0 arrives as "1" and leaves as "1.0".
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

QList<std::pair<QString, QString>> manetteReglagesTexts(const ManetteReglages& r) {
    return {{kStickRangeLKey, shortestDoubleText(r.stickRangeL)},
            {kStickRangeRKey, shortestDoubleText(r.stickRangeR)},
            {kPollingRateKey, QString::number(r.pollingRate)},
            {kCalibCenterRXKey, shortestDoubleText(r.calibCenterRX)},
            {kCalibCenterRYKey, shortestDoubleText(r.calibCenterRY)},
            {kCalibCenterLXKey, shortestDoubleText(r.calibCenterLX)},
            {kCalibCenterLYKey, shortestDoubleText(r.calibCenterLY)}};
}

ManetteReglages readManetteReglages(const std::function<std::optional<QString>(const QString& key)>& read) {
    ManetteReglages r;
    readInto(r.stickRangeL, read(kStickRangeLKey), 0.5, 1.0);
    readInto(r.stickRangeR, read(kStickRangeRKey), 0.5, 1.0);
    readInto(r.calibCenterRX, read(kCalibCenterRXKey), -1.0, 1.0);
    readInto(r.calibCenterRY, read(kCalibCenterRYKey), -1.0, 1.0);
    readInto(r.calibCenterLX, read(kCalibCenterLXKey), -1.0, 1.0);
    readInto(r.calibCenterLY, read(kCalibCenterLYKey), -1.0, 1.0);
    if (const std::optional<QString> rate = read(kPollingRateKey)) {
        bool ok = false;
        const int value = rate->trimmed().toInt(&ok);
        // toInt takes whole numbers only, so "125.0" fails and the rate stays 60.
        if (ok && value > 0) r.pollingRate = value;
    }
    return r;
}

}  // namespace vantrel::boosttabs
