// What the speed-test and leaderboard tabs print, and how the gauge's needle moves on a fake clock.
#include "app/screens/boost/tabs/speedtest/speedtest_figures.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace speedtest_figures_test {

using namespace vantrel::speedfigures;
using namespace std::chrono_literals;
using Clock = GaugeMotion::Clock;

struct TextCase {
    const char* name;
    double value;
    QString text;
};

class GaugeNumber : public ::testing::TestWithParam<TextCase> {};

TEST_P(GaugeNumber, OneDecimalBelowAHundredNoneFromIt) {
    EXPECT_EQ(gaugeNumberText(GetParam().value), GetParam().text);
    // The expected text also decides the expected flag, so one row checks that both functions
    // agree: 0.4 needs the dash and true, 0.5 needs "0,5" and false.
    EXPECT_EQ(gaugeShowsDash(GetParam().value), GetParam().text == QStringLiteral("—"));
}

// The number of decimals depends on the value before rounding: 99.96 is below 100, so it keeps its
// decimal and prints 100,0, while 100.4 prints 100. The row for 100.5 expects 101, which rounding
// halves to the even number would turn into 100.
INSTANTIATE_TEST_SUITE_P(Values, GaugeNumber,
                         ::testing::Values(TextCase{"Zero", 0, QStringLiteral("—")},
                                           TextCase{"BelowHalf", 0.4, QStringLiteral("—")},
                                           TextCase{"Half", 0.5, QStringLiteral("0,5")},
                                           TextCase{"RoundsDown", 99.94, QStringLiteral("99,9")},
                                           TextCase{"RoundsUpToAHundred", 99.96, QStringLiteral("100,0")},
                                           TextCase{"AHundredAndABit", 100.4, QStringLiteral("100")},
                                           TextCase{"HalfAwayFromZero", 100.5, QStringLiteral("101")},
                                           TextCase{"BeyondTheScale", 3000, QStringLiteral("3000")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GaugeDial, HeightFollowsTheWidthWithinLimitsAndTheFractionIsCapped) {
    // The height does not grow in proportion: from 200 to 400 the width doubles, but the height
    // goes from 114 to 180.
    EXPECT_EQ(gaugeDialHeight(120), 78);
    EXPECT_EQ(gaugeDialHeight(200), 114);
    EXPECT_EQ(gaugeDialHeight(400), 180);
    // A half at 1250 fits a linear scale that ends at 2500. Values past either end are clamped, so
    // 3000 gives 1 and -5 gives 0, and the needle cannot leave the dial.
    EXPECT_DOUBLE_EQ(gaugeFraction(1250), 0.5);
    EXPECT_DOUBLE_EQ(gaugeFraction(3000), 1.0);
    EXPECT_DOUBLE_EQ(gaugeFraction(-5), 0.0);
}

TEST(GaugeMotionTest, AGaugeMadeAtZeroStaysStill) {
    // Time is always passed in, so these tests never sleep, and a default time point serves as the
    // start.
    const Clock::time_point t0{};
    const GaugeMotion motion(0, t0);
    EXPECT_FALSE(motion.moving(t0));
    EXPECT_EQ(motion.shown(t0 + 500ms), 0);
}

TEST(GaugeMotionTest, TheFirstValueGlidesFromZeroInThirteenHundredMsEasingOut) {
    const Clock::time_point t0{};
    // The curve fits a cubic ease-out: at 650 of 1300 ms the share covered is 1 - 0.5^3 = 0.875,
    // and 0.875 * 800 = 700.
    const GaugeMotion motion(800, t0);
    EXPECT_EQ(motion.duration(), 1300ms);
    EXPECT_DOUBLE_EQ(motion.shown(t0), 0);
    // Half the time covers seven eighths of the way.
    EXPECT_DOUBLE_EQ(motion.shown(t0 + 650ms), 700);
    // The end is exact: the motion still runs at 1299 ms and has stopped at 1300 ms, when the
    // target is reached. Asking later keeps giving the target, with no overshoot.
    EXPECT_TRUE(motion.moving(t0 + 1299ms));
    EXPECT_DOUBLE_EQ(motion.shown(t0 + 1300ms), 800);
    EXPECT_FALSE(motion.moving(t0 + 1300ms));
    EXPECT_DOUBLE_EQ(motion.shown(t0 + 5s), 800);
}

TEST(GaugeMotionTest, ChangesOfPointFourOrLessAgainstThePreviousValueDoNotMove) {
    const Clock::time_point t0{};
    GaugeMotion motion(500.0, t0);
    motion.setValue(500.3, t0 + 2s);
    // The limit is measured from the last value given, not from where the needle stands: 500.6 is
    // 0.6 away from the needle at 500.0 but 0.3 away from 500.3, so it is ignored. A drift in
    // small steps can therefore leave the needle behind.
    motion.setValue(500.6, t0 + 3s);
    EXPECT_DOUBLE_EQ(motion.shown(t0 + 4s), 500.0);
    // An ignored change starts no glide, so the duration is still that of the first one.
    EXPECT_EQ(motion.duration(), 1300ms);

    GaugeMotion edge(100.0, t0);
    // A bare "difference > 0.4" would start a glide here, so the comparison has to allow for the
    // binary error.
    edge.setValue(100.4, t0 + 2s);  // a hair above 0.4 in binary
    EXPECT_DOUBLE_EQ(edge.shown(t0 + 3s), 100.0);
}

TEST(GaugeMotionTest, ANewValueGlidesFromWhereTheNeedleIsInFourHundredEightyMs) {
    const Clock::time_point t0{};
    GaugeMotion motion(500, t0);
    const Clock::time_point change = t0 + 300ms;
    // After 300 of 1300 ms the needle is near 272, that is 500 * (1 - (10/13)^3). The two asserts
    // make sure it is really under way, or the test would not cover an interrupted glide.
    const double there = motion.shown(change);
    ASSERT_GT(there, 0);
    ASSERT_LT(there, 500);
    motion.setValue(900, change);
    EXPECT_EQ(motion.duration(), 480ms);
    // At the moment of the change the needle must not jump; the new glide starts from the position
    // shown.
    EXPECT_DOUBLE_EQ(motion.shown(change), there);
    EXPECT_DOUBLE_EQ(motion.shown(change + 240ms), there + (900 - there) * 0.875);
    EXPECT_DOUBLE_EQ(motion.shown(change + 480ms), 900);

    // The long 1300 ms glide belongs to the value given at construction. A gauge made at zero
    // takes 480 ms even for its first real value.
    GaugeMotion fromRest(0, t0);
    fromRest.setValue(800, t0 + 1s);
    EXPECT_EQ(fromRest.duration(), 480ms);
    EXPECT_DOUBLE_EQ(fromRest.shown(t0 + 1s + 480ms), 800);
}

struct SpeedCase {
    const char* name;
    double mbps;
    // Number and unit are held apart, and the unit brings its own leading space.
    SpeedText primary;
    QString cell;
};

class SpeedTexts : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedTexts, MegabitsBelowAThousandGigabitsFromIt) {
    EXPECT_EQ(primarySpeedText(GetParam().mbps), GetParam().primary);
    EXPECT_EQ(leaderboardSpeedText(GetParam().mbps), GetParam().cell);
}

// The unit is chosen before rounding: 999.6 is below 1000, so it stays in megabits and prints
// 1000, while exactly 1000 becomes 1,00 in gigabits. Megabits have no decimals, gigabits have two.
INSTANTIATE_TEST_SUITE_P(
    Speeds, SpeedTexts,
    ::testing::Values(
        SpeedCase{"Zero", 0, {QStringLiteral("0"), QStringLiteral(" Mbps")}, nb("0_Mb")},
        SpeedCase{"Rounded", 940.4, {QStringLiteral("940"), QStringLiteral(" Mbps")}, nb("940_Mb")},
        SpeedCase{"BelowTheThresholdRoundsToAThousand",
                  999.6,
                  {QStringLiteral("1000"), QStringLiteral(" Mbps")},
                  nb("1000_Mb")},
        SpeedCase{"AThousand", 1000, {QStringLiteral("1,00"), QStringLiteral(" Gbps")}, nb("1,00_Gb")},
        SpeedCase{"Gigabits", 1250, {QStringLiteral("1,25"), QStringLiteral(" Gbps")}, nb("1,25_Gb")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LatencyGrades, PingAndJitterColoursChangeAtTheirThresholds) {
    EXPECT_EQ(pingGrade(9.9), Grade::Good);
    EXPECT_EQ(pingGrade(10.0), Grade::Fair);
    EXPECT_EQ(pingGrade(39.9), Grade::Fair);
    EXPECT_EQ(pingGrade(40.0), Grade::Poor);
    EXPECT_EQ(jitterGrade(0.99), Grade::Good);
    EXPECT_EQ(jitterGrade(1.0), Grade::Fair);
    EXPECT_EQ(jitterGrade(5.0), Grade::Poor);
}

struct LatencyCase {
    const char* name;
    double ms;
    const char* ping;  // also the leaderboard's cell
    // Ping and jitter part at zero and from one millisecond up, where ping has one decimal and
    // jitter two; between them they read the same.
    const char* jitter;
};

class LatencyTexts : public ::testing::TestWithParam<LatencyCase> {};

// A loopback or LAN round trip is far below a millisecond: it must not read as "0,0 ms".
TEST_P(LatencyTexts, SmallLatenciesKeepTwoSignificantDigits) {
    EXPECT_EQ(pingText(GetParam().ms), nb(GetParam().ping));
    EXPECT_EQ(leaderboardMsText(GetParam().ms), nb(GetParam().ping));
    EXPECT_EQ(jitterText(GetParam().ms), nb(GetParam().jitter));
}

INSTANTIATE_TEST_SUITE_P(Latencies, LatencyTexts,
                         ::testing::Values(LatencyCase{"Missing", 0, "0,0_ms", "0,00_ms"},
                                           LatencyCase{"Loopback", 0.038, "0,038_ms", "0,038_ms"},
                                           LatencyCase{"LoopbackRounded", 0.0384, "0,038_ms", "0,038_ms"},
                                           LatencyCase{"BelowATenth", 0.0996, "0,10_ms", "0,10_ms"},
                                           LatencyCase{"AFewHundredths", 0.014, "0,014_ms", "0,014_ms"},
                                           LatencyCase{"OneSignificantDigitAtMost", 0.0042, "0,004_ms",
                                                       "0,004_ms"},
                                           LatencyCase{"TooSmallToShow", 0.0004, "<_0,001_ms", "<_0,001_ms"},
                                           LatencyCase{"Half", 0.5, "0,50_ms", "0,50_ms"},
                                           LatencyCase{"RoundsUpToOne", 0.996, "1,0_ms", "1,00_ms"},
                                           LatencyCase{"JustBelowOne", 0.999, "1,0_ms", "1,00_ms"},
                                           LatencyCase{"Milliseconds", 9.94, "9,9_ms", "9,94_ms"},
                                           LatencyCase{"Tens", 40, "40,0_ms", "40,00_ms"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A figure the leaderboard did not read is a dash and has no grade: never "0 Mb" nor a green "0,0 ms".
TEST(LeaderboardCells, AFigureNotReadIsADashWithoutGrade) {
    EXPECT_EQ(leaderboardSpeedText(std::nullopt), QStringLiteral("--"));
    EXPECT_EQ(leaderboardMsText(std::nullopt), QStringLiteral("--"));
    const QColor dim(0x80, 0x80, 0x80);
    EXPECT_EQ(leaderboardPingColor(std::nullopt, dim), dim);
    // Zero is a reading and gets a grade; the caller's dim colour stands for a missing figure
    // alone.
    EXPECT_EQ(leaderboardPingColor(0.0, dim), gradeColor(Grade::Good));
    EXPECT_EQ(leaderboardPingColor(45.0, dim), gradeColor(Grade::Poor));
    // With nothing left out the text is empty. One and several need separate sentences, because
    // the French verb and adjective change with the noun.
    EXPECT_EQ(leaderboardLeftOutText(0), QString());
    EXPECT_EQ(leaderboardLeftOutText(1),
              QStringLiteral("1 entrée illisible du classement n'est pas affichée."));
    EXPECT_EQ(leaderboardLeftOutText(3),
              QStringLiteral("3 entrées illisibles du classement ne sont pas affichées."));
}

}  // namespace speedtest_figures_test
}  // namespace vantrel::testing
