// The scene's frame statistics from time stamps: counts, rates, frame times and stutters.
#include "app/widgets/gpu_scene/frame_pacing.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vantrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Stamps every `step` ms from 0 up to the first at or after `until`, as the scene draws them up to its
// last frame, with `extraGap` ms added once after frame `gapAfter`.
std::vector<double> steady(double step, double until, int gapAfter = -1, double extraGap = 0) {
    std::vector<double> stamps{0.0};
    for (int i = 0; stamps.back() < until; ++i)
        stamps.push_back(stamps.back() + step + (i == gapAfter ? extraGap : 0));
    return stamps;
}

struct PacingCase {
    std::string name;
    std::vector<double> stamps;
    GpuVisualMetrics expected;
    double tolerance;
};

class FramePacingTable : public ::testing::TestWithParam<PacingCase> {};

TEST_P(FramePacingTable, Metrics) {
    const PacingCase& c = GetParam();
    FramePacing pacing;
    for (double stamp : c.stamps) pacing.addFrame(stamp);
    const GpuVisualMetrics m = pacing.metrics();
    EXPECT_EQ(m.frames, c.expected.frames);
    EXPECT_NEAR(m.averageFps, c.expected.averageFps, c.tolerance);
    EXPECT_NEAR(m.maximumFps, c.expected.maximumFps, c.tolerance);
    EXPECT_NEAR(m.minimumFps, c.expected.minimumFps, c.tolerance);
    EXPECT_NEAR(m.averageFrameTimeMs, c.expected.averageFrameTimeMs, c.tolerance);
    EXPECT_NEAR(m.stutterPercent, c.expected.stutterPercent, c.tolerance);
    EXPECT_EQ(m.hasFrames(), c.expected.frames >= 1);
}

// Steady 60 fps for 30 s, but one interval lasts 100 ms.
const std::vector<double> kSpike = steady(16.667, 30000, 900, 100 - 16.667);
const double kSpikeIntervals = static_cast<double>(kSpike.size() - 1);

INSTANTIATE_TEST_SUITE_P(
    Stamps, FramePacingTable,
    ::testing::Values(
        PacingCase{"noFrame", {}, kNoGpuVisualMetrics, 0},
        PacingCase{"oneFrameOnly", {12.5}, kNoGpuVisualMetrics, 0},
        PacingCase{"repeatedStampIsNoInterval", {5, 5}, kNoGpuVisualMetrics, 0},
        PacingCase{"exactly24msIsNoStutter",
                   {100, 124},
                   {1000.0 / 24, 1000.0 / 24, 1000.0 / 24, 1, 24.0, 0.0, {}},
                   1e-9},
        PacingCase{"24point5msIsAStutter",
                   {100, 124.5},
                   {1000 / 24.5, 1000 / 24.5, 1000 / 24.5, 1, 24.5, 100.0, {}},
                   1e-9},
        PacingCase{"twoIntervalsAverageRatesNotTimes", {0, 10, 30}, {75, 100, 50, 2, 15, 0, {}}, 1e-9},
        PacingCase{"steady60For30s", steady(16.667, 30000), {60.0, 60.0, 60.0, 1800, 16.667, 0.0, {}}, 0.01},
        PacingCase{"oneSpikeOf100ms",
                   kSpike,
                   {((kSpikeIntervals - 1) * (1000 / 16.667) + 10) / kSpikeIntervals,
                    1000 / 16.667,
                    10.0,
                    static_cast<std::int64_t>(kSpikeIntervals),
                    ((kSpikeIntervals - 1) * 16.667 + 100) / kSpikeIntervals,
                    100.0 / kSpikeIntervals,
                    {}},
                   1e-6},
        // A stamp that is not a number is dropped whole: 0 -> 16 -> 32, two intervals of 16 ms.
        PacingCase{"notANumberDropped", {0, 16, kNaN, 32}, {62.5, 62.5, 62.5, 2, 16, 0, {}}, 1e-9},
        PacingCase{"infinityDropped", {0, 16, kInf, 32}, {62.5, 62.5, 62.5, 2, 16, 0, {}}, 1e-9},
        PacingCase{"minusInfinityDropped", {-kInf, 0, 16}, {62.5, 62.5, 62.5, 1, 16, 0, {}}, 1e-9},
        PacingCase{"onlyNonFiniteStamps", {kNaN, kInf, -kInf, kNaN}, kNoGpuVisualMetrics, 0},
        // A stamp earlier than the last measures nothing but restarts from there.
        PacingCase{"stampGoingBack", {0, 16, 10, 26}, {62.5, 62.5, 62.5, 2, 16, 0, {}}, 1e-9}),
    [](const auto& info) { return info.param.name; });

TEST(FramePacing, LiveMeanFollowsEveryInterval) {
    FramePacing pacing;
    pacing.addFrame(0);
    EXPECT_EQ(pacing.meanFps(), 0.0);
    pacing.addFrame(20);
    EXPECT_DOUBLE_EQ(pacing.meanFps(), 50.0);
    pacing.addFrame(30);
    EXPECT_DOUBLE_EQ(pacing.meanFps(), 75.0);
    EXPECT_EQ(pacing.frames(), 2);
}

}  // namespace
}  // namespace vantrel
