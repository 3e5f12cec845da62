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
}  // namespace

GaugeMotion::GaugeMotion(double value, Clock::time_point now)
    : _configured(value), _to(value), _start(now), _running(value > 0) {}

void GaugeMotion::setValue(double value, Clock::time_point now) {
    const double previous = std::exchange(_configured, value);
    if (std::abs(value - previous) <= kStillBelowChange + kEpsilon) return;
    _from = shown(now);
    _to = value;
    _start = now;
    _duration = kLaterGlide;
    _running = true;
}

double GaugeMotion::shown(Clock::time_point now) const {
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
            return boostview::palette::kGreen;
        case Grade::Fair:
            return boostview::palette::kAmber;
        case Grade::Poor:
            break;
    }
    return boostview::palette::kRed;
}

Grade pingGrade(double ms) {
    return ms < 10 ? Grade::Good : ms < 40 ? Grade::Fair : Grade::Poor;
}

Grade jitterGrade(double ms) {
    return ms < 1 ? Grade::Good : ms < 5 ? Grade::Fair : Grade::Poor;
}

QString pingText(double ms) {
    return fixedDecimals(ms, 1) + QStringLiteral(" ms");
}

QString jitterText(double ms) {
    return fixedDecimals(ms, 2) + QStringLiteral(" ms");
}

double entryNumber(const Json& entry, const char* key) {
    return jsonNumber(entry, key).value_or(0);
}

QString entryName(const Json& entry) {
    return jsonString(entry, "username").value_or(QStringLiteral("???"));
}

QString leaderboardSpeedText(double mbps) {
    if (mbps < 1000) return fixedDecimals(mbps, 0) + QStringLiteral(" Mb");
    return fixedDecimals(mbps / 1000, 2) + QStringLiteral(" Gb");
}

QString leaderboardMsText(double ms) {
    return fixedDecimals(ms, 1) + QStringLiteral(" ms");
}

}  // namespace vantrel::speedfigures
