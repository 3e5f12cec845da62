// The range wizard's capture, apply, cancel and close, and the firmware range steps around them.
#include "tests/app/controller_calib_tab/calib_engine_fixture.h"

#include <QFile>
#include <QSignalSpy>

namespace vantrel::testing {
namespace {

// Fixture that adds a simulated stick rotation to the calibration engine tests. The stick that is
// not turned stays at its 128/128 centre in the samples, so a test can fill one stick's capture
// without feeding the other.
class RangeWizard : public CalibEngineTest {
protected:
    // A full turn of one stick at the given raw reach from the centre (8 directions).
    void turn(bool right, int reach) {
        // The angles start half a sector after -π and advance by π/4: -157.5°, -112.5° and so on.
        // Landing mid-sector keeps the rounding to whole raw values from pushing a sample into a
        // neighbouring sector. With reach 120 the first point is x = 128 - 111 = 17, y = 128 - 46
        // = 82.
        for (int k = 0; k < 8; ++k) {
            const double angle = -3.14159265358979 + (k + 0.5) * 3.14159265358979 / 4;
            const int x = 128 + int(std::lround(reach * std::cos(angle)));
            const int y = 128 + int(std::lround(reach * std::sin(angle)));
            calibration->sampleRange(right ? rest(128, 128, x, y) : rest(x, y, 128, 128));
        }
    }
};

// Step 1 must take the right stick and turn away a sample that moves only the left one. The return
// value of sampleRange tells whether the sample changed the capture.
TEST_F(RangeWizard, StepOneSamplesTheRightStickOnly) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    EXPECT_EQ(calibration->rwStep(), 1);
    EXPECT_TRUE(calibration->sampleRange(rest(128, 128, 255, 128)));
    // The raw offset is divided by 128, not 127: (255 - 128) / 128 = 0.9921875. Full deflection to
    // the right therefore stays just under 1.
    EXPECT_EQ(calibration->rwMaxR(), 0.9921875);
    // A push straight to the right has angle 0, which is four steps of π/4 from -π, hence index 4.
    EXPECT_TRUE(calibration->rwSectorsR()[4]);
    EXPECT_FALSE(calibration->sampleRange(rest(255, 128, 128, 128)));
    EXPECT_EQ(calibration->rwMaxL(), 0.0);
    EXPECT_EQ(boosttabs::reachedSectorCount(calibration->rwSectorsL()), 0);
}

// Next before a start leaves the wizard at 0, and on the summary it stays at 3; only steps 1 and 2
// advance. Leaving the summary takes an apply, a cancel or a close.
TEST_F(RangeWizard, NextMovesOnlyFromTheCaptureSteps) {
    make();
    calibration->_rwNext();
    EXPECT_EQ(calibration->rwStep(), 0);
    calibration->_rwStart();
    pollerStarted(1);
    calibration->_rwNext();
    EXPECT_EQ(calibration->rwStep(), 2);
    calibration->_rwNext();
    EXPECT_EQ(calibration->rwStep(), 3);
    calibration->_rwNext();
    EXPECT_EQ(calibration->rwStep(), 3);
    EXPECT_FALSE(calibration->sampleRange(rest(0, 0, 0, 0)));  // the summary samples nothing
}

// One row of the apply test: the raw reach fed to both sticks and the range that must come out
// after limiting to 0.5 through 1.0.
struct ApplyCase {
    const char* name;
    int reach;  // raw distance from the centre in each direction
    double applied;
};

// RangeWizard is a plain fixture, so the parameter support is mixed in through WithParamInterface
// to keep turn() and the engine available.
class RangeApply : public RangeWizard, public ::testing::WithParamInterface<ApplyCase> {};

// Runs the whole path from capture to history for both ends of the limit. The right stick is
// captured in step 1 and the left in step 2, so the turn calls must stay in this order around
// _rwNext.
TEST_P(RangeApply, AppliesTheMaximumLimitedToAHalfAndFullThenFinishesTheFirmware) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    turn(true, GetParam().reach);
    calibration->_rwNext();
    turn(false, GetParam().reach);
    calibration->_rwNext();
    calibration->_rwApply();
    // Step 4 and the new ranges are checked before waiting for the poller: applying the software
    // range does not depend on the outcome of the firmware finish, which ends later.
    EXPECT_EQ(calibration->rwStep(), 4);
    EXPECT_EQ(calibration->reglages().stickRangeR, GetParam().applied);
    EXPECT_EQ(calibration->reglages().stickRangeL, GetParam().applied);
    // The count is cumulative over the test: the begin step caused the first poller start, the
    // finish step causes the second. The history and the second snackbar are read only after it.
    pollerStarted(2);
    ASSERT_TRUE(history.has_value());
    EXPECT_EQ(settings.at(0).second, boosttabs::shortestDoubleText(GetParam().applied));
    // The order matters: the software range is announced first, then the firmware result.
    EXPECT_EQ(snacks, (QStringList{"Calibration de portée appliquée",
                                   "Firmware portée calibré ✔ — débranchez/rebranchez pour appliquer"}));
    ASSERT_EQ(history->size(), 1);
    EXPECT_EQ(history->at(0).type, CalibType::range);
    EXPECT_TRUE(history->at(0).success);
}

// 51 / 128 ≈ 0.40 is below the 0.45 mark, so that stick reaches no sector and still applies.
INSTANTIATE_TEST_SUITE_P(Maxima, RangeApply,
                         ::testing::Values(ApplyCase{"FortyPercentAppliesAHalf", 51, 0.5},
                                           ApplyCase{"FullReachAppliesFull", 200, 1.0}),
                         [](const ::testing::TestParamInfo<ApplyCase>& info) {
                             // The name becomes part of the GoogleTest test name, so a new case
                             // may use only letters, digits and underscores, and must not repeat
                             // another case's name.
                             return std::string(info.param.name);
                         });

// The poller is stopped before the feature reports go out and started again after the answer is
// read. The begin and finish sequences differ only in the second byte of the set report, 01
// against 02.
TEST_F(RangeWizard, FirmwareBeginAtStartAndFinishAtApplyEachBetweenPollerStopAndStart) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    EXPECT_EQ(fake->timeline(), (QStringList{"poller stop", "pause 200", "set 82 01 01 02", "wait 80",
                                             "get 83", "poller start"}));
    // No stick is sampled here; passing through both capture steps with nothing measured still
    // leads to an apply and a firmware finish.
    calibration->_rwNext();
    calibration->_rwNext();
    calibration->_rwApply();
    pollerStarted(2);
    // The begin step left exactly six timeline entries, so mid(6) leaves only what the finish step
    // added. A new entry in the begin sequence means changing this offset too.
    EXPECT_EQ(fake->timeline().mid(6), (QStringList{"poller stop", "pause 200", "set 82 02 01 02", "wait 80",
                                                    "get 83", "poller start"}));
}

// Cancel sends the same report as a finish, because the range mode begun on the controller has to
// be ended, but leaves no trace for the user: no record, no snackbar, no saved setting.
TEST_F(RangeWizard, CancelEndsTheFirmwareCalibrationWithoutARecordAndKeepsTheReach) {
    boosttabs::ManetteReglages before;
    before.stickRangeL = 0.8;
    make(before);
    calibration->_rwStart();
    pollerStarted(1);
    // Gives the capture a maximum of about 120 / 128 = 0.94, so the zero checked after the cancel
    // proves a reset and the untouched settings prove that a real capture was dropped.
    turn(true, 120);
    calibration->_rwCancel();
    EXPECT_EQ(calibration->rwStep(), 0);
    EXPECT_EQ(calibration->rwMaxR(), 0.0);
    pollerStarted(2);
    EXPECT_EQ(fake->timeline().mid(6), (QStringList{"poller stop", "pause 200", "set 82 02 01 02", "wait 80",
                                                    "get 83", "poller start"}));
    EXPECT_FALSE(history.has_value());
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(settings.isEmpty());
    EXPECT_EQ(calibration->reglages(), before);
}

// The finish was already sent by the apply, so closing from step 4 only resets the wizard. A
// second finish here would stop the poller again for nothing.
TEST_F(RangeWizard, CloseAfterApplyTouchesNoFirmware) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    calibration->_rwNext();
    calibration->_rwNext();
    calibration->_rwApply();
    pollerStarted(2);
    const QStringList before = fake->timeline();
    // The spy is attached after the apply, so it counts only the change caused by the close.
    QSignalSpy wizard(calibration.get(), &boosttabs::ControllerCalibration::wizardChanged);
    calibration->_rwClose();
    settle();
    EXPECT_EQ(calibration->rwStep(), 0);
    EXPECT_EQ(wizard.count(), 1);
    EXPECT_EQ(fake->timeline(), before);
}

// Starting again from step 4 is a full start: captured values are dropped and the firmware begin
// is sent once more.
TEST_F(RangeWizard, RecommencerClearsBothMaximaAndAllSectorsAndBeginsAgain) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    // A reach of 120 is about 0.94, above the 0.45 mark, so sectors are really filled on both
    // sticks before the restart has to clear them.
    turn(true, 120);
    calibration->_rwNext();
    turn(false, 120);
    calibration->_rwNext();
    calibration->_rwApply();
    pollerStarted(2);
    const int before = int(fake->timeline().count("set 82 01 01 02"));
    calibration->_rwStart();
    pollerStarted(3);
    EXPECT_EQ(calibration->rwStep(), 1);
    EXPECT_EQ(calibration->rwMaxR(), 0.0);
    EXPECT_EQ(calibration->rwMaxL(), 0.0);
    EXPECT_EQ(boosttabs::reachedSectorCount(calibration->rwSectorsR()), 0);
    EXPECT_EQ(boosttabs::reachedSectorCount(calibration->rwSectorsL()), 0);
    EXPECT_EQ(int(fake->timeline().count("set 82 01 01 02")), before + 1);
}

// Two kinds of failure are kept apart: a refused transfer is a known result and is recorded as
// unsuccessful, while a thrown error is only reported. In both cases the poller must be running
// again at the end, or the live input would stay dead.
TEST_F(RangeWizard, RefusedFinishRecordsAFailureAndAnErrorRecordsNothing) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    // Armed once the begin step is over, so the refusal falls on the finish step.
    fake->refuseTransferAt(1);
    calibration->_rwNext();
    calibration->_rwNext();
    calibration->_rwApply();
    pollerStarted(2);
    ASSERT_TRUE(history.has_value());
    EXPECT_FALSE(history->at(0).success);
    EXPECT_EQ(snacks.last(), "Calibration firmware portée échouée — plage logicielle sauvée uniquement");
    EXPECT_EQ(fake->timeline().last(), "poller start");

    // Drops the record of the first half; otherwise the final check could not tell an old record
    // from a new one.
    history.reset();
    calibration->_rwStart();
    pollerStarted(3);
    fake->failTransferAt(1);
    calibration->_rwNext();
    calibration->_rwNext();
    calibration->_rwApply();
    pollerStarted(4);
    EXPECT_EQ(snacks.last(), "Erreur firmware calib portée : fake HID transfer failure");
    EXPECT_FALSE(history.has_value());
    EXPECT_EQ(fake->timeline().last(), "poller start");
}

// Nothing is sent to a model we do not know, begin, finish or cancel: the reach is applied and saved,
// the user is told the model is not supported, and no failure enters the history.
TEST_F(RangeWizard, AnUnknownModelGetsNoFirmwareStepNoRecordAndIsToldSo) {
    info->type = ControllerType::unknown;
    info->pid = 0x0BA0;
    make();
    calibration->_rwStart();
    settle();
    // A raw offset of 110 gives 110 / 128 = 0.859375, inside the 0.5 to 1.0 limits, so it must be
    // saved unchanged.
    calibration->sampleRange(rest(128, 128, 128 + 110, 128));
    calibration->_rwNext();
    calibration->_rwNext();
    calibration->_rwApply();
    // Waits for the messages rather than for the poller, which is neither stopped nor started for
    // this model.
    VANTREL_EVENTUALLY(snacks.size() == 2);
    settle();
    EXPECT_EQ(snacks, (QStringList{"Calibration de portée appliquée",
                                   "Calibration firmware non prise en charge pour ce modèle — plage "
                                   "logicielle sauvée uniquement"}));
    EXPECT_EQ(stored.stickRangeR, 110.0 / 128.0);
    // One apply writes seven settings in total, even when only one stick was captured.
    EXPECT_EQ(settings.size(), 7);
    EXPECT_FALSE(history.has_value());
    EXPECT_FALSE(QFile::exists(ControllerCalibrationService::_historyFilePath()));

    // A start and a cancel on this model add no third message; the unsupported notice comes with
    // the apply alone.
    calibration->_rwStart();
    calibration->_rwCancel();
    settle();
    EXPECT_EQ(snacks.size(), 2);
    EXPECT_TRUE(fake->timeline().isEmpty()) << fake->timeline().join(" | ").toStdString();
}

// Its own controller unplugged and another one linked mid-capture: the other's sticks are not sampled,
// the wizard ends and says why, and the range mode begun on the first is never ended on the other.
TEST_F(RangeWizard, AnotherControllerLinkedMidCaptureEndsTheWizardAndReachesOnlyTheFirst) {
    // The second controller is present in the fake stack, so a transfer wrongly sent to it would
    // show up in the recorded list.
    fake->addDevice({kOtherPadPath.toStdString(), std::nullopt, {hid::UsageStatus::Ok, 1, 5, 0}});
    make();
    calibration->_rwStart();
    pollerStarted(1);
    info = ControllerInfo{kOtherPadPath, kSonyVendorId, 0x09CC, ControllerType::ds4};
    // This offset of 122 would give a right maximum of about 0.95 if the new controller were
    // sampled; the zero below shows that it was not.
    state = rest(128, 128, 250, 128);
    calibration->onStatePublished();
    settle();
    EXPECT_EQ(calibration->rwStep(), 0);
    EXPECT_EQ(calibration->rwMaxR(), 0.0);
    EXPECT_EQ(stored, boosttabs::ManetteReglages{});
    EXPECT_EQ(snacks, QStringList{"Une autre manette a été connectée : calibration interrompue. Relancez-la "
                                  "pour cette manette."});
    // The begin step has already sent its reports, so the list has entries to check, and each must
    // carry the first controller's path.
    for (const FakeHidBackend::Transfer& transfer : fake->transfers())
        EXPECT_EQ(transfer.path, kPadPath.toStdString());
    EXPECT_FALSE(history.has_value());
}

// Its own controller gone a moment (nothing linked) and back: the wizard goes on with it.
TEST_F(RangeWizard, ItsOwnControllerBackGoesOnCapturing) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    const std::optional<ControllerInfo> own = info;
    info.reset();
    state.reset();
    // Publishing while nothing is linked lets the wizard see the gap itself; without this call the
    // test would only show a controller that never left.
    calibration->onStatePublished();
    info = own;
    state = rest(128, 128, 128 + 100, 128);
    calibration->onStatePublished();
    EXPECT_EQ(calibration->rwStep(), 1);
    EXPECT_EQ(calibration->rwMaxR(), 100.0 / 128.0);
    EXPECT_TRUE(snacks.isEmpty());
}

}  // namespace
}  // namespace vantrel::testing

namespace vantrel::testing {
namespace {

// With no controller the start is refused outright: the step stays 0 and the poller is not even
// stopped.
TEST_F(RangeWizard, WithoutAControllerItDoesNotOpen) {
    make();
    info.reset();
    calibration->_rwStart();
    settle();
    EXPECT_EQ(calibration->rwStep(), 0);
    EXPECT_TRUE(fake->timeline().isEmpty());
}

// The software range needs no device, so the apply goes through and reaches step 4. The firmware
// finish is skipped without a record or a second message.
TEST_F(RangeWizard, AControllerLostBeforeApplyStillGetsItsReachSavedButNoFirmwareStep) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    calibration->sampleRange(rest(128, 128, 128 + 110, 128));
    calibration->_rwNext();
    calibration->_rwNext();
    info.reset();
    calibration->_rwApply();
    settle();
    EXPECT_EQ(calibration->rwStep(), 4);
    EXPECT_EQ(stored.stickRangeR, 110.0 / 128.0);
    EXPECT_EQ(settings.size(), 7);
    EXPECT_EQ(snacks, QStringList{"Calibration de portée appliquée"});
    EXPECT_EQ(fake->timeline().count("poller stop"), 1);  // the begin step only
    EXPECT_FALSE(history.has_value());
}

}  // namespace
}  // namespace vantrel::testing
