/*
 * Drives the polling rate tab through a real screen and checks what the user sees for each driver
 * state and each outcome of an operation. A test first scripts the fake driver (status, devices,
 * results), then opens the tab, finds widgets by object name and clicks them, and finally reads
 * the widgets, the snack texts and the driver's ordered call log. Scripting has to come before the
 * read it should affect, and a later change shows only after another scan or operation. The hold
 * flags and their gates stop a driver call halfway, so that the views in between can be looked at.
 * Two tests run the live service over a fake process launcher instead, and parameterised suites
 * repeat one scenario over memory integrity states, restarts, failures and timeouts.
 */
#include "tests/app/polling_rate_tab/polling_rate_tab_fixture.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"
#include "tests/support/unit_text.h"

#include <QScopeGuard>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace {

// The fake driver writes these ids as they are into its call log, as in "apply <id> <rate> [<other
// ids>]", so the tests build their expected log lines from them. They must differ, or the selected
// device could not be told from the ones that go along.
const char* const kPadId = "USB\\VID_054C&PID_0CE6\\5&1";
const char* const kMouseLikeId = "USB\\VID_045E&PID_028E\\7&2";

TEST_F(PollingRateTabTest, WithoutDriverTheFirstLoadGivesWayToTheInstallCard) {
    // The status values are, in order: installed, load blocked, memory integrity on, memory
    // integrity could be read, and installed state could not be read. Values left out keep their
    // defaults. Here the first one, false, is what leads to the install card.
    driver.status = {false, false, false};
    // The scan is held so that the first load view is still up when it is looked for. Without the
    // hold the scan could end first and the install card would already have replaced it.
    driver.holdScan = true;
    openAndSelect();
    VANTREL_EVENTUALLY(find("prFirstLoadView") != nullptr);
    driver.scanGate.open();
    VANTREL_EVENTUALLY(find("prInstallView") != nullptr);
    EXPECT_NE(find<QPushButton>("prInstallButton"), nullptr);
    EXPECT_EQ(find("prPillInstalled"), nullptr);
}

// The live services on this machine: no reg, no PowerShell, no driver: never a success (the build's
// digest stood in for, so that the install is offered at all).
TEST_F(PollingRateTabTest, OnThisMachineTheStatusReadFailsAndTheInstallCardShows) {
    TempHome home;
    FakeProcessLauncher fake;
    fake.failToStart(QStringLiteral("reg"));
    fake.failToStart(QStringLiteral("powershell"));
    // A digest for one build is enough for the install button to be offered. The next test sets
    // none and gets no button, so without this override the click further down would have nothing
    // to press.
    PollingRateService::_overrideDriverForTests(
        home.temp(), {{QStringLiteral("NoPatch"),
                       QStringLiteral("5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef")}});
    // Declared after the temporary home and the launcher, so it runs before they are destroyed. It
    // also runs when the ASSERT below leaves the test early; otherwise the override would stay set
    // for the tests that follow in the same process.
    const auto restore = qScopeGuard([] { PollingRateService::_overrideDriverForTests(std::nullopt); });
    // Set before the screen is opened, so that the tab is built on the live service and not on the
    // fixture's fake driver.
    tabModules = {boosttabs::makePollingRateModule};
    open({kOverviewTab, std::nullopt, {}});
    screen->show();
    await(screen->_selectTab(kPollingRateTab));
    VANTREL_EVENTUALLY(find("prInstallView") != nullptr);
    auto* install = find<QPushButton>("prInstallButton");
    ASSERT_NE(install, nullptr);
    install->click();
    VANTREL_EVENTUALLY(!snacks.shown.isEmpty());
    // Only the prefix is compared, since the rest is the reason given for the failed start. The
    // red colour checked below is what tells this apart from a success message with the same
    // beginning.
    EXPECT_TRUE(snacks.shown.last().startsWith(QStringLiteral("Installation : ")))
        << snacks.shown.last().toStdString();
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
    // A failed install has to bring the button back in place of the progress, so that the user can
    // try again.
    VANTREL_EVENTUALLY(find("prInstallButton") != nullptr);
    EXPECT_EQ(find("prPillInstalled"), nullptr);
}

// A version built without the driver's digest could only fail its install after a prompt: the card
// says the install is not available in this version and offers no button. The live services of this
// build ship no digest.
TEST_F(PollingRateTabTest, AVersionWithoutTheDriversDigestOffersNoInstall) {
    TempHome home;
    FakeProcessLauncher fake;
    // Only reg is made to fail. PowerShell is not expected to be started at all, and the loop at
    // the end checks that against the launcher's record of calls.
    fake.failToStart(QStringLiteral("reg"));
    tabModules = {boosttabs::makePollingRateModule};
    open({kOverviewTab, std::nullopt, {}});
    screen->show();
    await(screen->_selectTab(kPollingRateTab));
    // The first scan's answer comes on its own time on a loaded machine: the card is laid out again then.
    VANTREL_EVENTUALLY(find("prInstallUnavailable") != nullptr && find("prInstallUnavailable")->isVisible());
    EXPECT_EQ(find("prInstallButton"), nullptr);
    EXPECT_EQ(find<QLabel>("prInstallUnavailable")->text(),
              QStringLiteral("Installation indisponible dans cette version"));
    // The text must not tell the user to install when there is no button to do it with.
    EXPECT_FALSE(find<QLabel>("prInstallText")->text().contains(QStringLiteral("installez")));
    for (const FakeProcessLauncher::Call& call : fake.calls())
        EXPECT_NE(call.program, QStringLiteral("powershell")) << "nothing elevated was started";
}

// With the driver installed by an earlier version, what needs a build this version lacks is greyed with
// the reason; the restore and the uninstall need none and stay.
TEST_F(PollingRateTabTest, RatesWhoseBuildIsNotShippedAreGreyedAndTheRestoreStays) {
    PollingDevice pad = pollingPad("DualSense (PS5)", 2, kPadId);
    // The filter flag is what makes the restore button usable in this test. On a device without it
    // there would be nothing to restore.
    pad.hasHidusbfFilter = true;
    pad.currentRateHz = 1000;
    driver.devices = {pad};
    // Only the fastest build is missing. The 8000 chip goes grey while 4000 stays usable, so the
    // rate shared by the names "2khz-4khz" and "4khz-8khz" is served by the slower build.
    driver.unshippedBuilds = {QStringLiteral("4khz-8khz")};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prChip_8000") != nullptr);
    EXPECT_FALSE(find("prChip_8000")->isEnabled());
    EXPECT_TRUE(find("prChip_4000")->isEnabled());
    EXPECT_TRUE(find("prChip_1000")->isEnabled());
    EXPECT_FALSE(find("prEasyApplyButton")->isEnabled()) << "its 8 kHz needs the missing build";
    // Apply goes by the selected rate and not by the fastest one, so it stays usable while the
    // easy button, tied to 8 kHz here, does not.
    EXPECT_TRUE(find("prApplyButton")->isEnabled());
    ASSERT_NE(find<QLabel>("prRatesUnavailableNote"), nullptr);
    EXPECT_TRUE(find<QLabel>("prRatesUnavailableNote")->text().startsWith(QStringLiteral("Les taux grisés")));

    // With all three builds missing no rate can be set. The note then changes from "the greyed
    // rates" to the whole setting being unavailable, and both apply buttons go grey.
    driver.unshippedBuilds = {QStringLiteral("NoPatch"), QStringLiteral("2khz-4khz"),
                              QStringLiteral("4khz-8khz")};
    // The tab learns of the new build list only through a scan. Settling afterwards lets the
    // detail be laid out again before its chips are looked up.
    await(module->_prScan());
    settle();
    // One chip per missing build: 125 for the slowest choice, 1000 in the middle and 8000 at the
    // top. The restore, checked below, does not depend on them.
    for (const char* chip : {"prChip_125", "prChip_1000", "prChip_8000"})
        EXPECT_FALSE(find(chip)->isEnabled());
    EXPECT_FALSE(find("prApplyButton")->isEnabled());
    EXPECT_FALSE(find("prEasyApplyButton")->isEnabled());
    EXPECT_TRUE(find("prRestoreButton")->isEnabled());
    EXPECT_TRUE(find<QLabel>("prRatesUnavailableNote")
                    ->text()
                    .startsWith(QStringLiteral("Réglage du taux indisponible dans cette version")));
}

TEST_F(PollingRateTabTest, TheStatusIsReadAtScreenStartWithoutAScan) {
    driver.status = {true, true, false, true};
    open({kOverviewTab, std::nullopt, {}});
    settle();
    // The module may not exist yet on the first looks, hence the null check before its status is
    // read.
    VANTREL_EVENTUALLY(module && module->_prStatus().loadFailed);
    // Opening the screen on another tab costs exactly one status read. The scan and the device
    // watcher must wait until this tab is selected, so a count above zero for either means that
    // work began too early.
    EXPECT_EQ(driver.countOf(QStringLiteral("status")), 1);
    EXPECT_EQ(driver.countOf(QStringLiteral("scan")), 0);
    EXPECT_EQ(driver.countOf(QStringLiteral("watch start")), 0);
}

TEST_F(PollingRateTabTest, ABlockedDriverShowsTheBannerAndBothPills) {
    driver.status = {true, true, false, true};
    driver.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prInstalledView") != nullptr);
    // A blocked driver is still an installed one: the installed view stays, with the banner on
    // top, and the blocked pill is added to the installed pill instead of replacing it.
    EXPECT_NE(find("prBlockedBanner"), nullptr);
    EXPECT_NE(find("prPillInstalled"), nullptr);
    EXPECT_NE(find("prPillBlocked"), nullptr);
}

// Windows would not say whether it blocked the driver: no banner would read as "not blocked", so the tab
// says it could not read it.
TEST_F(PollingRateTabTest, AnUnreadLoadStateIsSaidInsteadOfHidingTheBanner) {
    driver.status = {true, false, false, true};
    // The second status value is false here, which alone would read as "not blocked". This flag
    // says that the value was never read, so the blocked banner and pill must be absent and the
    // unknown ones present.
    driver.status.loadFailedUnread = true;
    driver.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prInstalledView") != nullptr);
    EXPECT_EQ(find("prBlockedBanner"), nullptr);
    EXPECT_EQ(find("prPillBlocked"), nullptr);
    ASSERT_NE(find("prLoadUnreadBanner"), nullptr);
    EXPECT_NE(find("prPillLoadUnknown"), nullptr);
    // The label with the sentence is not looked up by name, so the labels inside the banner are
    // searched and one that starts with the expected words is enough.
    const QList<QLabel*> labels = find("prLoadUnreadBanner")->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text().startsWith(QStringLiteral("Windows n'a pas laissé lire"));
    }));
}

TEST_F(PollingRateTabTest, ChipsFollowThePortSpeedAndTheWidthSetsTheLayout) {
    // The number after the name is the port speed: 1 ends the chips at 1000 Hz, while 2 goes on to
    // 8000 Hz. The first row is selected on opening, so the checks up to the click concern the
    // full-speed pad only.
    driver.devices = {pollingPad("A full-speed pad", 1, kPadId),
                      pollingPad("B high-speed pad", 2, kMouseLikeId)};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prDetailContent") != nullptr);
    EXPECT_NE(find("prChip_1000"), nullptr);
    EXPECT_EQ(find("prChip_2000"), nullptr);
    EXPECT_EQ(find<QPushButton>("prEasyApplyButton")->text(),
              QStringLiteral("Overclock automatique — 1 kHz"));
    EXPECT_TRUE(find("prBody")->property("wide").toBool());

    // Choosing the other row rebuilds the chips for its port: 2000 was absent a moment ago and
    // must now be there, and the easy button must go from 1 kHz to 8 kHz. Settling first keeps the
    // lookups from finding the previous detail.
    QTest::mouseClick(find("prDeviceRow_1"), Qt::LeftButton);
    settle();
    for (const char* chip : {"prChip_125", "prChip_250", "prChip_500", "prChip_1000", "prChip_2000",
                             "prChip_4000", "prChip_8000"})
        EXPECT_NE(find(chip), nullptr) << chip;
    EXPECT_EQ(find<QPushButton>("prEasyApplyButton")->text(),
              QStringLiteral("Overclock automatique — 8 kHz"));
    EXPECT_TRUE(find("prDeviceRow_1")->property("selected").toBool());

    // The default window is wide enough for the wide layout, and 900 pixels is not. The body is
    // looked up again on each try and checked for null, because the layout change may replace the
    // widget in the meantime.
    screen->resize(900, 760);
    VANTREL_EVENTUALLY(find("prBody") && !find("prBody")->property("wide").toBool());
}

TEST_F(PollingRateTabTest, AStoredRateOffTheChipsMarksOneKilohertzAndKeepsItsBadge) {
    PollingDevice pad = pollingPad("DualSense (PS5)", 2, kPadId);
    pad.hasHidusbfFilter = true;
    // 750 matches none of the chips (125, 250, 500, 1000 and so on). The marked chip falls back to
    // 1000, the rate an apply would send, while the badge goes on showing the 750 Hz that is
    // stored.
    pad.currentRateHz = 750;
    driver.devices = {pad};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prChip_1000") != nullptr);
    EXPECT_TRUE(find<QPushButton>("prChip_1000")->isChecked());
    EXPECT_EQ(find<QLabel>("prDeviceBadge")->text(), QStringLiteral("Overclocké · 750 Hz"));
    EXPECT_TRUE(find<QPushButton>("prRestoreButton")->isEnabled());
    // The same flag works both ways: a filtered device enables its restore and blocks the
    // uninstall of the driver until it has been restored.
    EXPECT_FALSE(find<QPushButton>("prUninstallButton")->isEnabled());
}

// One memory integrity state with what the tab must show for it. The pill marks only a state that
// could not be read, whereas the note is there in both cases with its own wording.
struct HvciCase {
    const char* what;
    PollingGlobalStatus status;
    bool unknownPill;
    QString note;
};

class PollingRateHvciTest : public PollingRateTabTest, public ::testing::WithParamInterface<HvciCase> {};

// Memory integrity on, or not read (it may be on): eight kilohertz is applied as one, and the buttons say
// so before the click and while the apply runs.
TEST_P(PollingRateHvciTest, EightKilohertzIsAppliedAsOneAndTheButtonsSaySo) {
    driver.status = GetParam().status;
    driver.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prChip_8000") != nullptr);
    EXPECT_EQ(find("prPillHvciUnknown") != nullptr, GetParam().unknownPill);
    EXPECT_EQ(find<QPushButton>("prEasyApplyButton")->text(),
              QStringLiteral("Overclock automatique — 1 kHz"));
    ASSERT_NE(find<QLabel>("prFastRatesNote"), nullptr);
    EXPECT_EQ(find<QLabel>("prFastRatesNote")->text(), GetParam().note);
    // The 8 kHz chip can still be chosen and stays checked, but the apply button names the rate
    // that will really go out: 8000 is limited to 1000, so it reads 1 kHz.
    click("prChip_8000");
    EXPECT_TRUE(find<QPushButton>("prChip_8000")->isChecked());
    EXPECT_EQ(find<QPushButton>("prApplyButton")->text(), QStringLiteral("Appliquer 1 kHz"));
    // Holding the apply keeps the operation running, so that the button's text can be read again
    // in the middle of it.
    driver.holdApply = true;
    click("prEasyApplyButton");
    // The log line gives the device, the rate sent and, in brackets, the other filtered devices
    // that go along. The brackets are empty because this pad is the only device.
    VANTREL_EVENTUALLY(driver.countOf(QStringLiteral("apply %1 1000 []").arg(QLatin1String(kPadId))) == 1);
    EXPECT_EQ(find<QPushButton>("prEasyApplyButton")->text(),
              QStringLiteral("Overclock automatique — 1 kHz"));
    driver.applyGate.open();
    // After the apply the selection moves from the 8000 that was clicked to the 1000 that was
    // applied. The chip is checked for null first, since the view may be rebuilding when it is
    // looked up.
    VANTREL_EVENTUALLY(find("prChip_1000") && find<QPushButton>("prChip_1000")->isChecked());
    EXPECT_EQ(module->_prSelectedHz(), 1000);
    VANTREL_EVENTUALLY(!snacks.shown.isEmpty());
    EXPECT_EQ(snacks.shown.value(0), QStringLiteral("Polling rate appliqué : 1 kHz"));
    // The applied view ends on its own. Waiting for that, and for the operation to finish, keeps
    // the test from being torn down halfway through it.
    VANTREL_EVENTUALLY(!module->_prBusy() && !module->_prApplied());
}

// Both states lead to the same limit of 1 kHz. "On" has the third and fourth status values true,
// meaning on and read. "Unread" has both false: the "off" there was never confirmed, so it is
// treated as possibly on. The notes are compared in full, including the non-breaking space between
// 1 and kHz.
INSTANTIATE_TEST_SUITE_P(
    MemoryIntegrity, PollingRateHvciTest,
    ::testing::Values(
        HvciCase{
            "On",
            {true, false, true, true},
            false,
            QStringLiteral("Memory Integrity (isolation du noyau) est activée : désactivez-la pour dépasser "
                           "1\u00A0kHz.")},
        HvciCase{
            "Unread",
            {true, false, false, false},
            true,
            QStringLiteral("État de Memory Integrity (isolation du noyau) inconnu : le taux reste limité à "
                           "1\u00A0kHz.")}),
    [](const ::testing::TestParamInfo<HvciCase>& info) { return info.param.what; });

// Memory integrity known to be off: the high-speed port's 8 kHz is what the buttons name and what goes out.
TEST_F(PollingRateTabTest, WithMemoryIntegrityOffEightKilohertzGoesAsNamedWithoutANote) {
    // Port speed 3 gets the same 8 kHz as speed 2. No status is set, so this relies on the
    // fixture's default, a driver that is installed with memory integrity read as off.
    driver.devices = {pollingPad("DualSense (PS5)", 3, kPadId)};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prEasyApplyButton") != nullptr);
    EXPECT_EQ(find("prFastRatesNote"), nullptr);
    // Choosing a chip changes only the apply button. The easy button keeps the best rate for the
    // port, and its click must send 8000 even though 4000 is selected.
    click("prChip_4000");
    EXPECT_EQ(find<QPushButton>("prApplyButton")->text(), QStringLiteral("Appliquer 4 kHz"));
    EXPECT_EQ(find<QPushButton>("prEasyApplyButton")->text(),
              QStringLiteral("Overclock automatique — 8 kHz"));
    click("prEasyApplyButton");
    VANTREL_EVENTUALLY(driver.countOf(QStringLiteral("apply %1 8000 []").arg(QLatin1String(kPadId))) == 1);
}

TEST_F(PollingRateTabTest, TheLinkedControllerPausesAroundTheApplyAndFilteredDevicesGoAlong) {
    // This device is not the selected one, but it already carries the filter, so its id has to
    // appear in the brackets of the apply call. The last two arguments are the vendor and product
    // numbers that its id also contains.
    PollingDevice other = pollingPad("Manette Xbox 360", 1, kMouseLikeId, 0x045E, 0x028E);
    other.hasHidusbfFilter = true;
    other.currentRateHz = 1000;
    driver.devices = {pollingPad("DualSense (PS5)", 2, kPadId), other};
    driver.controllerLinked = true;
    openAndSelect();
    VANTREL_EVENTUALLY(find("prEasyApplyButton") != nullptr);
    // Drops the calls made while opening, so that the first five entries compared below belong to
    // this operation alone.
    driver.calls.clear();
    click("prEasyApplyButton");
    VANTREL_EVENTUALLY(driver.calls.contains(QStringLiteral("controller start")));
    VANTREL_EVENTUALLY(driver.calls.contains(QStringLiteral("scan")));
    // The order is the point of the test. The linked controller is stopped, a pause of 300
    // follows, the apply runs, and the controller is started again before the new scan. An apply
    // logged before the stop or after the start would run while the controller is in use.
    EXPECT_EQ(
        driver.calls.mid(0, 5),
        (QStringList{
            QStringLiteral("controller stop"), QStringLiteral("pause 300"),
            QStringLiteral("apply %1 8000 [%2]").arg(QLatin1String(kPadId), QLatin1String(kMouseLikeId)),
            QStringLiteral("controller start"), QStringLiteral("scan")}));
    EXPECT_EQ(snacks.shown.value(0), QStringLiteral("Polling rate appliqué : 8 kHz"));
    EXPECT_EQ(shownSnack(screen.get()), snacks.shown.value(0));
    EXPECT_NE(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
    VANTREL_EVENTUALLY(!module->_prBusy() && !module->_prApplied());
}

TEST_F(PollingRateTabTest, AnApplyThatNeedsARePlugAsksFirstThenShowsTheAppliedView) {
    driver.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
    // The result holds success, message and "needs a re-plug", in that order. This apply succeeded
    // and the setting is stored, but the device did not restart, so the third value leads to the
    // dialog.
    driver.applyResult = {true, QStringLiteral("Le redémarrage du périphérique a échoué"), true};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prApplyButton") != nullptr);
    // Opening the tab has already logged a scan. Without this the waits for "scan" below would be
    // met at once, before the apply had done anything.
    driver.calls.clear();
    click("prApplyButton");
    QDialog* dialog = nullptr;
    // The assignment is inside the condition on purpose: the lookup is repeated until the dialog
    // exists, and the pointer it found is kept for the steps below.
    VANTREL_EVENTUALLY(
        (dialog = screen->window()->findChild<QDialog*>(QStringLiteral("pollingReplugDialog"))) != nullptr);
    // Until the user confirms the dialog, the operation counts as still running and the applied
    // view must not be shown.
    EXPECT_FALSE(module->_prApplied());
    EXPECT_TRUE(module->_prBusy());
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("pollingReplugOk"));
    ASSERT_NE(ok, nullptr);
    ok->click();
    // The applied view is short and may come and go between two looks. A logged scan therefore
    // counts too, since the scan follows the apply.
    VANTREL_EVENTUALLY(module->_prApplied() || driver.calls.contains(QStringLiteral("scan")));
    VANTREL_EVENTUALLY(driver.calls.contains(QStringLiteral("scan")));
    VANTREL_EVENTUALLY(!module->_prBusy() && !module->_prApplied());
    EXPECT_TRUE(snacks.shown.isEmpty()) << "the dialog says it, no snack";
}

// The filter is off in the registry but still loaded in a device that did not restart.
TEST_F(PollingRateTabTest, ARestoreThatNeedsARePlugAsksForIt) {
    PollingDevice filtered = pollingPad("DualSense (PS5)", 2, kPadId);
    filtered.hasHidusbfFilter = true;
    driver.devices = {filtered};
    // The restore reports in the same form as the apply, a success whose third value asks for a
    // re-plug, and must end in the same dialog with no snack.
    driver.restoreResult = {true, QStringLiteral("Le redémarrage du périphérique a échoué"), true};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prRestoreButton") != nullptr);
    click("prRestoreButton");
    QDialog* dialog = nullptr;
    VANTREL_EVENTUALLY(
        (dialog = screen->window()->findChild<QDialog*>(QStringLiteral("pollingReplugDialog"))) != nullptr);
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("pollingReplugOk"));
    ASSERT_NE(ok, nullptr);
    ok->click();
    VANTREL_EVENTUALLY(!module->_prBusy());
    EXPECT_TRUE(snacks.shown.isEmpty()) << "the dialog says it, no snack";
}

TEST_F(PollingRateTabTest, AFailedApplyIsShownAndLeavesNothingBusy) {
    driver.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
    driver.applyResult = {false, QStringLiteral("Opération annulée ou refus UAC"), false};
    // Linked only so that the test can check the controller's restart after a failure.
    driver.controllerLinked = true;
    openAndSelect();
    VANTREL_EVENTUALLY(find("prApplyButton") != nullptr);
    click("prApplyButton");
    VANTREL_EVENTUALLY(!snacks.shown.isEmpty());
    EXPECT_EQ(snacks.shown.first(), QStringLiteral("Polling rate : Opération annulée ou refus UAC"));
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
    VANTREL_EVENTUALLY(!module->_prBusy());
    // A failed apply must still start the controller again, or the user's linked controller would
    // stay stopped because of an operation that changed nothing.
    EXPECT_TRUE(driver.calls.contains(QStringLiteral("controller start")));
    EXPECT_FALSE(module->_prApplied());
}

TEST_F(PollingRateTabTest, WatcherMessagesRescanOnlyWhenTheTabListens) {
    driver.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prInstalledView") != nullptr);
    EXPECT_EQ(driver.countOf(QStringLiteral("watch start")), 1);
    // Later counts are relative to this one, taken after the opening scan: +1 and +2 come from the
    // removal, +3 from the apply and +4 from the arrival after coming back to the tab.
    const int scans = driver.countOf(QStringLiteral("scan"));

    // A removal: the refresh view while the scan runs, and one more scan 2.5 s (here 150 ms) later.
    driver.holdScan = true;
    message("removal");
    VANTREL_EVENTUALLY(find("prRefreshView") != nullptr);
    EXPECT_NE(find("prRefreshView")->findChild<QLabel*>(), nullptr);
    message("removal");  // while a scan runs: ignored, timer included
    // The first removal started a scan that is still held. The second one must add nothing,
    // neither now nor later through a delayed scan of its own.
    EXPECT_EQ(driver.countOf(QStringLiteral("scan")), scans + 1);
    // Cleared before the gate opens, so that the delayed second scan runs through instead of being
    // held as well.
    driver.holdScan = false;
    driver.scanGate.open();
    VANTREL_EVENTUALLY(driver.countOf(QStringLiteral("scan")) == scans + 2);
    VANTREL_EVENTUALLY(!module->_prScanning());

    // Busy with an operation: ignored.
    driver.holdApply = true;
    click("prApplyButton");
    message("arrival");
    // The arrival came during the apply and must not start a scan. The one counted below, +3, is
    // the scan that the apply makes when it ends.
    EXPECT_EQ(driver.countOf(QStringLiteral("scan")), scans + 2);
    driver.applyGate.open();
    VANTREL_EVENTUALLY(driver.countOf(QStringLiteral("scan")) == scans + 3);
    VANTREL_EVENTUALLY(!module->_prBusy() && !module->_prScanning());

    // Another tab shown: the watcher runs on, its messages ignored.
    await(screen->_selectTab(kOverviewTab));
    settle();
    message("change");
    EXPECT_EQ(driver.countOf(QStringLiteral("scan")), scans + 3);
    // Leaving the tab does not stop the watcher. This is why coming back finds one start in all,
    // and why the next message is heard without a new one.
    EXPECT_EQ(driver.countOf(QStringLiteral("watch stop")), 0);
    // Back on the tab with devices listed: no scan, the same watcher listens again.
    await(screen->_selectTab(kPollingRateTab));
    settle();
    EXPECT_EQ(driver.countOf(QStringLiteral("scan")), scans + 3);
    EXPECT_EQ(driver.countOf(QStringLiteral("watch start")), 1);
    message("arrival");
    VANTREL_EVENTUALLY(driver.countOf(QStringLiteral("scan")) == scans + 4);

    // Destroying the screen is what ends the watcher, and it must do so exactly once.
    screen.reset();
    EXPECT_EQ(driver.countOf(QStringLiteral("watch stop")), 1);
}

TEST_F(PollingRateTabTest, InstallShowsItsProgressThenRescans) {
    driver.status = {false, false, false};
    // The status the fake gives once it has been read with force. The scan after an install forces
    // the reading, so the tab goes from "not installed" to "installed" without the test changing
    // the status in between.
    driver.statusAfterForce = {true, false, false, true};
    driver.installSteps = {{40, QStringLiteral("Arrêt de l'ancien pilote...")}};
    // Holds the install after its progress step, so that the label with the percentage and the
    // step's text can be read before the installed view replaces it.
    driver.holdInstall = true;
    openAndSelect();
    VANTREL_EVENTUALLY(find("prInstallButton") != nullptr);
    click("prInstallButton");
    VANTREL_EVENTUALLY(find("prInstallProgress") != nullptr);
    EXPECT_EQ(find<QLabel>("prInstallStep")->text(), nb("40_% — Arrêt de l'ancien pilote..."));
    driver.installGate.open();
    VANTREL_EVENTUALLY(find("prInstalledView") != nullptr);
    EXPECT_EQ(snacks.shown.value(0), QStringLiteral("Vantrel OC installé — détection des manettes..."));
    EXPECT_TRUE(driver.calls.contains(QStringLiteral("status forced")));
}

TEST_F(PollingRateTabTest, UninstallIsRefusedWhileAFilterRemainsThenShowsTheInstallCard) {
    PollingDevice pad = pollingPad("DualSense (PS5)", 2, kPadId);
    pad.hasHidusbfFilter = true;
    driver.devices = {pad};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prUninstallButton") != nullptr);
    EXPECT_FALSE(find<QPushButton>("prUninstallButton")->isEnabled());
    EXPECT_EQ(find<QPushButton>("prUninstallButton")->text(),
              QStringLiteral("Désinstaller Vantrel OC (restaurez d'abord les périphériques)"));
    // Called on the module directly, because a click on the disabled button would do nothing. The
    // module has to refuse by itself, name the device still filtered and never reach the driver's
    // uninstall.
    await(module->_prUninstallDriver());
    EXPECT_EQ(snacks.shown.value(0), QStringLiteral("Restaurez d'abord : DualSense (PS5)"));
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
    EXPECT_FALSE(driver.calls.contains(QStringLiteral("uninstall")));

    // The same pad without its filter, as after a restore. The scan below is what makes the tab
    // see it and enable the button, and the forced status set here is the one read back after the
    // uninstall.
    driver.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
    driver.statusAfterForce = {false, false, false};
    await(module->_prScan());
    settle();
    click("prUninstallButton");
    VANTREL_EVENTUALLY(find("prInstallView") != nullptr);
    // The refusal from the first half is still in the list of snacks, so the last one is compared
    // here and not the first.
    EXPECT_EQ(lastSnack(screen.get()), QStringLiteral("Pilote polling rate désinstallé"));
    EXPECT_NE(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
}

// After an uninstall, a state Windows would not let be read is no removal: the snack says it is not
// confirmed, and the card says the state is unknown (never "non trouvé") and offers a new reading.
TEST_F(PollingRateTabTest, AnUninstallWhoseStateCannotBeReadBackIsNotConfirmed) {
    driver.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prUninstallButton") != nullptr);
    // Set only after opening, so that the tab starts out installed and offers the uninstall. The
    // first value, false, would alone read as removed. The fifth says that the installed state
    // could not be read, which must keep the tab from confirming the removal.
    driver.statusAfterForce = {false, false, false, true, true};
    driver.status = driver.statusAfterForce;
    click("prUninstallButton");
    VANTREL_EVENTUALLY(find("prRereadButton") != nullptr);
    EXPECT_EQ(
        lastSnack(screen.get()),
        QStringLiteral("Désinstallation non confirmée : Windows n'a pas laissé relire l'état de Vantrel "
                       "OC. Cliquez sur «\u00A0Relire l'état\u00A0» pour réessayer."));
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
    EXPECT_EQ(find<QLabel>("prInstallTitle")->text(),
              QStringLiteral("État de «\u00A0Vantrel OC\u00A0» inconnu"));

    // Read again, and known at last: the driver is not there.
    driver.status = {false, false, false, true};
    // The button has to be enabled and not merely present, since a click on a disabled button is
    // lost.
    VANTREL_EVENTUALLY(find<QPushButton>("prRereadButton") &&
                       find<QPushButton>("prRereadButton")->isEnabled());
    click("prRereadButton");
    VANTREL_EVENTUALLY(find("prRereadButton") == nullptr);
    EXPECT_EQ(find<QLabel>("prInstallTitle")->text(), QStringLiteral("«\u00A0Vantrel OC\u00A0» non trouvé"));
}

// An operation Windows finishes only at its next start is no success: a dialog says a restart is
// needed, in the script's words, and no bar claims the driver installed, removed or the rate applied.
struct PollingRestartCase {
    const char* name;
    // Receives the ready-made pending result and only has to put it on the right operation, along
    // with the devices or status that bring that operation's button on screen.
    std::function<void(FakePollingDriver&, const PollingApplyResult&)> arrange;
    const char* button;
    const char* message;
};

class PollingRateRestartTest : public PollingRateTabTest,
                               public ::testing::WithParamInterface<PollingRestartCase> {};

TEST_P(PollingRateRestartTest, AsksForTheRestartAndShowsNoSuccess) {
    const PollingRestartCase& c = GetParam();
    // The result is a success as far as its first value goes. The restart flag set below must take
    // precedence, or the tab would show its usual success message or the applied view.
    PollingApplyResult pending{true, QString::fromUtf8(c.message), false};
    pending.needsRestart = true;
    c.arrange(driver, pending);
    openAndSelect();
    VANTREL_EVENTUALLY(find(c.button) != nullptr && find(c.button)->isEnabled());
    click(c.button);
    QDialog* dialog = nullptr;
    VANTREL_EVENTUALLY(
        (dialog = screen->window()->findChild<QDialog*>(QStringLiteral("pollingRestartDialog"))) != nullptr);
    // The script's sentence may be in whichever label of the dialog, so they are all compared, and
    // one has to match it exactly.
    bool said = false;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        said = said || label->text() == pending.message;
    EXPECT_TRUE(said) << "the dialog gives the script's message";
    EXPECT_FALSE(module->_prApplied());
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("pollingRestartOk"));
    ASSERT_NE(ok, nullptr);
    ok->click();
    // Closing the dialog must free the tab, and the state after it must still claim nothing: no
    // applied view and no snack.
    VANTREL_EVENTUALLY(!module->_prBusy() && !module->_prScanning());
    EXPECT_FALSE(module->_prApplied());
    EXPECT_TRUE(snacks.shown.isEmpty()) << snacks.shown.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PollingRateRestartTest,
    ::testing::Values(
        PollingRestartCase{
            "InstallWithTheFileSwappedAtRestart",
            [](FakePollingDriver& d, const PollingApplyResult& pending) {
                d.status = {false, false, false};
                // The old file and the service are there: the status alone would read installed.
                d.statusAfterForce = {true, false, false, true};
                d.installResult = pending;
            },
            "prInstallButton",
            "Le pilote sera mis en place au prochain redémarrage du PC : redémarrez pour terminer "
            "l'installation."},
        PollingRestartCase{
            "UninstallFinishedAtRestart",
            [](FakePollingDriver& d, const PollingApplyResult& pending) {
                // No status is set, so the driver starts as installed, and the unfiltered pad
                // leaves the uninstall button enabled.
                d.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
                d.uninstallResult = pending;
            },
            "prUninstallButton",
            "La désinstallation se terminera au prochain redémarrage du PC : redémarrez pour la "
            "terminer."},
        PollingRestartCase{"ApplyWaitingForTheNewBuild",
                           [](FakePollingDriver& d, const PollingApplyResult& pending) {
                               d.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
                               d.applyResult = pending;
                           },
                           "prApplyButton",
                           "Réglage enregistré : redémarrez le PC pour terminer la mise à jour du pilote et "
                           "appliquer 1 kHz."}),
    [](const ::testing::TestParamInfo<PollingRestartCase>& info) { return std::string(info.param.name); });

// Every way an operation of the tab can fail ends on the red error bar, with what went wrong.
struct PollingFailureCase {
    const char* name;
    // Sets up the failure before the tab opens. For the case without a button this is the only
    // chance, since its failure happens during the opening scan.
    std::function<void(FakePollingDriver&)> arrange;
    // The button that starts the operation; null: the scan on opening fails.
    const char* button;
    const char* shown;
};

class PollingRateFailureTest : public PollingRateTabTest,
                               public ::testing::WithParamInterface<PollingFailureCase> {};

TEST_P(PollingRateFailureTest, EndsOnTheErrorBar) {
    const PollingFailureCase& c = GetParam();
    c.arrange(driver);
    openAndSelect();
    if (c.button) {
        VANTREL_EVENTUALLY(find(c.button) != nullptr && find(c.button)->isEnabled());
        click(c.button);
    }
    const QString expected = QString::fromUtf8(c.shown);
    // The message has to have been shown and, as the next wait asks, be the last one. A later
    // success message over the error would fail the test.
    VANTREL_EVENTUALLY(snacks.shown.contains(expected));
    VANTREL_EVENTUALLY(lastSnack(screen.get()) == expected);
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
    VANTREL_EVENTUALLY(!module->_prBusy() && !module->_prScanning());
    // The re-plug dialog says the setting is stored: never after a failure, which says its own re-plug.
    EXPECT_EQ(screen->window()->findChild<QDialog*>(QStringLiteral("pollingReplugDialog")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PollingRateFailureTest,
    ::testing::Values(
        PollingFailureCase{"Restore",
                           [](FakePollingDriver& d) {
                               PollingDevice pad = pollingPad("DualSense (PS5)", 2, kPadId);
                               // Needed for the restore button to be enabled; the test waits for
                               // that before clicking.
                               pad.hasHidusbfFilter = true;
                               pad.currentRateHz = 1000;
                               d.devices = {pad};
                               d.restoreResult = {false, QStringLiteral("Pilote introuvable"), false};
                           },
                           "prRestoreButton", "Polling rate : Pilote introuvable"},
        PollingFailureCase{"Install",
                           [](FakePollingDriver& d) {
                               d.status = {false, false, false};
                               d.installResult = {false, QStringLiteral("Opération annulée"), false};
                           },
                           "prInstallButton", "Installation : Opération annulée"},
        PollingFailureCase{"InstallNotDetectedAfterwards",
                           [](FakePollingDriver& d) {
                               d.status = {false, false, false};
                               // The install result keeps its default, a success, but the forced
                               // reading still finds no driver. The tab must believe the reading
                               // and call the install incomplete.
                               d.statusAfterForce = {false, false, false};
                           },
                           "prInstallButton",
                           "Installation incomplète : Vantrel OC n'est pas détecté. Réessayez ou redémarrez "
                           "le PC."},
        PollingFailureCase{"Uninstall",
                           [](FakePollingDriver& d) {
                               d.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
                               d.uninstallResult = {false, QStringLiteral("Accès refusé"), false};
                           },
                           "prUninstallButton", "Désinstallation : Accès refusé"},
        PollingFailureCase{
            "InstallServiceNotCreated",
            [](FakePollingDriver& d) {
                d.status = {false, false, false};
                d.installResult = {
                    false, QStringLiteral("Impossible de créer le service du pilote : accès refusé."), false};
            },
            "prInstallButton", "Installation : Impossible de créer le service du pilote : accès refusé."},
        PollingFailureCase{
            "UninstallServiceNotDeleted",
            [](FakePollingDriver& d) {
                d.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
                d.uninstallResult = {
                    false, QStringLiteral("Impossible de supprimer le service du pilote : accès refusé."),
                    false};
            },
            "prUninstallButton",
            "Désinstallation : Impossible de supprimer le service du pilote : accès refusé."},
        // The script said it was removed, yet the service key or the driver file still reads as there.
        PollingFailureCase{
            "UninstallStillDetectedAfterwards",
            [](FakePollingDriver& d) {
                d.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
                d.statusAfterForce = {true, false, false, true};
            },
            "prUninstallButton",
            "Désinstallation incomplète : Vantrel OC est toujours détecté. Redémarrez le PC puis "
            "réessayez."},
        // Devices went off and one may not have come back: the error says to plug it in again.
        PollingFailureCase{
            "ApplyLeftADeviceOff",
            [](FakePollingDriver& d) {
                d.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
                // The first value is false and the third true: failed, and a re-plug is needed.
                // The failure decides, so the message goes to the error bar and the re-plug dialog
                // stays away.
                d.applyResult = {false, QStringLiteral("Refusé. Débranchez puis rebranchez."), true};
            },
            "prApplyButton", "Polling rate : Refusé. Débranchez puis rebranchez."},
        PollingFailureCase{
            "InstallLeftADeviceOff",
            [](FakePollingDriver& d) {
                d.status = {false, false, false};
                d.installResult = {false, QStringLiteral("Refusé. Débranchez puis rebranchez."), true};
            },
            "prInstallButton", "Installation : Refusé. Débranchez puis rebranchez."},
        PollingFailureCase{"Scan",
                           [](FakePollingDriver& d) { d.scanError = QStringLiteral("pnputil absent"); },
                           nullptr, "Erreur détection périphériques : pnputil absent"}),
    [](const ::testing::TestParamInfo<PollingFailureCase>& info) { return std::string(info.param.name); });

// An operation given up at its time limit leaves the tab usable again, and says so in a notice that
// stays (not a two-second bar): the state is unknown, the run may still be going on. While it shows,
// scans read the driver's status afresh; it goes when dismissed or when another operation starts.
struct PollingTimeoutCase {
    const char* name;
    std::function<void(FakePollingDriver&, const PollingApplyResult&)> arrange;
    const char* button;
};

class PollingRateTimeoutTest : public PollingRateTabTest,
                               public ::testing::WithParamInterface<PollingTimeoutCase> {};

// Runs one operation into its time limit and follows the notice until it is dismissed. The notice
// must carry the result's own message, and no snack may be shown beside it.
TEST_P(PollingRateTimeoutTest, LeavesANoticeThatStaysUntilDismissed) {
    const PollingTimeoutCase& c = GetParam();
    PollingApplyResult given{false,
                             QStringLiteral("L'opération n'a pas répondu à temps : l'état du pilote et des "
                                            "manettes est inconnu."),
                             false};
    // This flag is what separates a timeout from an ordinary failure: without it the same result
    // would end on the red error bar.
    given.timedOut = true;
    c.arrange(driver, given);
    openAndSelect();
    VANTREL_EVENTUALLY(find(c.button) != nullptr && find(c.button)->isEnabled());
    // Opening the tab may already have forced a reading, so the check further down compares with
    // this count instead of with zero.
    const int forcedBefore = driver.countOf(QStringLiteral("status forced"));
    click(c.button);
    VANTREL_EVENTUALLY(!module->_prBusy() && !module->_prScanning());
    ASSERT_NE(find<QLabel>("prTimeoutText"), nullptr);
    EXPECT_EQ(find<QLabel>("prTimeoutText")->text(), given.message);
    EXPECT_TRUE(find("prTimeoutNotice")->isVisible());
    EXPECT_TRUE(snacks.shown.isEmpty()) << snacks.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(driver.countOf(QStringLiteral("status forced")), forcedBefore) << "the rescan read it afresh";

    // Past a snackbar's two seconds, and through another scan, it is still there.
    QTest::qWait(2200);
    await(module->_prScan());
    settle();
    ASSERT_NE(find("prTimeoutNotice"), nullptr);
    // Dismissing has to clear the notice both on screen and in the module, or the next layout
    // would bring it back.
    click("prTimeoutDismiss");
    EXPECT_EQ(find("prTimeoutNotice"), nullptr);
    EXPECT_FALSE(module->_prTimeoutNotice().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PollingRateTimeoutTest,
    ::testing::Values(PollingTimeoutCase{"Apply",
                                         [](FakePollingDriver& d, const PollingApplyResult& given) {
                                             d.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
                                             d.applyResult = given;
                                         },
                                         "prApplyButton"},
                      PollingTimeoutCase{"Restore",
                                         [](FakePollingDriver& d, const PollingApplyResult& given) {
                                             PollingDevice pad = pollingPad("DualSense (PS5)", 2, kPadId);
                                             pad.hasHidusbfFilter = true;
                                             d.devices = {pad};
                                             d.restoreResult = given;
                                         },
                                         "prRestoreButton"},
                      PollingTimeoutCase{"Install",
                                         [](FakePollingDriver& d, const PollingApplyResult& given) {
                                             d.status = {false, false, false};
                                             // The driver is still not detected after the timeout,
                                             // so the tab stays on the install card. The notice
                                             // therefore has to show there as well as on the
                                             // installed view that the other cases use.
                                             d.statusAfterForce = {false, false, false};
                                             d.installResult = given;
                                         },
                                         "prInstallButton"},
                      PollingTimeoutCase{"Uninstall",
                                         [](FakePollingDriver& d, const PollingApplyResult& given) {
                                             d.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
                                             d.uninstallResult = given;
                                         },
                                         "prUninstallButton"}),
    [](const ::testing::TestParamInfo<PollingTimeoutCase>& info) { return std::string(info.param.name); });

// Another operation started after a notice: the notice no longer speaks for what happens now.
TEST_F(PollingRateTabTest, ANewOperationClearsTheNoticeOfOneGivenUp) {
    driver.devices = {pollingPad("DualSense (PS5)", 2, kPadId)};
    driver.applyResult = {false, QStringLiteral("n'a pas répondu à temps"), false};
    driver.applyResult.timedOut = true;
    openAndSelect();
    VANTREL_EVENTUALLY(find("prApplyButton") != nullptr && find("prApplyButton")->isEnabled());
    click("prApplyButton");
    // Waits for the whole first operation, its rescan included, so that the second click finds an
    // idle tab and an enabled button.
    VANTREL_EVENTUALLY(find("prTimeoutNotice") != nullptr && !module->_prBusy() && !module->_prScanning());
    driver.applyResult = {true, QString(), false};
    // Held so that the notice is looked for while the second apply is still running: it must go
    // when the operation starts, not when it ends.
    driver.holdApply = true;
    click("prApplyButton");
    VANTREL_EVENTUALLY(module->_prBusy());
    EXPECT_EQ(find("prTimeoutNotice"), nullptr);
    // Lets the held apply finish, so that the test does not end with an operation still open.
    driver.applyGate.open();
    VANTREL_EVENTUALLY(!module->_prBusy());
}

}  // namespace
}  // namespace vantrel::testing
