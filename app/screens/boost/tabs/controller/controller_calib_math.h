#pragma once

#include "app/models/controller.h"

#include <array>
#include <optional>

// The arithmetic of the stick calibrations, apart from any view or timer.
namespace vantrel::boosttabs {

// A raw stick axis (0-255) in normalised units: (v - 128) / 128, so -1 at 0, 0 at 128, 0.9921875 at 255.
double normalisedAxis(int raw);

// The four normalised stick axes of one state, summed over a measurement.
struct StickSums {
    double rx = 0.0;
    double ry = 0.0;
    double lx = 0.0;
    double ly = 0.0;

    void add(const ControllerState& state);
};

// The guided wizard's centre of one axis from its six capture averages (rest, up-right, up-left,
// down-left, down-right, return to rest): the rest captures weigh 78 %, the midpoint between the
// extreme diagonal readings 22 %; limited to -1..1.
double guidedCenter(const std::array<double, 6>& captures);

// Size of a stick's offset or drift (x, y): its length.
double stickOffset(double x, double y);
// The centre cards count a correction when one offset is larger than this (strictly).
inline constexpr double kCenterCalibratedAbove = 0.001;
// The range card counts a correction when one reach is below this (strictly).
inline constexpr double kRangeCalibratedBelow = 0.99;
// A stick within this drift (strictly below) is "well centred".
inline constexpr double kDriftTolerance = 0.05;

// The range wizard's sectors: eight, sector 0 starting at 9 o'clock, numbered clockwise (y grows
// downwards). A deflection marks one only beyond this.
inline constexpr double kSectorDeflection = 0.45;
using SectorFlags = std::array<bool, 8>;
int reachedSectorCount(const SectorFlags& sectors);

// One stick's range capture: its largest deflection so far and the sectors it reached.
struct RangeCapture {
    double max = 0.0;
    SectorFlags sectors{};

    // Takes one reading of the stick's raw axes: a deflection (limited to 0..1) above the maximum
    // replaces it; one beyond kSectorDeflection marks the sector of its direction.
    void sample(int rawX, int rawY);
};
// The sector of a direction (normalised x, y), whatever its length: floor((atan2(y, x) + π) / 2π × 8)
// modulo 8.
int sectorOf(double x, double y);
// The reach the range wizard applies for a measured maximum: limited to 0.5..1.0.
double appliedReach(double measuredMax);

// Cards of the calibration settings per row for the width they have: 3 from 920, 2 from 600, else 1.
int calibCardsPerRow(int width);
// The width of each card in such a row, 12 between them.
int calibCardWidth(int width);
inline constexpr int kCalibCardGap = 12;
inline constexpr int kCalibCardHeight = 232;

}  // namespace vantrel::boosttabs
