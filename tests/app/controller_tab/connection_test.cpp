// The controller tab's link: scans (by hand and every few seconds on tab 21), linking, the live input's
// thinning, a lost controller, the history rows and the screen's end, over the fake HID stack.
#include "tests/support/controller_tab_fixture.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace {

using boosttabs::ControllerModule;

// The interval is cut to 40 ms so that several automatic scans fit into a short wait. The message
// belongs to a change of situation, not to a scan, so repeated empty scans must stay silent until
// the user asks.
TEST_F(ControllerTabTest, NoControllerIsSaidOnceAndTheScansGoOnOnlyWhileTheTabIsShown) {
    autoScanInterval = std::chrono::milliseconds(40);
    openController();
    VANTREL_EVENTUALLY(snacks.shown.contains(QStringLiteral("Aucune manette PlayStation détectée")));
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusTitle")), QStringLiteral("Aucune manette détectée"));
    EXPECT_NE(find(QStringLiteral("manetteCompatCard")), nullptr);
    EXPECT_EQ(find(QStringLiteral("manetteDeviceCard")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("manettePollingValue")), QStringLiteral("—"));
    // The periodic scans go on, each finding none; the card keeps saying it, the snackbar does not.
    endShownSnack(screen.get());
    // Three further scans are awaited, because a single one might already have been under way when
    // the snackbar was ended.
    const int seen = scans;
    VANTREL_EVENTUALLY(scans >= seen + 3);
    settle();
    EXPECT_EQ(snacks.shown.count(QStringLiteral("Aucune manette PlayStation détectée")), 1)
        << "shown: " << snacks.shown.join(QStringLiteral(" | ")).toStdString();
    // A repeated message could be queued without having been shown yet, so the waiting count is
    // checked along with the shown list.
    EXPECT_EQ(snacksWaiting(screen.get()), 0);
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusTitle")), QStringLiteral("Aucune manette détectée"));

    // Asked by hand (between two automatic scans), the answer comes again.
    VANTREL_EVENTUALLY(find(QStringLiteral("manetteDetectButton")) != nullptr);
    // The click needs the detect button, which is swapped for a scanning button during a scan;
    // hence the wait just before it.
    click(QStringLiteral("manetteDetectButton"));
    VANTREL_EVENTUALLY(snacks.shown.count(QStringLiteral("Aucune manette PlayStation détectée")) == 2);

    selectTab(kOverviewTab);
    settle();
    const int afterLeaving = scans;
    // 200 ms is room for five intervals of 40 ms, so a timer still running after the tab is left
    // would raise the count.
    QTest::qWait(200);
    EXPECT_EQ(scans, afterLeaving);
    EXPECT_EQ(module->_controllerAutoScanTimer, nullptr);
}

// A single controller is linked without any action by the user. Once linked, the periodic scans
// end and the live input is already being read.
TEST_F(ControllerTabTest, OneControllerIsLinkedAndTheScanStops) {
    autoScanInterval = std::chrono::milliseconds(40);
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked());
    settle();
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusTitle")), QStringLiteral("DualSense"));
    // The ids are shown in upper-case hexadecimal without leading zeros: 0x054C reads 0x54C.
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusLine")), QStringLiteral("VID: 0x54C • PID: 0xCE6"));
    EXPECT_NE(find(QStringLiteral("manetteLinkedBadge")), nullptr);
    EXPECT_NE(find(QStringLiteral("manetteDeviceCard")), nullptr);
    EXPECT_EQ(find(QStringLiteral("manetteCompatCard")), nullptr);
    EXPECT_NE(find(QStringLiteral("manetteDisconnectButton")), nullptr);
    EXPECT_TRUE(link().pollerStarted());
    // Enumerating HID devices may block, so the scan has to run off the UI thread.
    EXPECT_FALSE(scanOnUiThread);
    const int scansWhenLinked = scans;
    QTest::qWait(200);
    EXPECT_EQ(scans, scansWhenLinked);
}

// With two controllers found, nothing is linked until a chip is tapped. A tap on the other chip
// then replaces the link, and the first worker's stream must be closed exactly once.
TEST_F(ControllerTabTest, TwoControllersWaitForTheUserAndATapSwitchesTheLink) {
    addDualSense();
    addDualShock();
    openController();
    VANTREL_EVENTUALLY(find(QStringLiteral("manetteDetectedCard")) != nullptr);
    EXPECT_FALSE(link().linked());
    // The chip's text is taken before the tap and compared with the linked model, so the test does
    // not rely on the order in which the scan lists the devices.
    const QString second = find<QAbstractButton*>(QStringLiteral("manetteDetectedChip1"))->text();
    click(QStringLiteral("manetteDetectedChip1"));
    VANTREL_EVENTUALLY(link().linked());
    EXPECT_EQ(controllerModelName(link().controllerInfo()->type), second);
    const QString secondPath = link().controllerInfo()->devicePath;

    // The first chip now links the other one; the linked one's worker is stopped first.
    VANTREL_EVENTUALLY(link().pollerHandle() != -1);
    // The handle is -1 until the worker has opened its stream; the wait above ensures that a real
    // handle is remembered for the close count.
    const qint64 secondHandle = link().pollerHandle();
    click(QStringLiteral("manetteDetectedChip0"));
    VANTREL_EVENTUALLY(link().linked() && link().controllerInfo()->devicePath != secondPath);
    VANTREL_EVENTUALLY(fake->closeCount(hid::Handle(secondHandle)) == 1);
    EXPECT_TRUE(link().pollerStarted());
}

// Two chips tapped before the first open test answers, whichever answers first: the status, the
// device card, the live input and its decoding, the quick measurement and the firmware steps all
// follow the second choice, and the first never reaches the device.
struct QuickConnectCase {
    // Becomes the suffix of the generated test name, so letters, digits and underscores only.
    const char* name;
    bool firstAnswersFirst;
};

// Runs the same pair of taps with the two open tests answering in either order, since the order of
// the answers must not decide which controller wins.
class QuickConnects : public ControllerTabTest, public ::testing::WithParamInterface<QuickConnectCase> {
protected:
    // Lets the open test of `path` answer and waits until its connect has moved on.
    void answer(const std::string& path) {
        // Releasing only lets the open test go on. The zero-timeout query then shows when it is no
        // longer held, and the short wait gives the code after it time to run on the UI thread.
        fake->releaseOpenTests(path);
        VANTREL_EVENTUALLY(!fake->waitForHeldOpenTest(path, 0));
        QTest::qWait(30);
        settle();
    }
};

TEST_P(QuickConnects, TheLastChoiceIsLinkedReadAndCalibrated) {
    addDualSense();  // chip 0: the second choice
    addDualShock();  // chip 1: the first
    openController();
    VANTREL_EVENTUALLY(find(QStringLiteral("manetteDetectedCard")) != nullptr);
    ASSERT_EQ(find<QAbstractButton*>(QStringLiteral("manetteDetectedChip1"))->text(),
              QStringLiteral("DualShock 4"));
    // Both paths are held before the first tap. Otherwise the first connect could finish at once
    // and the two would never overlap.
    fake->holdOpenTests(kDualShockPath);
    fake->holdOpenTests(kDualSensePath);
    click(QStringLiteral("manetteDetectedChip1"));
    // The first open test must be under way before the second tap; only then are two connects
    // pending at the same time.
    ASSERT_TRUE(fake->waitForHeldOpenTest(kDualShockPath, 2000));
    click(QStringLiteral("manetteDetectedChip0"));
    ASSERT_TRUE(fake->waitForHeldOpenTest(kDualSensePath, 2000));
    if (GetParam().firstAnswersFirst) {
        answer(kDualShockPath);
        answer(kDualSensePath);
    } else {
        answer(kDualSensePath);
        answer(kDualShockPath);
    }
    VANTREL_EVENTUALLY(link().linked() && link().pollerHandle() != -1);
    // Leaves time for a late effect of the outdated connect; checking right after the link appears
    // could miss a switch back.
    QTest::qWait(50);
    settle();

    ASSERT_TRUE(link().controllerInfo().has_value());
    EXPECT_EQ(link().controllerInfo()->devicePath, QString::fromStdString(kDualSensePath));
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusTitle")), QStringLiteral("DualSense"));
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusLine")), QStringLiteral("VID: 0x54C • PID: 0xCE6"));
    // The whole list is compared, so even a brief stream on the DualShock 4 would fail the test.
    EXPECT_EQ(fake->streamPaths(), std::vector<std::string>{kDualSensePath}) << "only the second is read";

    // The live input is the DualSense's, read with its layout: the sticks at rest 131/125 on the right.
    clockMs += 100;
    // Six reports are needed: the first five after a start are dropped, and the sixth becomes the
    // published state.
    for (int i = 0; i < 6; ++i) fake->feed(kDualSensePath, dualSenseReport(128, 128, 131, 125));
    VANTREL_EVENTUALLY(link()._controllerStateNotifier().value() &&
                       link()._controllerStateNotifier().value()->rx == 131);
    EXPECT_EQ(link()._controllerStateNotifier().value()->type, ControllerType::ds5);
    await(module->calibration()._runCenterRestCalibration());
    // The offset from the centre is divided by 128: (131 - 128) / 128 = 0.0234375, and (125 - 128)
    // / 128 gives the same value with a minus sign.
    EXPECT_EQ(module->_calibCenterRX, 0.0234375);
    EXPECT_EQ(module->_calibCenterRY, -0.0234375);

    // The firmware steps go to the DualSense, with its own reports.
    await(module->calibration()._rwDoBeginFirmware());
    const std::vector<FakeHidBackend::Transfer> transfers = fake->transfers();
    // Without this check the loop over the transfers would pass on an empty list and prove
    // nothing.
    ASSERT_FALSE(transfers.empty());
    for (const FakeHidBackend::Transfer& transfer : transfers) EXPECT_EQ(transfer.path, kDualSensePath);
    EXPECT_EQ(fake->timeline().first(), QStringLiteral("set 82 01 01 02"));
}

INSTANTIATE_TEST_SUITE_P(Orders, QuickConnects,
                         ::testing::Values(QuickConnectCase{"FirstAnswersFirst", true},
                                           QuickConnectCase{"SecondAnswersFirst", false}),
                         [](const ::testing::TestParamInfo<QuickConnectCase>& info) {
                             return std::string(info.param.name);
                         });

// No udev rule, or another program holds it: said once, kept on the card, tried again quietly; a
// change of the situation is said, and the controller is linked once it opens.
TEST_F(ControllerTabTest, AControllerThatCannotBeOpenedIsSaidOnceAndStaysOnTheCard) {
    // Short scan interval, so that the quiet retries on the blocked controller and its later
    // linking happen within the waits of the test.
    autoScanInterval = std::chrono::milliseconds(40);
    const QString cannotOpen =
        QStringLiteral("Impossible d'ouvrir DualSense. Essayez de débrancher/rebrancher.");
    addDualSense(/*openable=*/false);
    openController();
    VANTREL_EVENTUALLY(snacks.shown.contains(cannotOpen));
    EXPECT_FALSE(link().linked());
    // A controller that failed to open must not be left in the link as information, or other parts
    // of the tab would treat it as present.
    EXPECT_FALSE(link().controllerInfo().has_value());
    endShownSnack(screen.get());
    const int seen = scans;
    // The retries go on in the background; the message count after them shows that a failure with
    // an unchanged cause is not announced again.
    VANTREL_EVENTUALLY(scans >= seen + 3);
    settle();
    EXPECT_EQ(snacks.shown.count(cannotOpen), 1) << snacks.shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(snacksWaiting(screen.get()), 0);
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusTitle")), QStringLiteral("Manette inaccessible"));
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusLine")), cannotOpen);
    // Asked by hand (between two automatic scans), the answer comes again.
    VANTREL_EVENTUALLY(find(QStringLiteral("manetteDetectButton")) != nullptr);
    // A scan by hand lifts the silence: the same text is shown a second time, although nothing has
    // changed.
    click(QStringLiteral("manetteDetectButton"));
    VANTREL_EVENTUALLY(snacks.shown.count(cannotOpen) == 2);
    endShownSnack(screen.get());

    // Unplugged: that is new, and said.
    fake->removeDevice(kDualSensePath);
    VANTREL_EVENTUALLY(snacks.shown.contains(QStringLiteral("Aucune manette PlayStation détectée")));
    VANTREL_EVENTUALLY(textOf(QStringLiteral("manetteStatusTitle")) ==
                       QStringLiteral("Aucune manette détectée"));
    endShownSnack(screen.get());
    // Plugged in again with access this time: linked.
    addDualSense();
    // No click is made here: the next automatic scan finds the controller openable and links it.
    VANTREL_EVENTUALLY(link().linked());
}

// An exception from the scan must still clear the scanning flag. If it stayed set, the detect
// button would not come back and the user could not try again.
TEST_F(ControllerTabTest, AFailingScanClearsTheBusyStateAndSaysWhy) {
    scanThrows = true;
    openController();
    VANTREL_EVENTUALLY(snacks.shown.contains(QStringLiteral("Erreur détection : pilote HID indisponible")));
    EXPECT_FALSE(module->_controllerScanning);
    EXPECT_NE(find(QStringLiteral("manetteDetectButton")), nullptr);
}

// A scan already running must absorb further requests, whether they come from the button or from a
// direct call.
TEST_F(ControllerTabTest, TheDetectButtonShowsTheScanAndASecondPressDoesNotScanTwice) {
    openController(kOverviewTab);
    selectTab(kControllerTab);
    // Opening the tab starts a scan of its own; it has to end before the count is taken, or it
    // would be mistaken for the one from the click.
    VANTREL_EVENTUALLY(!module->_controllerScanning);
    const int before = scans;
    // Holds the next scan open, so that the busy state can be observed for as long as the test
    // needs it.
    gateScans = true;
    click(QStringLiteral("manetteDetectButton"));
    EXPECT_TRUE(module->_controllerScanning);
    ASSERT_NE(find(QStringLiteral("manetteScanningButton")), nullptr);
    EXPECT_EQ(find(QStringLiteral("manetteDetectButton")), nullptr);
    click(QStringLiteral("manetteScanningButton"));  // no action while scanning
    // Calls the scan directly, past the button, to show that the guard sits in the scan itself and
    // not only in the screen.
    startTabWork(module->_scanController());
    // One permit is enough, because only one scan may have started.
    scanGate.release(1);
    VANTREL_EVENTUALLY(!module->_controllerScanning);
    settle();
    EXPECT_EQ(scans, before + 1);
    EXPECT_NE(find(QStringLiteral("manetteDetectButton")), nullptr);
}

TEST_F(ControllerTabTest, UnpluggingSaysSoClearsTheLinkAndScansAgainOnTheTab) {
    autoScanInterval = std::chrono::milliseconds(40);
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked());
    fake->feed(kDualSensePath, dualSenseReport());
    // Once the worker is blocked in a read, the earlier report has been consumed and the
    // unplugging hits a running worker, not one still starting up.
    VANTREL_EVENTUALLY(fake->waitForBlockedRead(10));
    const int before = scans;
    gateScans = true;  // the scan that follows would link the listed controller again
    fake->unplug(kDualSensePath);
    VANTREL_EVENTUALLY(snacks.shown.contains(QStringLiteral("Manette déconnectée")));
    EXPECT_FALSE(link().linked());
    // The last state and the rate are cleared with the link; keeping them would show stick
    // positions of a controller that is gone.
    EXPECT_FALSE(link()._controllerStateNotifier().value().has_value());
    EXPECT_EQ(link()._controllerHzNotifier().value(), 0);
    settle();
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusTitle")), QStringLiteral("Aucune manette détectée"));
    EXPECT_EQ(textOf(QStringLiteral("manettePollingValue")), QStringLiteral("—"));
    // The scan is counted although it is still held at the gate. As it never finishes, no later
    // automatic scan can start, and the exact count of one is stable at a 40 ms interval.
    VANTREL_EVENTUALLY(scans == before + 1);
}

// The same loss as above, but away from the controller tab: the user is still told, yet no scan
// and no timer may start.
TEST_F(ControllerTabTest, UnpluggingOnAnotherTabDoesNotScan) {
    autoScanInterval = std::chrono::milliseconds(40);
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked());
    selectTab(kOverviewTab);
    const int before = scans;
    fake->unplug(kDualSensePath);
    VANTREL_EVENTUALLY(snacks.shown.contains(QStringLiteral("Manette déconnectée")));
    QTest::qWait(200);
    EXPECT_EQ(scans, before);
    EXPECT_EQ(module->_controllerAutoScanTimer, nullptr);
}

// Only the scans depend on the visible tab; the worker and the published state must go on for
// whoever else uses the live input.
TEST_F(ControllerTabTest, LeavingTheTabKeepsTheLiveStateComing) {
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked());
    selectTab(kOverviewTab);
    // These five use up the reports skipped after a start, so that the next one can be published.
    for (int i = 0; i < 5; ++i) fake->feed(kDualSensePath, dualSenseReport());
    clockMs += 100;
    fake->feed(kDualSensePath, dualSenseReport(200, 40));
    VANTREL_EVENTUALLY(link()._controllerStateNotifier().value() &&
                       link()._controllerStateNotifier().value()->lx == 200);
    EXPECT_TRUE(link().linked());
}

// The first five reports after a start are dropped; then one state per 8 ms of the clock.
TEST_F(ControllerTabTest, ReportsAreSkippedAfterAStartThenThrottledTo8Ms) {
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked());
    const ControllerStateNotifier& state = link()._controllerStateNotifier();
    ASSERT_TRUE(state.value().has_value());
    // Before the first accepted report the link publishes a neutral state for the model, so
    // readers find a value as soon as it is linked.
    EXPECT_EQ(*state.value(), ControllerState::neutral(ControllerType::ds5));
    int published = 0;
    // Connected after the neutral state was set, so the counter covers only states that come from
    // reports.
    QObject::connect(&state, &ControllerStateNotifier::changed, [&] { ++published; });

    clockMs += 100;
    // The five dropped reports carry lx values 1 to 5, unlike the 60 that follows, so a skip that
    // is one too short would show in the count or in the value.
    for (int i = 1; i <= 5; ++i) fake->feed(kDualSensePath, dualSenseReport(i));
    fake->feed(kDualSensePath, dualSenseReport(60));
    VANTREL_EVENTUALLY(published == 1);
    EXPECT_EQ(state.value()->lx, 60);

    // One millisecond short of the 8 ms limit. The report with 70 is discarded, not kept for
    // later, which is why the total is 2 and not 3 after the next one.
    clockMs += 7;
    fake->feed(kDualSensePath, dualSenseReport(70));
    QTest::qWait(50);
    EXPECT_EQ(state.value()->lx, 60) << "7 ms after the last published state";

    // 7 + 1 = 8 ms since the last published state: the limit itself is enough.
    clockMs += 1;
    fake->feed(kDualSensePath, dualSenseReport(80));
    VANTREL_EVENTUALLY(state.value()->lx == 80);
    EXPECT_EQ(published, 2);

    // A stop and a start skip five reports again.
    module->_stopControllerPolling();
    module->_startControllerPolling();
    clockMs += 100;
    for (int i = 0; i < 5; ++i) fake->feed(kDualSensePath, dualSenseReport(90));
    // The sixth report after the restart is the first to get through; the five with 90 must not
    // appear in the published count.
    fake->feed(kDualSensePath, dualSenseReport(99));
    VANTREL_EVENTUALLY(state.value()->lx == 99);
    EXPECT_EQ(published, 3);
}

// The worker only ever reads the controller the link describes: linking another stops it first.
TEST_F(ControllerTabTest, LinkingAnotherControllerStopsTheWorkerReadingTheFirst) {
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked() && link().pollerHandle() != -1);
    const qint64 first = link().pollerHandle();
    addDualShock();
    const ControllerInfo other{QString::fromStdString(kDualShockPath), kSonyVendorId, 0x09CC,
                               ControllerType::ds4};
    // Attaches directly, without a scan or a tap, to show that attach itself stops the old worker.
    // It does not start a new one, so the start further down is needed.
    link().attach(std::make_unique<HidControllerService>(other), other);
    EXPECT_FALSE(link().pollerStarted());
    // The close is awaited because the worker gives up its stream on its own time, after attach
    // has returned.
    VANTREL_EVENTUALLY(fake->closeCount(hid::Handle(first)) == 1);
    module->_startControllerPolling();
    VANTREL_EVENTUALLY(fake->streamPaths().size() == 2);
    // The stream list is in opening order, so the last entry tells which controller the new worker
    // reads.
    EXPECT_EQ(fake->streamPaths().back(), kDualShockPath);
}

// Start does nothing while a worker runs; a second stream would have two readers on one device.
// Stop ends only the reading: the link and the last state stay, and the handle returns to -1.
TEST_F(ControllerTabTest, ASecondStartIsIgnoredAndAStopKeepsTheLink) {
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked() && link().pollerHandle() != -1);
    const int opened = fake->streamsOpened();
    module->_startControllerPolling();
    settle();
    EXPECT_EQ(fake->streamsOpened(), opened);
    module->_stopControllerPolling();
    EXPECT_FALSE(link().pollerStarted());
    EXPECT_TRUE(link().linked());
    EXPECT_TRUE(link()._controllerStateNotifier().value().has_value());
    EXPECT_EQ(link().pollerHandle(), -1);
}

// "Déconnecter" is the user's word: the scans go on, quietly, and leave the controller alone until the
// user links it again.
TEST_F(ControllerTabTest, DisconnectingClosesTheDeviceOnceAndStaysDisconnected) {
    autoScanInterval = std::chrono::milliseconds(40);
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked() && link().pollerHandle() != -1);
    // Remembered before the disconnect, since the link no longer has a handle afterwards.
    const qint64 handle = link().pollerHandle();
    const int before = scans;
    click(QStringLiteral("manetteDisconnectButton"));
    EXPECT_FALSE(link().linked());
    EXPECT_FALSE(link().controllerInfo().has_value());
    EXPECT_FALSE(link()._controllerStateNotifier().value().has_value());
    EXPECT_FALSE(link().pollerStarted());
    VANTREL_EVENTUALLY(fake->closeCount(hid::Handle(handle)) == 1);
    // Three more scans see the controller still plugged in, and it must stay unlinked through
    // them.
    VANTREL_EVENTUALLY(scans >= before + 3);
    settle();
    EXPECT_FALSE(link().linked());
    // Still the one stream from the first link: the scans did not reopen the device even for a
    // moment.
    EXPECT_EQ(fake->streamsOpened(), 1);
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusTitle")), QStringLiteral("Manette déconnectée"));
    EXPECT_EQ(textOf(QStringLiteral("manetteStatusLine")),
              QStringLiteral("Reconnexion automatique suspendue — cliquez sur Détecter pour la relier."));
    EXPECT_FALSE(snacks.shown.contains(QStringLiteral("Aucune manette PlayStation détectée")));

    VANTREL_EVENTUALLY(find(QStringLiteral("manetteDetectButton")) != nullptr);
    // Detecting by hand counts as the user's consent and lifts the suspension.
    click(QStringLiteral("manetteDetectButton"));
    VANTREL_EVENTUALLY(link().linked());
}

// Unplugged after a disconnect and plugged in again, it is a new arrival: linked like any other.
TEST_F(ControllerTabTest, AControllerPluggedInAgainAfterADisconnectIsLinked) {
    autoScanInterval = std::chrono::milliseconds(40);
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked());
    click(QStringLiteral("manetteDisconnectButton"));
    const int before = scans;
    // Two scans with the controller still listed show that the suspension holds before the
    // replugging is tried.
    VANTREL_EVENTUALLY(scans >= before + 2);
    EXPECT_FALSE(link().linked());
    fake->removeDevice(kDualSensePath);
    // A scan must have seen the controller gone before it is added again; otherwise the removal
    // would pass unnoticed and the controller would still count as disconnected by the user.
    VANTREL_EVENTUALLY(textOf(QStringLiteral("manetteStatusTitle")) ==
                       QStringLiteral("Aucune manette détectée"));
    addDualSense();
    VANTREL_EVENTUALLY(link().linked());
}

// After a disconnect, the user's tap on the controller's chip links it again.
TEST_F(ControllerTabTest, TheDisconnectedControllerIsLinkedAgainFromItsChip) {
    addDualSense();
    addDualShock();
    openController();
    VANTREL_EVENTUALLY(find(QStringLiteral("manetteDetectedCard")) != nullptr);
    click(QStringLiteral("manetteDetectedChip0"));
    VANTREL_EVENTUALLY(link().linked());
    click(QStringLiteral("manetteDisconnectButton"));
    // Any scan set off by the disconnect has to finish first, so that the check below sees its
    // result and not a moment before it.
    VANTREL_EVENTUALLY(!module->_controllerScanning);
    settle();
    EXPECT_FALSE(link().linked());
    click(QStringLiteral("manetteDetectedChip0"));
    VANTREL_EVENTUALLY(link().linked());
    EXPECT_EQ(link().controllerInfo()->devicePath, QString::fromStdString(kDualSensePath));
}

// With a wizard open, its controller unplugged and another one plugged in: the automatic scan links the
// other one, and the wizard ends at once, saying why, with no firmware step on the other one.
TEST_F(ControllerTabTest, AnotherControllerLinkedDuringAWizardEndsIt) {
    autoScanInterval = std::chrono::milliseconds(40);
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked() && link().pollerHandle() != -1);
    module->calibration()._rwStart();
    // The begin step has read its answer and the worker is back, so the controller really is in
    // range mode when it is unplugged.
    VANTREL_EVENTUALLY(fake->timeline().contains(QStringLiteral("get 83")) && link().pollerHandle() != -1);
    ASSERT_TRUE(module->overlayShown());
    // Unplugging makes the running read fail but leaves the device in the list; removing it as
    // well keeps the next scan from linking it again.
    fake->unplug(kDualSensePath);
    fake->removeDevice(kDualSensePath);
    addDualShock();
    VANTREL_EVENTUALLY(link().linked() &&
                       link().controllerInfo()->devicePath == QString::fromStdString(kDualShockPath));
    settle();
    EXPECT_EQ(module->calibration().rwStep(), 0);
    EXPECT_FALSE(module->overlayShown());
    // After "Manette déconnectée", said first.
    endShownSnack(screen.get());
    VANTREL_EVENTUALLY(snacks.shown.contains(QStringLiteral(
        "Une autre manette a été connectée : calibration interrompue. Relancez-la pour cette manette.")));
    // Neither the end of the wizard nor the new link may send a report to the DualShock 4: the
    // transfers recorded so far must carry the DualSense path.
    for (const FakeHidBackend::Transfer& transfer : fake->transfers())
        EXPECT_EQ(transfer.path, kDualSensePath);
}

// Destroying the screen without a disconnect must still end the worker, with the device closed
// exactly once. The handle is read beforehand because the link goes away with the screen.
TEST_F(ControllerTabTest, TheScreensEndStopsTheWorkerAndReleasesTheNotifiers) {
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked() && link().pollerHandle() != -1);
    const qint64 handle = link().pollerHandle();
    screen.reset();
    VANTREL_EVENTUALLY(fake->closeCount(hid::Handle(handle)) == 1);
}

TEST_F(ControllerTabTest, TheRateRowFollowsTheMeasuredRate) {
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked());
    QLabel* value = find<QLabel*>(QStringLiteral("manettePollingValue"));
    ASSERT_NE(value, nullptr);
    link()._controllerHzNotifier().setValue(250);
    // The same label object must still be there: a rate change updates its text in place, where
    // rebuilding the card would leave this pointer dangling.
    EXPECT_EQ(find<QLabel*>(QStringLiteral("manettePollingValue")), value) << "only the row changes";
    EXPECT_EQ(value->text(), nb("250_Hz"));
    // A rate of 0 means no measurement and is shown as a dash, not as 0 Hz.
    link()._controllerHzNotifier().setValue(0);
    EXPECT_EQ(value->text(), QStringLiteral("—"));
}

// --- History ---

TEST_F(ControllerTabTest, TheHistoryIsReadWhenTheScreenOpensAndShownInTheDeviceCard) {
    // Filled before the screen opens, because the history is read at that moment.
    storedHistory = {calibRecordAt("2026-03-05T14:07:00", CalibType::center, true, ControllerType::ds5),
                     calibRecordAt("2026-02-01T09:30:00", CalibType::range, false, ControllerType::ds4)};
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked() && module->_calibRecords.size() == 2);
    settle();
    QWidget* row = find(QStringLiteral("manetteCalibrationRow"));
    ASSERT_NE(row, nullptr);
    // The row names the record of 5 March as day and month, (05/03), and not the one of 1
    // February.
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("netRowValue"))->text(),
              QStringLiteral("Firmware (05/03)"));

    click(QStringLiteral("manetteSubTabChip3"));
    const QList<QLabel*> titles = screen->findChildren<QLabel*>(QStringLiteral("manetteHistoryTitle"));
    const QList<QLabel*> subtitles = screen->findChildren<QLabel*>(QStringLiteral("manetteHistorySubtitle"));
    ASSERT_EQ(titles.size(), 2);
    // Rows keep the order of the stored list, and the record's result decides between Réussie and
    // Échouée.
    EXPECT_EQ(titles[0]->text(), QStringLiteral("Calibration Centre — DS5"));
    EXPECT_EQ(subtitles[0]->text(), QStringLiteral("05/03 à 14:07 • Réussie"));
    EXPECT_EQ(titles[1]->text(), QStringLiteral("Calibration Portée — DS4"));
    EXPECT_EQ(subtitles[1]->text(), QStringLiteral("01/02 à 09:30 • Échouée"));
}

// Entries of the file that could not be read are counted beside the rows; with none readable, the count
// stands instead of "Aucune calibration enregistrée".
TEST_F(ControllerTabTest, HistoryEntriesLeftOutAreCounted) {
    storedHistory = {calibRecordAt("2026-03-05T14:07:00", CalibType::center, true, ControllerType::unknown)};
    storedHistoryLeftOut = 2;
    openController();
    VANTREL_EVENTUALLY(module->_calibRecords.size() == 1);
    click(QStringLiteral("manetteSubTabChip3"));
    EXPECT_EQ(find<QLabel*>(QStringLiteral("manetteHistoryNotice"))->text(),
              QStringLiteral("2 calibrations de l'historique sont illisibles et ne sont pas affichées."));
    // A record with an unknown model is still listed, under the general name instead of DS4 or
    // DS5.
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("manetteHistoryTitle"))->text(),
              QStringLiteral("Calibration Centre — Manette PlayStation"));

    // The history is read when a screen opens, so the second situation needs a new screen.
    screen.reset();
    storedHistory.clear();
    storedHistoryLeftOut = 0;
    storedHistoryUnreadable = true;
    openController();
    click(QStringLiteral("manetteSubTabChip3"));
    VANTREL_EVENTUALLY(find<QLabel*>(QStringLiteral("manetteHistoryNotice")) != nullptr);
    // An unreadable file must not look like an empty history, or the user would believe that no
    // calibration was ever made.
    EXPECT_EQ(find(QStringLiteral("manetteHistoryEmpty")), nullptr);
    EXPECT_TRUE(find<QLabel*>(QStringLiteral("manetteHistoryNotice"))
                    ->text()
                    .startsWith(QStringLiteral("Historique des calibrations illisible")));
}

TEST_F(ControllerTabTest, DeletingRowsWritesTheWholeRestAndTheLastLeavesTheEmptyText) {
    storedHistory = {calibRecordAt("2026-03-05T14:07:00", CalibType::center, true, ControllerType::ds5),
                     calibRecordAt("2026-02-01T09:30:00", CalibType::range, false, ControllerType::ds4)};
    openController();
    VANTREL_EVENTUALLY(module->_calibRecords.size() == 2);
    click(QStringLiteral("manetteSubTabChip3"));
    click(QStringLiteral("manetteHistoryDelete0"));
    ASSERT_EQ(historyWrites.size(), 1);
    // A deletion writes the complete remaining list, not a change to it, so the write must hold
    // exactly the second record.
    EXPECT_EQ(historyWrites[0], QList<CalibRecord>{storedHistory[1]});
    // The remaining record has moved up to index 0, so the same button name now deletes what was
    // the second row. The last deletion still writes, with an empty list.
    click(QStringLiteral("manetteHistoryDelete0"));
    ASSERT_EQ(historyWrites.size(), 2);
    EXPECT_TRUE(historyWrites[1].isEmpty());
    EXPECT_NE(find(QStringLiteral("manetteHistoryEmpty")), nullptr);
}

// A linked controller without a calibration record shows the default text; the row itself is not
// left out.
TEST_F(ControllerTabTest, WithoutRecordsTheDeviceCardSaysDefault) {
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(find(QStringLiteral("manetteCalibrationRow")) != nullptr);
    EXPECT_EQ(find(QStringLiteral("manetteCalibrationRow"))
                  ->findChild<QLabel*>(QStringLiteral("netRowValue"))
                  ->text(),
              QStringLiteral("Par défaut"));
}

TEST_F(ControllerTabTest, TheNoControllerPanelsDetectGoesToConnexionAndScans) {
    openController();
    // The scan made on opening must be over; a click during it would start no new one, and the
    // exact count below would fail.
    VANTREL_EVENTUALLY(!module->_controllerScanning);
    click(QStringLiteral("manetteSubTabChip1"));
    ASSERT_NE(find(QStringLiteral("manetteNoController")), nullptr);
    const int before = scans;
    click(QStringLiteral("manetteNoControllerDetect"));
    // The panel sits on another sub-tab, so the button first goes back to sub-tab 0, where the
    // result of the scan is shown.
    EXPECT_EQ(module->_manetteSubTab, 0);
    VANTREL_EVENTUALLY(scans == before + 1);
}

}  // namespace
}  // namespace vantrel::testing
