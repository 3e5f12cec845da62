// The quick measurement at rest, the resets and the save, on a hand-driven clock.
#include "tests/app/controller_calib_tab/calib_engine_fixture.h"

namespace vantrel::testing {
namespace {

using boosttabs::ManetteReglages;

// Runs the quick centre measurement on a hand-driven clock, then the calibrated flags and the two
// resets. A measurement is a coroutine: it pauses 350 ms, samples the sticks on up to 42 timer
// ticks, averages the offsets, saves seven settings and shows a message. Tests therefore start it
// with begin(), feed it with ticks(), changing the state or the linked controller in between, and
// await it last. Awaiting before the sampler has ended would wait for ticks that nobody sends.
class QuickCalibration : public CalibEngineTest {
protected:
    // Starts a measurement and lets its 350 ms pause pass; the sampler then waits for ticks.
    QCoro::Task<> begin() {
        // The task runs up to its pause as soon as it is called, and settle() carries it past that
        // to the sampler. It is returned unawaited so that the test can tick while it is
        // suspended.
        auto run = calibration->_runCenterRestCalibration();
        settle();
        return run;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) restTimer().tick();
    }
};

TEST_F(QuickCalibration, SticksRestingOffCentreBecomeTheOffsetsAndAreSavedAsText) {
    make();
    state = rest(128, 128, 131, 125);
    auto run = begin();
    EXPECT_TRUE(calibration->centerRestBusy());
    EXPECT_EQ(restTimer().period(), std::chrono::milliseconds(16));
    EXPECT_EQ(fake->timeline(), QStringList{"pause 350"});
    // One tick short of the 42 samples: the progress is 41 / 42 and nothing may be saved yet.
    ticks(41);
    EXPECT_NEAR(calibration->centerRestProgress(), 41.0 / 42.0, 1e-12);
    EXPECT_TRUE(settings.isEmpty());
    ticks(1);
    await(std::move(run));

    // (131 - 128) / 128 = 0.0234375, and 125 gives the same value with a minus sign. Both are
    // exact in binary, so plain equality is enough.
    EXPECT_EQ(calibration->reglages().calibCenterRX, 0.0234375);
    EXPECT_EQ(calibration->reglages().calibCenterRY, -0.0234375);
    EXPECT_EQ(calibration->reglages().calibCenterLX, 0.0);
    EXPECT_FALSE(calibration->centerRestBusy());
    EXPECT_EQ(calibration->centerRestProgress(), 1.0);
    EXPECT_FALSE(restTimer().isActive());
    EXPECT_TRUE(calibration->centerCalibrated());
    // A save writes the whole set in this fixed order, not just the changed offsets. Whole numbers
    // keep their ".0" for the doubles, while the polling rate is written without one.
    const QList<std::pair<QString, QString>> written{{"manette_stick_range_l", "1.0"},
                                                     {"manette_stick_range_r", "1.0"},
                                                     {"manette_polling_rate", "60"},
                                                     {"manette_calib_center_rx", "0.0234375"},
                                                     {"manette_calib_center_ry", "-0.0234375"},
                                                     {"manette_calib_center_lx", "0.0"},
                                                     {"manette_calib_center_ly", "0.0"}};
    EXPECT_EQ(settings, written);
    EXPECT_EQ(snacks, QStringList{"Centre rapide enregistré — correction logicielle moins précise"});
    // Software only: nothing reaches the controller and no record is made.
    EXPECT_TRUE(fake->transfers().empty());
    EXPECT_FALSE(history.has_value());
}

TEST_F(QuickCalibration, AControllerUnpluggedAfterTenSamplesGivesTheAverageOfThoseTen) {
    make();
    state = rest(100, 128, 128, 128);
    auto run = begin();
    ticks(5);
    state = rest(110, 128, 128, 128);
    ticks(5);
    state.reset();
    // This tick finds no state and ends the sampling early; the ten samples already taken still
    // count.
    ticks(1);
    await(std::move(run));
    // Five samples of -28 and five of -18 sum to -230, so the average is -23 and the offset -23 /
    // 128 = -0.1796875. Dividing by the planned 42 instead of the 10 taken would fail here.
    EXPECT_EQ(calibration->reglages().calibCenterLX, (5 * (100 - 128) + 5 * (110 - 128)) / 10.0 / 128.0);
    EXPECT_FALSE(restTimer().isActive());
    EXPECT_EQ(snacks, QStringList{"Centre rapide enregistré — correction logicielle moins précise"});
}

// Another controller linked meanwhile (the user picked it) ends the sampling like a lost one: its
// readings never mix with the first one's.
TEST_F(QuickCalibration, AnotherControllerLinkedMidMeasurementEndsItWithTheFirstOnesSamples) {
    make();
    state = rest(100, 128, 128, 128);
    auto run = begin();
    ticks(10);
    info = ControllerInfo{QStringLiteral("\\\\?\\hid#vid_054c&pid_09cc#7&aa&0&0000#{4d1e}"), kSonyVendorId,
                          0x09CC, ControllerType::ds4};
    // A reading far on the other side of the middle: a single one mixed in would move the average
    // away from -28 / 128.
    state = rest(200, 128, 128, 128);
    ticks(1);
    // Kept in a variable so that a failure is reported first and the sampler can then be run to
    // its end; otherwise the await below would hang instead of failing.
    const bool ended = !restTimer().isActive();
    EXPECT_TRUE(ended);
    if (!ended) ticks(42);  // lets a faulty sampler reach its end
    await(std::move(run));
    EXPECT_EQ(calibration->reglages().calibCenterLX, (100 - 128) / 128.0);
}

TEST_F(QuickCalibration, NoStateAtAllChangesNothingAndSaysSo) {
    make();
    state.reset();
    auto run = begin();
    // The first tick already finds no state, so there are zero samples and no average to take. The
    // offsets stay as they were, and the user gets a message instead of a save.
    ticks(1);
    await(std::move(run));
    EXPECT_EQ(calibration->reglages(), ManetteReglages{});
    EXPECT_FALSE(calibration->centerRestBusy());
    EXPECT_TRUE(settings.isEmpty());
    EXPECT_EQ(snacks, QStringList{"Aucune donnée manette reçue pour la calibration du centre"});
}

TEST_F(QuickCalibration, AControllerLostDuringThePauseEndsItWithoutChangeOrMessage) {
    make();
    bool lostInPause = false;
    info = ControllerInfo{kPadPath, kSonyVendorId, 0x0CE6, ControllerType::ds5};
    // The pause is where the controller goes.
    boosttabs::CalibClock clock = handClock();
    // Stands in for the 350 ms pause and removes the controller from inside it, so the check made
    // after the pause is the one under test.
    clock.wait = [this, &lostInPause](std::chrono::milliseconds) {
        info.reset();
        lostInPause = true;
        return noCalibWait();
    };
    // The clock is handed over at construction, so the engine from make() is replaced by one using
    // the changed clock.
    calibration = std::make_unique<boosttabs::ControllerCalibration>(host(), clock);
    // Can be awaited directly, without ticks: the run ends after the pause and never reaches the
    // sampler.
    await(calibration->_runCenterRestCalibration());
    EXPECT_TRUE(lostInPause);
    EXPECT_FALSE(calibration->centerRestBusy());
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(settings.isEmpty());
}

TEST_F(QuickCalibration, ASecondPressWhileBusyStartsNothing) {
    make();
    auto run = begin();
    // Both entry points are tried while the first run is busy. A second run would add another
    // pause to the timeline, and later a second save and message.
    calibration->_quickCenterCalib();
    await(calibration->_runCenterRestCalibration());  // ends at once
    EXPECT_EQ(fake->timeline(), QStringList{"pause 350"});
    ticks(42);
    await(std::move(run));
    EXPECT_EQ(settings.size(), 7);
    EXPECT_EQ(snacks.size(), 1);
}

TEST_F(QuickCalibration, WithoutAControllerNothingStarts) {
    make();
    info.reset();
    await(calibration->_runCenterRestCalibration());
    EXPECT_FALSE(calibration->centerRestBusy());
    // Not even the pause is logged, so the controller is checked before anything else happens.
    EXPECT_TRUE(fake->timeline().isEmpty());
}

TEST_F(QuickCalibration, TheScreenGoingAwayMidMeasurementSavesAndSaysNothing) {
    make();
    auto run = begin();
    ticks(10);
    // Destroys the engine while its coroutine is suspended in the sampler. The task must still
    // finish, or the await would hang, and it must not touch the destroyed engine on its way out.
    calibration.reset();
    await(std::move(run));
    EXPECT_TRUE(settings.isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

// Stored values and the two flags expected from them; no measurement is run for these cases.
struct ThresholdCase {
    const char* name;
    ManetteReglages reglages;
    bool center;
    bool range;
};

class CalibratedThresholds : public CalibEngineTest, public ::testing::WithParamInterface<ThresholdCase> {};

// The centre flag looks at the size of an offset, whatever its sign or axis, and the range flag is
// set by one stick alone. Both limits are exclusive.
TEST_P(CalibratedThresholds, CentreStrictlyAboveAThousandthRangeStrictlyBelow099) {
    make(GetParam().reglages);
    EXPECT_EQ(calibration->centerCalibrated(), GetParam().center);
    EXPECT_EQ(calibration->rangeCalibrated(), GetParam().range);
}

// Sets one axis of each stick and both reaches; the right X and left Y offsets keep their
// defaults.
ManetteReglages with(double lx, double ry, double rangeL, double rangeR) {
    ManetteReglages r;
    r.calibCenterLX = lx;
    r.calibCenterRY = ry;
    r.stickRangeL = rangeL;
    r.stickRangeR = rangeR;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Values, CalibratedThresholds,
    ::testing::Values(ThresholdCase{"StartValues", {}, false, false},
                      ThresholdCase{"OffsetOfExactlyAThousandth", with(0.001, 0, 1, 1), false, false},
                      ThresholdCase{"NegativeOffsetJustAbove", with(0, -0.0011, 1, 1), true, false},
                      ThresholdCase{"ReachOfExactly099", with(0, 0, 0.99, 1.0), false, false},
                      ThresholdCase{"ReachOf0985", with(0, 0, 1.0, 0.985), false, true}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.name); });

TEST_F(QuickCalibration, ResetsClearBothCentreCardsOrBothReachesAndSaveWithoutAController) {
    make(with(0.2, -0.1, 0.6, 0.7));
    info.reset();
    calibration->_cwReset();
    settle();
    EXPECT_FALSE(calibration->centerCalibrated());
    // Resetting the centre leaves the reaches alone, and the save that follows still writes the
    // left one as 0.6.
    EXPECT_TRUE(calibration->rangeCalibrated());
    EXPECT_EQ(settings.size(), 7);
    EXPECT_EQ(settings.at(0), (std::pair<QString, QString>{"manette_stick_range_l", "0.6"}));
    calibration->_rwReset();
    settle();
    EXPECT_FALSE(calibration->rangeCalibrated());
    // Each reset saves all seven settings again, so the second save starts at index 7, where the
    // left reach is now back at 1.0.
    EXPECT_EQ(settings.size(), 14);
    EXPECT_EQ(settings.at(7), (std::pair<QString, QString>{"manette_stick_range_l", "1.0"}));
    EXPECT_EQ(snacks,
              (QStringList{"Calibration du centre réinitialisée", "Calibration de portée réinitialisée"}));
    EXPECT_TRUE(fake->transfers().empty());
}

}  // namespace
}  // namespace vantrel::testing

namespace vantrel::testing {
namespace {

TEST_F(QuickCalibration, TheScreenClosingStopsTheSamplerWithoutSaveOrMessage) {
    make();
    auto run = begin();
    ticks(10);
    // The engine stays alive here, unlike when the screen is destroyed. The ten samples are
    // dropped, whereas an unplugged controller would have had them averaged and saved.
    calibration->cancelTimers();
    await(std::move(run));
    EXPECT_FALSE(restTimer().isActive());
    EXPECT_TRUE(settings.isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(QuickCalibration, TheScreenClosingStopsTheGuidedCountdown) {
    make();
    calibration->_cwStart();
    calibration->_cwBeginCapture();
    // The same call also covers the wizard's own timer, stopped here during the countdown, before
    // any sample.
    calibration->cancelTimers();
    EXPECT_FALSE(wizardTimer().isActive());
}

}  // namespace
}  // namespace vantrel::testing
