/*
 * Turns speeds and latencies into the text, colours and dial proportions of the speed-test views,
 * and computes where the gauge's needle stands at a given moment. The free functions keep no
 * state; GaugeMotion does, and it takes the time from its caller, so setValue, shown and moving
 * need readings of the same clock. Ping, jitter and leaderboard latencies go through
 * latencyFigure, so small values are rounded by one rule.
 */
#include "app/screens/boost/tabs/speedtest/speedtest_figures.h"

#include "app/common/number_text.h"
#include "app/widgets/view_parts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel::speedfigures {

namespace {
// Within this of 0.4 a change counts as 0.4: 100.4 − 100.0 is a hair above 0.4 in binary.
constexpr double kEpsilon = 1e-9;

// A latency in milliseconds with `decimals` decimals, more for a value below 1 until it shows two
// significant digits (at most three decimals): a loopback ping of 0.038 ms reads "0,038 ms", not
// "0,0 ms". A value too small even for that reads "< 0,001 ms"; an exact 0 (a missing figure) keeps
// the plain form.
QString latencyFigure(double ms, int decimals) {
    constexpr int kMostDecimals = 3;
    // The negated test also catches NaN, which ms <= 0 would let through to the loop.
    if (!(ms > 0) || ms >= 1) return fixedDecimals(ms, decimals);
    for (int shown = decimals; shown <= kMostDecimals; ++shown) {
        QString text = fixedDecimals(ms, shown);
        const double rounded = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        // Rounding may carry into the units (0.996 → "1,00"): the requested form then holds.
        if (rounded >= 1) return fixedDecimals(ms, decimals);
        // The threshold is 1, 0.1 or 0.01 for one, two or three decimals: the least value showing
        // two significant digits. 0.038 gives "0,0", then "0,04", both too small, then "0,038",
        // which passes. At three decimals one digit is enough: "0,004".
        if (rounded >= std::pow(10.0, 1 - shown) - kEpsilon || shown == kMostDecimals) {
            if (rounded == 0) break;
            return text;
        }
    }
    return QLatin1Char('<') + QString(kUnitSpace) + QStringLiteral("0,001");
}

QString latencyText(double ms, int decimals) {
    return withUnit(latencyFigure(ms, decimals), u"ms");
}
}  // namespace

GaugeMotion::GaugeMotion(double value, Clock::time_point now)
    : _configured(value), _to(value), _start(now), _running(value > 0) {}

void GaugeMotion::setValue(double value, Clock::time_point now) {
    // The reference moves even when the change is ignored: 100, 100.3, 100.6 starts no glide, each
    // step being 0.3.
    const double previous = std::exchange(_configured, value);
    if (std::abs(value - previous) <= kStillBelowChange + kEpsilon) return;
    // Must come before the assignments below, because shown() reads the old glide's fields.
    // Halfway from 0 to 100 the needle is at 87.5 and leaves from there.
    _from = shown(now);
    _to = value;
    _start = now;
    _duration = kLaterGlide;
    _running = true;
}

double GaugeMotion::shown(Clock::time_point now) const {
    // _running is never cleared; after the glide the clamp in easeOutCubic holds the result at
    // _to.
    if (!_running) return _from;
    const double t =
        std::chrono::duration<double, std::milli>(now - _start).count() / double(_duration.count());
    return _from + (_to - _from) * easeOutCubic(t);
}

bool GaugeMotion::moving(Clock::time_point now) const {
    return _running && now - _start < _duration;
}

double easeOutCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1 - t;
    return 1 - u * u * u;
}

double gaugeFraction(double value) {
    return std::clamp(value / kGaugeFullScale, 0.0, 1.0);
}

int gaugeDialHeight(int width) {
    // Widths up to 129 give 78, 300 gives 164, and 332 or more give 180.
    return std::clamp(width / 2 + 14, 78, 180);
}

bool gaugeShowsDash(double value) {
    return value < 0.5;
}

QString gaugeNumberText(double value) {
    if (gaugeShowsDash(value)) return QStringLiteral("—");
    return fixedDecimals(value, value < 100 ? 1 : 0);
}

SpeedText primarySpeedText(double mbps) {
    if (mbps < 1000) return {fixedDecimals(mbps, 0), QStringLiteral(" Mbps")};
    return {fixedDecimals(mbps / 1000, 2), QStringLiteral(" Gbps")};
}

QColor gradeColor(Grade grade) {
    switch (grade) {
        case Grade::Good:
            return palette::kToneSuccess;
        case Grade::Fair:
            return palette::kToneCaution;
        case Grade::Poor:
            break;
    }
    // Poor leaves the switch to end here, so the function returns a colour for a value without a
    // case too.
    return palette::kToneDanger;
}

Grade pingGrade(double ms) {
    return ms < 10 ? Grade::Good : ms < 40 ? Grade::Fair : Grade::Poor;
}

Grade jitterGrade(double ms) {
    return ms < 1 ? Grade::Good : ms < 5 ? Grade::Fair : Grade::Poor;
}

QString pingText(double ms) {
    return latencyText(ms, 1);
}

QString jitterText(double ms) {
    return latencyText(ms, 2);
}

QString leaderboardSpeedText(std::optional<double> mbps) {
    if (!mbps) return QString::fromUtf16(kUnreadCell);
    if (*mbps < 1000) return withUnit(fixedDecimals(*mbps, 0), u"Mb");
    return withUnit(fixedDecimals(*mbps / 1000, 2), u"Gb");
}

QString leaderboardMsText(std::optional<double> ms) {
    if (!ms) return QString::fromUtf16(kUnreadCell);
    // One decimal for jitter too: 2.34 reads "2,3 ms" here but "2,34 ms" through jitterText.
    return latencyText(*ms, 1);
}

QColor leaderboardPingColor(std::optional<double> ms, const QColor& unread) {
    return ms ? gradeColor(pingGrade(*ms)) : unread;
}

QString leaderboardLeftOutText(int leftOut) {
    if (leftOut <= 0) return {};
    // The singular needs its own sentence, as the French noun, adjective, verb and participle all
    // change with the number.
    if (leftOut == 1) return QStringLiteral("1 entrée illisible du classement n'est pas affichée.");
    return QString::number(leftOut) +
           QStringLiteral(" entrées illisibles du classement ne sont pas affichées.");
}

}  // namespace vantrel::speedfigures
