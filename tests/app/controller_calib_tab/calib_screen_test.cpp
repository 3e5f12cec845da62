// The calibrations inside a boost screen: the settings sub-tab over a linked controller, the wizards'
// overlay laid and removed by the shell, the firmware steps around the live poller, and a saved
// correction shown by a new screen.
#include "app/screens/boost/tabs/controller/controller_calibration.h"
#include "app/services/controller_calibration_service.h"
#include "app/widgets/action_button.h"
#include "tests/support/controller_tab_fixture.h"
#include "tests/support/layout_checks.h"
#include "tests/support/temp_home.h"
#include "tests/support/unit_text.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QImage>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace {

using boosttabs::ControllerCalibration;

// Stands in for the real timer: the interval is ignored and time passes only when a test calls
// tick. This makes the number of samples exact and independent of the machine's speed.
class HandTickerOnScreen final : public boosttabs::CalibTicker {
public:
    using CalibTicker::CalibTicker;
    void start(std::chrono::milliseconds) override { _active = true; }
    void stop() override { _active = false; }
    bool isActive() const override { return _active; }
    void tick() {
        // Ticks on a stopped ticker are dropped, as a stopped timer would give none, so a loop
        // that runs a little long has no effect.
        if (_active) emit ticked();
    }

private:
    bool _active = false;
};

// A sleep of zero still goes through the event loop, so the code awaiting it resumes later, as
// after a real pause, and not within the same call.
QCoro::Task<> screenPause(std::chrono::milliseconds) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// Unlike screenPause this one finishes without suspending, so the service's waits cost no turn of
// the event loop.
QCoro::Task<> noServiceWait(std::chrono::milliseconds) {
    co_return;
}

// A linked DualSense whose sticks rest where the test says, on a screen whose calibrations run on
// hand-driven timers and pauses that take no time.
class CalibrationOnScreen : public ControllerTabTest {
protected:
    // installWait is called on the class and not on an object, so the replacement would outlast
    // this test. The destructor installs an empty one to keep it from reaching the tests that
    // follow.
    CalibrationOnScreen() { ControllerCalibrationService::installWait(&noServiceWait); }
    ~CalibrationOnScreen() override { ControllerCalibrationService::installWait({}); }

    // Starts from the base fixture's services and replaces only the calibration clock. The tickers
    // are kept as plain pointers in the order they are made, while their parent object is handed
    // in by the caller.
    boosttabs::ControllerServices services() {
        boosttabs::ControllerServices s = ControllerTabTest::services();
        s.calibClock.makeTicker = [this](QObject* parent) -> boosttabs::CalibTicker* {
            auto* ticker = new HandTickerOnScreen(parent);
            tickers.push_back(ticker);
            return ticker;
        };
        s.calibClock.wait = &screenPause;
        return s;
    }
    // Opens the screen on the controller tab and returns only once the link has published a state
    // with the wanted right X, then goes to the settings sub-tab. A test can therefore start a
    // calibration at once and measure the given position. The reports are queued before the screen
    // opens, so the poller finds them when it starts, and there are eight because a started poller
    // drops the first five.
    void openLinked(int rx = 128, int ry = 128) {
        addDualSense();
        QList<QByteArray> reports;
        for (int i = 0; i < 8; ++i) reports << dualSenseReport(128, 128, rx, ry);
        fake->playReports(kDualSensePath, reports);
        // The screen takes ownership of the module; the pointer in "module" is taken before that
        // and stays valid only as long as the screen keeps it.
        tabModules = {[this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
            auto made = std::make_unique<boosttabs::ControllerModule>(c, services());
            module = made.get();
            return made;
        }};
        open({.initialTab = kControllerTab});
        screen->resize(1100, 760);
        screen->show();
        VANTREL_EVENTUALLY(link().linked() && link()._controllerStateNotifier().value() &&
                           link()._controllerStateNotifier().value()->rx == rx);
        module->selectSubTab(2);
        settle();
    }
    ControllerCalibration& calibration() { return module->calibration(); }
    // Which ticker is which rests only on the order in which the calibration asks for them: rest
    // first, wizard second. A change of that order would drive the wrong timer, and at() throws if
    // none has been made yet.
    HandTickerOnScreen& restTimer() { return *tickers.at(0); }
    HandTickerOnScreen& wizardTimer() { return *tickers.at(1); }
    // The buttons share one object name across the cards, so the search starts at the card. A
    // failed ASSERT leaves only this helper, not the test that called it, so the checks after a
    // click still run.
    void clickCard(const char* card) {
        QWidget* found = find(QString::fromLatin1(card));
        ASSERT_NE(found, nullptr) << card;
        auto* button = found->findChild<ActionButton*>(QStringLiteral("calibCardButton"));
        ASSERT_TRUE(button->isEnabled()) << card;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    QWidget* overlay() const { return find(QStringLiteral("calibWizardOverlay")); }
    // The poller was started again after `n` firmware steps in all.
    int pollerStarts() const { return int(fake->openedHandles().size()); }

    TempHome home;
    std::vector<HandTickerOnScreen*> tickers;
};

// 131 and 125 are 3 / 128 = 0.0234375 to either side of the middle. A save writes all seven keys,
// also those the quick calibration leaves alone, and in a given order.
TEST_F(CalibrationOnScreen, QuickCalibrationSavesTheSevenKeysInOrder) {
    openLinked(131, 125);
    ASSERT_NE(find(QStringLiteral("manetteReglagesBody")), nullptr);
    // Drops whatever was written while the screen opened, so that the list below holds the
    // calibration's own writes.
    env.settingWrites.clear();
    clickCard("calibCardQuick");
    VANTREL_EVENTUALLY(restTimer().isActive());
    for (int i = 0; i < 42; ++i) restTimer().tick();
    VANTREL_EVENTUALLY(
        snacks.shown.contains("Centre rapide enregistré — correction logicielle moins précise"));
    QStringList written;
    for (const auto& [key, value] : env.settingWrites) written << key + "=" + value.toString();
    EXPECT_EQ(written, (QStringList{"manette_stick_range_l=1.0", "manette_stick_range_r=1.0",
                                    "manette_polling_rate=60", "manette_calib_center_rx=0.0234375",
                                    "manette_calib_center_ry=-0.0234375", "manette_calib_center_lx=0.0",
                                    "manette_calib_center_ly=0.0"}));
    EXPECT_EQ(module->_calibCenterRX, 0.0234375);
    EXPECT_TRUE(link().pollerStarted());  // software only: the poller never stopped
}

TEST_F(CalibrationOnScreen, TheGuidedWizardsOverlayIsLaidByTheShellUnderTheTutorialAndRemovedOnClose) {
    openLinked();
    EXPECT_EQ(overlay(), nullptr);
    clickCard("calibCardGuided");
    ASSERT_NE(overlay(), nullptr);
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_EQ(overlay()->geometry(), screen->rect());
    // The point lies in the corner, outside the wizard's panel, so it shows that the overlay
    // itself covers the whole screen.
    EXPECT_EQ(screen->childAt(5, 5), overlay());  // over the header and the navigation
    screen->setShowBoostTutorial(true);
    settle();
    QWidget* tutorial = find(QStringLiteral("fakeTutorialOverlay"));
    ASSERT_NE(tutorial, nullptr);
    const QObjectList children = screen->children();
    // Qt paints sibling widgets in the order of their parent's child list, so the later index
    // means the tutorial lies on top.
    EXPECT_GT(children.indexOf(tutorial), children.indexOf(overlay()));
    screen->setShowBoostTutorial(false);
    settle();

    QTest::mouseClick(find(QStringLiteral("wizardCloseButton")), Qt::LeftButton);
    settle();
    EXPECT_EQ(module->calibration().cwStep(), 0);
    EXPECT_EQ(overlay(), nullptr);
}

// Runs all six capture steps through the real button, then follows the result through the service:
// one restart of the poller, one successful record in the history and the done view.
TEST_F(CalibrationOnScreen, GuidedFirmwareStopsThePollerRestartsItAndReloadsTheHistory) {
    openLinked();
    clickCard("calibCardGuided");
    const int startsBefore = pollerStarts();
    for (int step = 0; step < 6; ++step) {
        QTest::mouseClick(find(QStringLiteral("cwPrepareButton")), Qt::LeftButton);
        // 4 countdown ticks and 36 samples complete one step; the button for the next one is
        // looked up afresh in each round.
        for (int i = 0; i < 4 + 36; ++i) wizardTimer().tick();
        settle();
    }
    // Step 7 is the done view that follows the six captures.
    EXPECT_EQ(calibration().cwStep(), 7);
    VANTREL_EVENTUALLY(
        snacks.shown.contains("Firmware centre calibré ✔ — débranchez/rebranchez pour appliquer"));
    // Exactly one more start is expected, so a poller that stayed stopped and one restarted twice
    // would both fail.
    VANTREL_EVENTUALLY(link().pollerStarted() && pollerStarts() == startsBefore + 1);
    ASSERT_EQ(module->_calibRecords.size(), 1);
    EXPECT_EQ(module->_calibRecords.at(0).type, CalibType::center);
    EXPECT_TRUE(module->_calibRecords.at(0).success);
    EXPECT_TRUE(fake->timeline().contains("set 82 02 01 01"));
    ASSERT_NE(find(QStringLiteral("cwDoneContent")), nullptr);
    QTest::mouseClick(find(QStringLiteral("cwCloseButton")), Qt::LeftButton);
    settle();
    EXPECT_EQ(overlay(), nullptr);
}

TEST_F(CalibrationOnScreen, TheRangeWizardSamplesPublishedStatesAndItsCancelEndsTheFirmwareStep) {
    openLinked();
    clickCard("calibCardRange");
    ASSERT_NE(overlay(), nullptr);
    // The wizard starts its firmware step on opening, which stops the poller for a while. Feeding
    // a position before the poller is back would lose it.
    VANTREL_EVENTUALLY(fake->timeline().contains("set 82 01 01 02") && link().pollerStarted());
    // The restarted poller drops its first five reports, and the stopped one may still take a few on
    // its way out: the stick is held there, report after report, until the wizard has its sample.
    VANTREL_EVENTUALLY((clockMs += 10, fake->feed(kDualSensePath, dualSenseReport(128, 128, 255, 128)),
                        calibration().rwMaxR() == 0.9921875));
    // Straight right is sector 4, and the 0.9921875 awaited above is 127 / 128, the largest right
    // deflection a raw value of 255 gives.
    EXPECT_TRUE(calibration().rwSectorsR()[4]);
    QTest::mouseClick(find(QStringLiteral("wizardCloseButton")), Qt::LeftButton);
    settle();
    EXPECT_EQ(overlay(), nullptr);
    VANTREL_EVENTUALLY(fake->timeline().contains("set 82 02 01 02") && link().pollerStarted());
    // A cancelled range calibration ends the firmware step but leaves no record in the history.
    EXPECT_TRUE(module->_calibRecords.isEmpty());
}

// Escape closes either wizard as its close button does: the key goes where the window sends it.
TEST_F(CalibrationOnScreen, EscapeClosesEitherWizard) {
    openLinked();
    for (const char* card : {"calibCardGuided", "calibCardRange"}) {
        SCOPED_TRACE(card);
        clickCard(card);
        ASSERT_NE(overlay(), nullptr);
        settle();
        // The window's own focus child, not the application's: beside other programs on one display
        // the window need not be the active one, and the key still goes where it would send it.
        QWidget* focused = overlay()->window()->focusWidget();
        ASSERT_NE(focused, nullptr);
        // The focus must lie on the overlay or inside it, or the key would go to the screen
        // beneath and the wizard would stay open.
        EXPECT_TRUE(overlay() == focused || overlay()->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_Escape);
        settle();
        EXPECT_EQ(overlay(), nullptr);
        EXPECT_EQ(module->calibration().cwStep(), 0);
        // cwStep speaks only for the guided wizard; wizardActive is what shows that the range
        // wizard has closed too.
        EXPECT_FALSE(module->calibration().wizardActive());
    }
}

TEST_F(CalibrationOnScreen, ANewScreenShowsTheSavedCorrectionOnItsCards) {
    // The settings are filled in before the screen opens, since what is tested is how a new screen
    // shows a correction saved earlier.
    env.settings = {{"manette_calib_center_rx", "0.0234375"},
                    {"manette_calib_center_ry", "-0.0234375"},
                    {"manette_stick_range_r", "0.985"}};
    openLinked();
    ASSERT_NE(find(QStringLiteral("calibCenterResult")), nullptr);
    ASSERT_NE(find(QStringLiteral("calibRangeResult")), nullptr);
    QStringList shown;
    for (QLabel* label : find(QStringLiteral("calibCardQuick"))->findChildren<QLabel*>())
        shown << label->text();
    // The offset shown is the length of both axes together: 0.0234375 * 1.414 = 0.0331, hence 3,3
    // and not the 2,3 of one axis.
    EXPECT_TRUE(shown.contains(nb("offset 3,3_%")));
}

}  // namespace
}  // namespace vantrel::testing

namespace vantrel::testing {
namespace {

// The sub-tab and the overlay inside the whole screen, for review.
TEST_F(CalibrationOnScreen, RenderForReview) {
    env.settings = {{"manette_calib_center_rx", "0.0234375"}, {"manette_stick_range_l", "0.91"}};
    openLinked();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    // Settles and waits a little before each picture, so that pending layout and painting are
    // done. The layout check runs on the whole screen, with the overlay when one is open.
    auto save = [&](const char* name) {
        settle();
        QTest::qWait(40);
        SCOPED_TRACE(name);
        expectLaidOut(screen.get());
        EXPECT_TRUE(screen->grab().toImage().save(folder + QStringLiteral("/controller_calib_screen_") +
                                                  QLatin1String(name) + QStringLiteral(".png")));
    };
    save("reglages");
    screen->resize(820, 760);
    save("reglages_narrow");
    screen->resize(1100, 760);
    clickCard("calibCardGuided");
    save("guided_overlay");
    QTest::mouseClick(find(QStringLiteral("wizardCloseButton")), Qt::LeftButton);
    clickCard("calibCardRange");
    save("range_overlay");
    QTest::mouseClick(find(QStringLiteral("wizardCloseButton")), Qt::LeftButton);
    // Closing the range wizard still has a firmware step to end in the background. The test waits
    // for it and for the restarted poller, so that the screen is not taken down in the middle.
    VANTREL_EVENTUALLY(fake->timeline().contains("set 82 02 01 02") && link().pollerStarted());
    settle();
}

}  // namespace
}  // namespace vantrel::testing
