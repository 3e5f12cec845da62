/*
 * Reads a timer record from JSON, compares the current period with its two bounds and writes
 * periods as text. Reading does not fail: a bound that cannot be read becomes 0, which makes the
 * record unavailable, and both comparisons then answer false.
 */
#include "app/models/timer_resolution_info.h"

#include "app/common/number_text.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vantrel {

namespace {

// Converting a double outside int's range is undefined behaviour, so the bounds are tested before
// the cast: 3000000000 gives 2147483647.
int clampToInt(double value) {
    if (!(value == value)) return 0;  // NaN
    const double truncated = std::trunc(value);
    if (truncated >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (truncated <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(truncated);
}

// The text "5000" gives 5000, but the text "5000.7" gives 0, while the number 5000.7 gives 5000. A
// boolean or null goes through its dumped text, which does not parse, and gives 0.
int lenientInt(const Json& map, const char* key) {
    if (!map.is_object() || !map.contains(key)) return 0;
    const Json& value = map.at(key);
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        return clampToInt(static_cast<double>(v));
    }
    if (value.is_number()) return clampToInt(value.get<double>());
    const QString text = value.is_string() ? toQ(value.get<std::string>()) : toQ(value.dump());
    bool ok = false;
    const int parsed = text.trimmed().toInt(&ok);
    return ok ? parsed : 0;
}

}  // namespace

bool TimerResolutionInfo::isBoosted() const {
    // Allows one 100 ns unit of difference: with a finest bound of 5000, 4999 to 5001 match.
    // Without the availability test, an all-zero record would match too.
    return isAvailable() && std::abs(current - finest()) < 2;
}

bool TimerResolutionInfo::isDefaultLike() const {
    return isAvailable() && std::abs(current - coarsest()) < 2;
}

QString TimerResolutionInfo::formatMs(double ms) {
    // Written as a negation so that NaN also gives "--".
    if (!(ms > 0)) return QStringLiteral("--");
    // Halves away from zero: 15.625 reads 15,63, as the screens have always shown it.
    return withUnit(fixedDecimals(ms, ms < 1 ? 3 : 2), u"ms");
}

TimerResolutionInfo TimerResolutionInfo::fromJson(const Json& map) {
    TimerResolutionInfo info;
    info.minimum = lenientInt(map, "minimum100ns");
    info.maximum = lenientInt(map, "maximum100ns");
    info.current = lenientInt(map, "current100ns");
    // An absent flag, another type or another text leaves the value at none, so unknown stays
    // distinct from false.
    if (map.is_object() && map.contains("globalTimerActive")) {
        const Json& flag = map.at("globalTimerActive");
        if (flag.is_boolean()) {
            info.globalTimerActive = flag.get<bool>();
        } else if (flag.is_string()) {
            const QString text = toQ(flag.get<std::string>());
            if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) info.globalTimerActive = true;
            if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                info.globalTimerActive = false;
        }
    }
    return info;
}

}  // namespace vantrel
