// The guided centre wizard's steps, its countdown and capture, the centre it computes and the firmware
// write that follows, on a hand-driven clock and the fake HID stack.
#include "tests/app/controller_calib_tab/calib_engine_fixture.h"

#include <QFile>
#include <QSignalSpy>

namespace vantrel::testing {
namespace {

// Drives the guided centre wizard by ticking its timer by hand and checks what it shows, saves and
// sends. Each test sets the linked controller and stick state, builds the engine with make(), then
// runs _cwStart and one _cwBeginCapture per step. After the sixth capture the wizard goes to step
// 7, the software offsets are saved and the firmware write runs on its own, so tests wait with
// pollerStarted or settle before reading the timeline. That timeline mixes poller events, pauses
// and HID transfers in one list, which is how order is checked. The list below includes the waits,
// so a changed delay fails too.
const QStringList kDs5CenterTransfers{"set 82 01 01 01", "wait 80",  "get 83",          "wait 100",
                                      "set 82 03 01 01", "wait 100", "set 82 03 01 01", "wait 100",
                                      "set 82 03 01 01", "wait 100", "set 82 03 01 01", "wait 80",
                                      "set 82 02 01 01", "wait 80",  "get 83"};

// Both helpers rely on _cwBeginCapture doing its work synchronously and on nothing moving between
// ticks. They assume that _cwStart has already run and that a state is present.
class CenterWizard : public CalibEngineTest {
protected:
    // One step: prepare, the four countdown ticks, the 36 samples.
    void captureStep() {
        // The same timer serves both phases: 4 ticks end the countdown and the next 36 each take
        // one sample, so a full step costs 40 ticks. Changing either number in the engine leaves
        // the step half done here.
        calibration->_cwBeginCapture();
        for (int i = 0; i < 4; ++i) wizardTimer().tick();
        for (int i = 0; i < 36; ++i) wizardTimer().tick();
    }
    // Takes one right X reading per step, in step order, with the other axes at 128, which counts
    // as zero offset. The state is set before the step starts, so all 36 samples of a step are
    // equal and its average is that reading.
    void captureAll(const std::array<int, 6>& rightX) {
        for (int step = 0; step < 6; ++step) {
            state = rest(128, 128, rightX[std::size_t(step)], 128);
            captureStep();
        }
    }
};

TEST_F(CenterWizard, CountsDown4321AndCapturesOnTheFourthTick) {
    make();
    QSignalSpy wizard(calibration.get(), &boosttabs::ControllerCalibration::wizardChanged);
    calibration->_cwStart();
    EXPECT_EQ(calibration->cwStep(), 1);
    // One signal for the opening. The count is read again at the end of the test to show which
    // later changes are silent.
    EXPECT_EQ(wizard.count(), 1);
    calibration->_cwBeginCapture();
    EXPECT_EQ(wizardTimer().period(), std::chrono::milliseconds(450));
    // Reads the 4 before any tick: pressing the button shows it at once, and the first three ticks
    // bring 3, 2 and 1.
    QList<int> shown{calibration->cwCountdown()};
    for (int i = 0; i < 3; ++i) {
        wizardTimer().tick();
        shown << calibration->cwCountdown();
    }
    EXPECT_EQ(shown, (QList<int>{4, 3, 2, 1}));
    EXPECT_TRUE(calibration->cwCountingDown());
    EXPECT_FALSE(calibration->cwCapturing());
    wizardTimer().tick();  // 4 × 450 ms = 1.8 s after the click
    EXPECT_FALSE(calibration->cwCountingDown());
    EXPECT_TRUE(calibration->cwCapturing());
    // The timer changes from the countdown pace to the sampling pace without being started by
    // another click.
    EXPECT_EQ(wizardTimer().period(), std::chrono::milliseconds(16));

    // The fourth countdown tick took no sample of its own, so 35 more ticks give exactly 35
    // samples and the step is still open. The 36th closes it.
    for (int i = 0; i < 35; ++i) wizardTimer().tick();
    EXPECT_EQ(calibration->cwSampleCount(), 35);
    EXPECT_EQ(calibration->cwStep(), 1);
    wizardTimer().tick();
    EXPECT_EQ(calibration->cwStep(), 2);
    EXPECT_TRUE(calibration->cwCaptured(0));
    EXPECT_FALSE(calibration->cwCapturing());
    EXPECT_FALSE(wizardTimer().isActive());  // the next step waits for its button
    // Only the start and the step change have emitted wizardChanged; the countdown ticks, the
    // switch to capturing and the samples did not.
    EXPECT_EQ(wizard.count(), 2);
}

TEST_F(CenterWizard, ASecondPrepareWhileCountingDownOrCapturingDoesNothing) {
    make();
    calibration->_cwStart();
    calibration->_cwBeginCapture();
    wizardTimer().tick();
    // If this call restarted the countdown, the value below would be 4 again instead of 3.
    calibration->_cwBeginCapture();
    EXPECT_EQ(calibration->cwCountdown(), 3);
    // Three ticks finish the countdown that began with four, and the single tick after them takes
    // the first sample. The repeated call must then leave that sample in place, hence a count of
    // 1.
    for (int i = 0; i < 3; ++i) wizardTimer().tick();
    wizardTimer().tick();
    calibration->_cwBeginCapture();
    EXPECT_TRUE(calibration->cwCapturing());
    EXPECT_EQ(calibration->cwSampleCount(), 1);
}

TEST_F(CenterWizard, AControllerLostMidCaptureBringsTheButtonBackAndKeepsNothing) {
    make();
    calibration->_cwStart();
    calibration->_cwBeginCapture();
    // Four countdown ticks, then ten of the 36 samples, so the loss falls in the middle of a
    // capture.
    for (int i = 0; i < 4 + 10; ++i) wizardTimer().tick();
    state.reset();
    // The loss is noticed on the next tick, when no state can be read. The ten samples are dropped
    // and the step stays at 1, so the user can prepare it again.
    wizardTimer().tick();
    EXPECT_FALSE(calibration->cwCapturing());
    EXPECT_FALSE(calibration->cwCountingDown());
    EXPECT_FALSE(wizardTimer().isActive());
    EXPECT_EQ(calibration->cwStep(), 1);
    EXPECT_FALSE(calibration->cwCaptured(0));
    // A new countdown's capture stops at once while no state comes.
    calibration->_cwBeginCapture();
    // Four ticks for the countdown, which runs even without a state, and a fifth that finds
    // nothing to sample and ends the capture.
    for (int i = 0; i < 5; ++i) wizardTimer().tick();
    EXPECT_FALSE(calibration->cwCapturing());
    EXPECT_EQ(calibration->cwStep(), 1);
}

TEST_F(CenterWizard, AnotherControllerLinkedMidCaptureStopsItAndKeepsNothing) {
    make();
    calibration->_cwStart();
    calibration->_cwBeginCapture();
    for (int i = 0; i < 4 + 10; ++i) wizardTimer().tick();
    // The state is left untouched and still readable, so only the controller's identity can tell
    // the engine that the samples would now come from another pad.
    info->devicePath = QStringLiteral("\\\\?\\hid#vid_054c&pid_09cc#7&aa&0&0000#{4d1e}");
    info->type = ControllerType::ds4;
    wizardTimer().tick();
    EXPECT_FALSE(calibration->cwCapturing());
    EXPECT_EQ(calibration->cwStep(), 1);
    EXPECT_FALSE(calibration->cwCaptured(0));
}

// Its own controller unplugged and another one linked between two steps (the automatic scan links a
// lone controller): the captures of two controllers never make one centre, and none reaches the firmware.
TEST_F(CenterWizard, AnotherControllerLinkedBetweenStepsEndsTheWizardWithoutAnyWrite) {
    // The second pad exists in the fake stack, so a write sent to it by mistake would show up in
    // transfers() below.
    fake->addDevice({kOtherPadPath.toStdString(), std::nullopt, {hid::UsageStatus::Ok, 1, 5, 0}});
    make();
    calibration->_cwStart();
    state = rest(128, 128, 200, 128);
    captureStep();
    // One capture of the first pad, 72 above the middle on right X, is held at this point; the
    // later checks show that it ends up in no offset.
    ASSERT_EQ(calibration->cwStep(), 2);
    info = ControllerInfo{kOtherPadPath, kSonyVendorId, 0x09CC, ControllerType::ds4};
    state = rest();
    // Plays all the remaining steps as a user might go on clicking. The wizard must end and stay
    // ended: these calls may neither reopen it, nor restart the timer, nor repeat the message.
    for (int step = 2; step <= 6; ++step) captureStep();
    settle();
    EXPECT_EQ(calibration->cwStep(), 0);
    EXPECT_FALSE(wizardTimer().isActive());
    EXPECT_EQ(calibration->reglages(), boosttabs::ManetteReglages{});
    EXPECT_TRUE(settings.isEmpty());
    EXPECT_TRUE(fake->transfers().empty());
    EXPECT_FALSE(history.has_value());
    EXPECT_EQ(snacks, QStringList{"Une autre manette a été connectée : calibration interrompue. Relancez-la "
                                  "pour cette manette."});
}

TEST_F(CenterWizard, CancelStopsTheTimerAndKeepsTheOffsets) {
    boosttabs::ManetteReglages before;
    before.calibCenterRX = 0.1;
    make(before);
    calibration->_cwStart();
    // One step is complete and the second is counting down, so the cancel has both a kept capture
    // and a running timer to deal with.
    captureStep();
    calibration->_cwBeginCapture();
    wizardTimer().tick();
    calibration->_cwCancel();
    EXPECT_EQ(calibration->cwStep(), 0);
    EXPECT_FALSE(calibration->cwCountingDown());
    EXPECT_EQ(calibration->cwCountdown(), 0);
    EXPECT_FALSE(wizardTimer().isActive());
    // The earlier offset of 0.1 survives because captures are turned into offsets only once all
    // six are there.
    EXPECT_EQ(calibration->reglages(), before);
    settle();
    EXPECT_TRUE(settings.isEmpty());
    EXPECT_TRUE(fake->timeline().isEmpty());
}

TEST_F(CenterWizard, SixCapturesGiveTheCentreSaveItAndWriteTheFirmwareBetweenPollerStopAndStart) {
    make();
    calibration->_cwStart();
    // Right X 131, 220, 40, 38, 222, 132: rest (3 + 4) / 2 / 128, diagonals (-90 + 94) / 2 / 128.
    captureAll({131, 220, 40, 38, 222, 132});
    EXPECT_EQ(calibration->cwStep(), 7);
    // The rest steps 1 and 6 give +3 and +4, so 3.5 / 128 weighs 0.78; the diagonals give 2 / 128,
    // weighing 0.22. The sum is about 0.024766.
    const double expected = 0.78 * (3.5 / 128) + 0.22 * (2.0 / 128);
    EXPECT_NEAR(calibration->reglages().calibCenterRX, expected, 1e-15);
    EXPECT_EQ(calibration->reglages().calibCenterLX, 0.0);
    pollerStarted(1);

    // One save writes seven settings, changed or not, and index 3 is the right X centre. It is
    // compared as exact text, which is stricter than the tolerance above: reordering the
    // arithmetic can change the last digit and fail here.
    EXPECT_EQ(settings.size(), 7);
    EXPECT_EQ(settings.at(3).second, boosttabs::shortestDoubleText(expected));
    // The poller has to be stopped, and 300 ms have to pass, before the first transfer, and it
    // starts again only after the last one.
    QStringList timeline{"poller stop", "pause 300"};
    timeline << kDs5CenterTransfers << "poller start";
    EXPECT_EQ(fake->timeline(), timeline);
    ASSERT_EQ(history->size(), 1);
    EXPECT_EQ(history->at(0).type, CalibType::center);
    EXPECT_TRUE(history->at(0).success);
    EXPECT_EQ(history->at(0).controllerType, ControllerType::ds5);
    EXPECT_EQ(history->at(0).calibratedAt, SystemTime(std::chrono::seconds(1'700'000'000)));
    // The order matters: the software save is announced first, and the firmware result follows as
    // a message of its own.
    EXPECT_EQ(snacks, (QStringList{"Calibration du centre enregistrée",
                                   "Firmware centre calibré ✔ — débranchez/rebranchez pour appliquer"}));
}

TEST_F(CenterWizard, RecommencerClearsTheCapturesAndStartsAtStepOne) {
    make();
    calibration->_cwStart();
    captureAll({128, 128, 128, 128, 128, 128});
    pollerStarted(1);
    // Starting again from the finished wizard, at step 7, needs no close first, but it must forget
    // the six captures or the new run would show steps as already done.
    calibration->_cwStart();
    EXPECT_EQ(calibration->cwStep(), 1);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(calibration->cwCaptured(i));
    calibration->_cwClose();
    EXPECT_EQ(calibration->cwStep(), 0);
    EXPECT_FALSE(calibration->wizardActive());
}

// One firmware outcome: the model and the fault to set up, then the expected history row, second
// message and transfer log.
struct FirmwareCase {
    const char* name;
    ControllerType type;
    enum { accepted, refused, raises } fault;
    std::optional<bool> recorded;  // none: no record
    const char* message;
    bool transfers;
};

class CenterFirmware : public CenterWizard, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(CenterFirmware, ReportsWhatTheControllerDidAndRestartsThePoller) {
    const FirmwareCase& c = GetParam();
    info->type = c.type;
    // The faults are armed before the captures because the write starts by itself after the sixth
    // one.
    if (c.fault == FirmwareCase::refused) fake->refuseTransferAt(1);
    if (c.fault == FirmwareCase::raises) fake->failTransferAt(1);
    make();
    calibration->_cwStart();
    captureAll({128, 128, 128, 128, 128, 128});
    // Waited for in every case, including the refused and the raising one: live input has to come
    // back however the write ended.
    pollerStarted(1);
    ASSERT_EQ(snacks.size(), 2);
    EXPECT_EQ(snacks.at(0), "Calibration du centre enregistrée");
    EXPECT_EQ(snacks.at(1), QString::fromUtf8(c.message));
    // A recorded value means exactly one row with that success flag; none means that the history
    // was not even set.
    if (c.recorded) {
        ASSERT_TRUE(history.has_value());
        ASSERT_EQ(history->size(), 1);
        EXPECT_EQ(history->at(0).success, *c.recorded);
        EXPECT_EQ(history->at(0).controllerType, c.type);
    } else {
        EXPECT_FALSE(history.has_value());
    }
    EXPECT_EQ(fake->transfers().empty(), !c.transfers);
    EXPECT_EQ(fake->timeline().first(), "poller stop");
    EXPECT_EQ(fake->timeline().last(), "poller start");
    EXPECT_EQ(calibration->cwStep(), 7);  // the software offsets stay whatever the firmware did
    EXPECT_EQ(settings.size(), 7);
}

// Refused and Error differ on purpose: a refusal is an answer from the controller and is recorded
// as a failure, while a raised error leaves no row and puts its own text in the message. The plain
// DS5 success is covered by the six-capture test above.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CenterFirmware,
    ::testing::Values(FirmwareCase{"DualShock4Accepted", ControllerType::ds4, FirmwareCase::accepted, true,
                                   "Firmware centre calibré ✔ — débranchez/rebranchez pour appliquer", true},
                      FirmwareCase{"EdgeAccepted", ControllerType::ds5Edge, FirmwareCase::accepted, true,
                                   "Firmware centre calibré ✔ — débranchez/rebranchez pour appliquer", true},
                      FirmwareCase{"Refused", ControllerType::ds5, FirmwareCase::refused, false,
                                   "Calibration firmware échouée — offset logiciel sauvé uniquement", true},
                      FirmwareCase{"Error", ControllerType::ds5, FirmwareCase::raises, std::nullopt,
                                   "Erreur firmware calib centre : fake HID transfer failure", true}),
    [](const ::testing::TestParamInfo<FirmwareCase>& info) { return std::string(info.param.name); });

// A Sony pad of a model we do not know gets nothing sent: that is no failure of the controller, so the
// user is told the model is not supported, no row enters the history and the live input goes on.
TEST_F(CenterWizard, AnUnknownModelIsToldItIsNotSupportedAndNothingIsRecorded) {
    info->type = ControllerType::unknown;
    info->pid = 0x0BA0;
    make();
    calibration->_cwStart();
    captureAll({128, 128, 128, 128, 128, 128});
    // pollerStarted cannot be used here, since the poller is never stopped. The test waits for the
    // second message instead, then settles so that a late write or record would still be seen.
    VANTREL_EVENTUALLY(snacks.size() == 2);
    settle();
    EXPECT_EQ(snacks.at(0), "Calibration du centre enregistrée");
    EXPECT_EQ(snacks.at(1),
              "Calibration firmware non prise en charge pour ce modèle — offset logiciel sauvé uniquement");
    EXPECT_FALSE(history.has_value());
    EXPECT_FALSE(QFile::exists(ControllerCalibrationService::_historyFilePath()));
    EXPECT_TRUE(fake->timeline().isEmpty()) << fake->timeline().join(" | ").toStdString();
    EXPECT_EQ(calibration->cwStep(), 7);
    EXPECT_EQ(settings.size(), 7);  // the software offsets are saved
}

TEST_F(CenterWizard, ADualShock4GetsItsOwnSequence) {
    // Only the type is changed, so it alone selects the command sequence.
    info->type = ControllerType::ds4;
    make();
    calibration->_cwStart();
    captureAll({128, 128, 128, 128, 128, 128});
    pollerStarted(1);
    EXPECT_TRUE(fake->timeline().contains("set a0 04 01"));
    EXPECT_FALSE(fake->timeline().contains("set 82 01 01 01"));
}

TEST_F(CenterWizard, WithoutAControllerItDoesNotOpen) {
    make();
    // The controller goes after the engine is built, which shows that its presence is checked when
    // the wizard starts.
    info.reset();
    calibration->_cwStart();
    EXPECT_EQ(calibration->cwStep(), 0);
}

}  // namespace
}  // namespace vantrel::testing
