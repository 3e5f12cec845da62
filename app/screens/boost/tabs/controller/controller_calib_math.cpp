/*
 * Arithmetic behind the calibrations and their card layout, free of state except for the running
 * sums and the range capture. Raw axis bytes are first normalised around 128, and the centre,
 * reach and sector results all build on that scale.
 */
#include "app/screens/boost/tabs/controller/controller_calib_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::boosttabs {

double normalisedAxis(int raw) {
    // Raw 0 gives -1.0, 128 gives 0.0 and 255 gives 0.9921875, so the positive side stops just
    // short of 1.
    return (raw - 128) / 128.0;
}

void StickSums::add(const ControllerState& state) {
    rx += normalisedAxis(state.rx);
    ry += normalisedAxis(state.ry);
    lx += normalisedAxis(state.lx);
    ly += normalisedAxis(state.ly);
}

double guidedCenter(const std::array<double, 6>& p) {
    const auto [low, high] = std::minmax({p[1], p[2], p[3], p[4]});
    const double rest = (p[0] + p[5]) / 2.0;
    // Only the extremes of the middle four readings count. With rest 0.03, low -0.10 and high
    // 0.20, the midpoint is 0.05 and the result 0.0234 + 0.011 = 0.0344.
    const double diagonals = (low + high) / 2.0;
    return std::clamp(0.78 * rest + 0.22 * diagonals, -1.0, 1.0);
}

double stickOffset(double x, double y) {
    return std::sqrt(x * x + y * y);
}

int reachedSectorCount(const SectorFlags& sectors) {
    return int(std::count(sectors.begin(), sectors.end(), true));
}

int sectorOf(double x, double y) {
    const double turn = (std::atan2(y, x) + std::numbers::pi) / (2.0 * std::numbers::pi);
    // An angle of exactly pi makes turn 1.0 and the product 8, which the remainder wraps to sector
    // 0. Pointing along positive x gives 0.5, sector 4.
    return int(std::floor(turn * 8.0)) % 8;
}

void RangeCapture::sample(int rawX, int rawY) {
    const double x = normalisedAxis(rawX);
    const double y = normalisedAxis(rawY);
    // A stick pushed into a corner can measure up to about 1.41, so the distance is capped at full
    // reach.
    const double m = std::clamp(stickOffset(x, y), 0.0, 1.0);
    if (m > max) max = m;
    if (m > kSectorDeflection) sectors[std::size_t(sectorOf(x, y))] = true;
}

double appliedReach(double measuredMax) {
    // These are the same bounds readManetteReglages accepts for a reach.
    return std::clamp(measuredMax, 0.5, 1.0);
}

int calibCardsPerRow(int width) {
    if (width >= 920) return 3;
    if (width >= 600) return 2;
    return 1;
}

int calibCardWidth(int width) {
    const int perRow = calibCardsPerRow(width);
    // One gap fewer than cards is taken off; integer division drops leftover pixels, so a row
    // never exceeds the width.
    return (width - (perRow - 1) * kCalibCardGap) / perRow;
}

}  // namespace vantrel::boosttabs
