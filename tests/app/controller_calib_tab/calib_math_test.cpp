/*
 * Checks the arithmetic behind the calibrations without any widget or controller. Raw stick
 * positions, with 128 as the middle, go into a RangeCapture, which keeps the largest deflection
 * and marks the sectors reached; appliedReach then limits such a maximum to a usable reach.
 * guidedCenter combines six measurements of one axis into a centre offset. The card functions
 * divide a width in pixels among the cards of a row.
 */
#include "app/screens/boost/tabs/controller/controller_calib_math.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantrel::boosttabs {
namespace {

// The first and last values are the rests, with mean 0.025; the four between them are the
// diagonals, with mean 0.08 / 4 = 0.02. The expected 0.0239 is 0.78 * 0.025 + 0.22 * 0.02.
TEST(GuidedCenter, RestWeighsMostAndTheDiagonalsMidpointTheRest) {
    EXPECT_NEAR(guidedCenter({0.02, 0.70, -0.66, -0.68, 0.72, 0.03}), 0.0239, 1e-12);
    EXPECT_EQ(guidedCenter({0, 0, 0, 0, 0, 0}), 0.0);
}

TEST(GuidedCenter, IsLimitedToTheAxis) {
    EXPECT_EQ(guidedCenter({2, 2, 2, 2, 2, 2}), 1.0);
    EXPECT_EQ(guidedCenter({-2, -2, -2, -2, -2, -2}), -1.0);
}

struct SectorCase {
    const char* name;
    int rawX;
    int rawY;
    std::optional<int> sector;  // none: no sector reached
};

class RangeSectorTable : public ::testing::TestWithParam<SectorCase> {};

TEST_P(RangeSectorTable, MarksTheSectorOfTheDirectionBeyondTheThreshold) {
    const SectorCase& c = GetParam();
    RangeCapture capture;
    capture.sample(c.rawX, c.rawY);
    // The whole array is compared, so a sample that marks a neighbouring sector as well fails too.
    SectorFlags expected{};
    if (c.sector) expected[std::size_t(*c.sector)] = true;
    EXPECT_EQ(capture.sectors, expected);
}

// Sector 0 starts at 9 o'clock and they run clockwise, y growing downwards; 57 / 128 = 0.4453 is below
// the threshold, 58 / 128 = 0.4531 above.
INSTANTIATE_TEST_SUITE_P(
    Directions, RangeSectorTable,
    ::testing::Values(SectorCase{"RightIsSector4", 255, 128, 4}, SectorCase{"LeftIsSector0", 0, 128, 0},
                      SectorCase{"UpIsSector2", 128, 0, 2}, SectorCase{"DownIsSector6", 128, 255, 6},
                      SectorCase{"UpThenLeftIsSector1", 60, 20, 1},
                      SectorCase{"RightThenUpIsSector3", 226, 70, 3},
                      SectorCase{"DownThenRightIsSector5", 180, 240, 5},
                      SectorCase{"LeftThenDownIsSector7", 20, 186, 7},
                      SectorCase{"JustBelowTheThresholdMarksNothing", 185, 128, std::nullopt},
                      SectorCase{"JustAboveTheThresholdMarksOne", 186, 128, 4},
                      SectorCase{"AtRestMarksNothing", 128, 128, std::nullopt}),
    [](const ::testing::TestParamInfo<SectorCase>& info) { return std::string(info.param.name); });

TEST(SectorOf, TheEdgesOfAtan2) {
    // atan2 gives π straight left (sector 0 after the modulo) and -π just below it.
    EXPECT_EQ(sectorOf(-1.0, 0.0), 0);
    // The sign of zero matters to atan2: y = -0.0 gives -π and y = 0.0 gives π, yet both must land
    // in sector 0. A tiny positive y stays just short of the full turn, hence 7.
    EXPECT_EQ(sectorOf(-1.0, -0.0), 0);
    EXPECT_EQ(sectorOf(-1.0, 1e-9), 7);
    EXPECT_EQ(sectorOf(-1.0, -1e-9), 0);
    EXPECT_EQ(sectorOf(1.0, 0.0), 4);
    EXPECT_EQ(sectorOf(1.0, -1e-9), 3);
}

// 255 is 127 / 128 = 0.9921875, the most a single axis reaches to the right. The corner would be
// 1.41 times that, so it is cut to 1.0.
TEST(RangeCapture, KeepsTheLargestDeflectionLimitedToOne) {
    RangeCapture capture;
    capture.sample(255, 128);
    EXPECT_EQ(capture.max, 0.9921875);
    capture.sample(180, 128);
    EXPECT_EQ(capture.max, 0.9921875);
    capture.sample(255, 255);  // a square gate's corner
    EXPECT_EQ(capture.max, 1.0);
}

// The maximum grows below the threshold too: 185 and 71 are both 57 away from 128 and mark
// nothing.
TEST(RangeCapture, AStickThatNeverPassesTheThresholdReachesNoSectorWhateverItsMaximum) {
    RangeCapture capture;
    for (int x : {128, 150, 185, 71, 100}) capture.sample(x, 128);
    EXPECT_EQ(reachedSectorCount(capture.sectors), 0);
    EXPECT_NEAR(capture.max, 57.0 / 128.0, 1e-12);
}

// The limits are those readManetteReglages accepts for a range, so an applied reach is not refused
// when it is read back.
TEST(AppliedReach, IsTheMaximumLimitedToAHalfAndFull) {
    EXPECT_EQ(appliedReach(0.40), 0.5);
    EXPECT_EQ(appliedReach(0.87), 0.87);
    EXPECT_EQ(appliedReach(1.0), 1.0);
    EXPECT_EQ(appliedReach(0.0), 0.5);
}

struct WidthCase {
    int width;
    int perRow;
    int cardWidth;
};

class CardRowTable : public ::testing::TestWithParam<WidthCase> {};

TEST_P(CardRowTable, CardsPerRowAndTheirWidth) {
    EXPECT_EQ(calibCardsPerRow(GetParam().width), GetParam().perRow);
    EXPECT_EQ(calibCardWidth(GetParam().width), GetParam().cardWidth);
}

// A gap of 12 separates the cards and the division rounds down: (920 - 2 * 12) / 3 gives 298 and
// (919 - 12) / 2 gives 453.
INSTANTIATE_TEST_SUITE_P(Widths, CardRowTable,
                         ::testing::Values(WidthCase{1200, 3, 392}, WidthCase{920, 3, 298},
                                           WidthCase{919, 2, 453}, WidthCase{600, 2, 294},
                                           WidthCase{599, 1, 599}, WidthCase{320, 1, 320}));

}  // namespace
}  // namespace vantrel::boosttabs
