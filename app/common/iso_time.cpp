/*
 * Turns microsecond instants into ISO-style text and back through the C library's calendar
 * functions. Writing splits the instant into whole seconds and a remainder, expands the seconds
 * into local or UTC fields and formats both parts. Reading matches one pattern, fills the same
 * kind of fields and converts them to seconds, by the system's zone or by the offset in the text.
 * A failed conversion to fields gives an empty string, and unreadable text gives nullopt.
 */
#include "app/common/iso_time.h"

#include <QRegularExpression>

#include <ctime>
#include <utility>

namespace vantrel {

namespace {

// The two platforms take the arguments in opposite order and report success differently: 0 in one
// case, a non-null pointer in the other. Both fill the caller's buffer, so no static result is
// shared.
bool toLocalTm(std::time_t seconds, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &seconds) == 0;
#else
    return localtime_r(&seconds, &out) != nullptr;
#endif
}

bool toUtcTm(std::time_t seconds, std::tm& out) {
#ifdef _WIN32
    return gmtime_s(&out, &seconds) == 0;
#else
    return gmtime_r(&seconds, &out) != nullptr;
#endif
}

// Whole seconds and the microseconds past them; floor division keeps times before 1970 on the right
// second.
std::pair<std::int64_t, std::int64_t> splitMicros(SystemTime time) {
    const auto sinceEpoch = time.time_since_epoch().count();
    std::int64_t secs = sinceEpoch / 1'000'000;
    std::int64_t micros = sinceEpoch % 1'000'000;
    // Division truncates towards zero: -1 µs gives 0 s and -1 µs, corrected here to -1 s and
    // 999999 µs, which reads as 23:59:59.999999 of the day before the epoch.
    if (micros < 0) {
        micros += 1'000'000;
        --secs;
    }
    return {secs, micros};
}

QString isoText(const std::tm& tm, std::int64_t micros) {
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(micros / 1000));
    // 1500 µs prints "001" then "500", while 1000 µs stops at "001".
    if (micros % 1000 != 0) text += QString::asprintf("%03d", int(micros % 1000));
    return text;
}

std::time_t fromUtcTm(std::tm& tm) {
#ifdef _WIN32
    return _mkgmtime(&tm);
#else
    return timegm(&tm);
#endif
}

}  // namespace

SystemTime nowMicros() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

QString isoLocalText(SystemTime time) {
    const auto [secs, micros] = splitMicros(time);
    std::tm tm{};
    if (!toLocalTm(static_cast<std::time_t>(secs), tm)) return {};
    return isoText(tm, micros);
}

QString isoUtcText(SystemTime time) {
    const auto [secs, micros] = splitMicros(time);
    std::tm tm{};
    if (!toUtcTm(static_cast<std::time_t>(secs), tm)) return {};
    return isoText(tm, micros) + QLatin1Char('Z');
}

std::optional<SystemTime> parseIsoTime(const QString& text, bool* zoned) {
    if (zoned) *zoned = false;
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?)"
                       R"(\s*(Z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;

    // Groups that did not match convert to 0, so a date alone means midnight. The pattern admits
    // digits only, hence no lower bound on the time fields.
    std::tm tm{};
    tm.tm_year = m.captured(1).toInt() - 1900;
    tm.tm_mon = m.captured(2).toInt() - 1;
    tm.tm_mday = m.captured(3).toInt();
    tm.tm_hour = m.captured(4).toInt();
    tm.tm_min = m.captured(5).toInt();
    tm.tm_sec = m.captured(6).toInt();
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;

    QString fraction = m.captured(7);
    std::int64_t micros = 0;
    // Padding on the right keeps the place value: ".5" becomes "500000" µs, not 5. Digits past the
    // sixth are cut, not rounded.
    if (!fraction.isEmpty()) micros = fraction.left(6).leftJustified(6, QLatin1Char('0')).toLongLong();

    const QString zone = m.captured(8);
    if (zoned) *zoned = !zone.isEmpty();
    // Whole-second value of the wall clock, read as if it were UTC; the zone then corrects it.
    std::tm utcTm = tm;
    const std::time_t asUtc = fromUtcTm(utcTm);
    std::int64_t seconds = 0;
    if (zone.isEmpty()) {
        std::tm localTm = tm;
        // -1 lets mktime decide whether summer time applies on that date; the 0 left by the
        // initialiser would claim standard time all year.
        localTm.tm_isdst = -1;
        seconds = std::mktime(&localTm);
    } else if (zone == QLatin1String("Z")) {
        seconds = asUtc;
    } else {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        // Zones ahead of UTC are subtracted: 10:00+02:00 is 36000 - 7200 = 28800 s, or 08:00 UTC.
        // "+02" alone counts as zero minutes.
        seconds = asUtc - sign * (hours * 3600 + minutes * 60);
    }
    return SystemTime(std::chrono::microseconds(seconds * 1'000'000 + micros));
}

}  // namespace vantrel
