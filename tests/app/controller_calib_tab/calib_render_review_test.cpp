// Renders the settings sub-tab and every wizard step into the build folder's review/ for a visual
// review; the images are build outputs, not checked here beyond being written.
#include "app/screens/boost/tabs/controller/calib_wizard_overlay.h"
#include "app/screens/boost/tabs/controller/controller_calib_view.h"
#include "app/widgets/palette.h"
#include "tests/app/controller_calib_tab/calib_engine_fixture.h"
#include "tests/support/layout_checks.h"

#include <QDir>
#include <QImage>
#include <QPalette>
#include <QTest>

namespace vantrel::testing {
namespace {

// Each test drives the calibration by hand to a given step, lets a view or the overlay show it,
// and saves the window under a name. The window is replaced whenever another width or view is
// wanted.
class RenderCalibrationForReview : public CalibEngineTest {
protected:
    // The window goes while the base fixture still stands, because its views hold a reference to
    // the calibration.
    ~RenderCalibrationForReview() override { window.reset(); }

    void showWindow(int width, int height) {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        QPalette colours = window->palette();
        colours.setColor(QPalette::Window, palette::kBoostPage);
        window->setPalette(colours);
        window->resize(width, height);
    }
    // The layout is checked before the picture is taken, and the trace puts the picture's name
    // into any failure. The folder lies beside the one holding the test program and is created
    // when absent.
    void save(const QString& name) {
        settle();
        QTest::qWait(40);
        SCOPED_TRACE(name.toStdString());
        expectLaidOut(window.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grab().toImage().save(folder + QStringLiteral("/controller_calib_") + name +
                                                  QStringLiteral(".png")));
    }
    // The view is 48 narrower than the window, so the widths used here cover the three layouts:
    // 1100 leaves 1052 for three cards per row, 760 leaves 712 for two, and 560 leaves 512 for
    // one. The single column needs the greater height.
    void reglages(int width) {
        const int height = width < 600 ? 820 : 620;
        showWindow(width, height);
        auto* view = new boosttabs::ManetteReglagesView(*calibration, window.get());
        view->setGeometry(24, 24, width - 48, height - 40);
        window->show();
    }
    // No shell lays the overlay here, so it is stretched over the window by hand.
    void overlayOver() {
        showWindow(1100, 820);
        auto* overlay = boosttabs::_buildCalibWizardOverlay(*calibration, window.get());
        overlay->setGeometry(window->rect());
        window->show();
    }
    // The state has to be in place first, as onStatePublished takes no argument that could carry
    // it.
    void publish(const ControllerState& next) {
        state = next;
        calibration->onStatePublished();
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(RenderCalibrationForReview, SettingsSubTab) {
    make();
    reglages(1100);
    save("reglages_connected");
    stored.calibCenterRX = 0.0234375;
    stored.calibCenterRY = -0.0234375;
    stored.calibCenterLX = -0.07;
    stored.stickRangeR = 0.985;
    stored.stickRangeL = 0.91;
    calibration->_rwNext();  // no step: only a rebuild
    make(stored);
    reglages(1100);
    save("reglages_calibrated");
    reglages(760);
    save("reglages_calibrated_narrow");
    info.reset();
    reglages(560);
    save("reglages_not_connected_single");
    info = ControllerInfo{kPadPath, kSonyVendorId, 0x0CE6, ControllerType::ds5};
    make();
    reglages(1100);
    calibration->_quickCenterCalib();
    settle();
    // 20 ticks stop the quick measurement midway for its picture; the 22 that follow complete the
    // 42 it is given in the other tests.
    for (int i = 0; i < 20; ++i) restTimer().tick();
    save("reglages_quick_running");
    for (int i = 0; i < 22; ++i) restTimer().tick();
    VANTREL_EVENTUALLY(snacks.size() == 1);
}

TEST_F(RenderCalibrationForReview, CentreWizardSteps) {
    make();
    calibration->_cwStart();
    overlayOver();
    publish(rest(140, 120, 128, 128));
    save("centre_wizard_step1");
    calibration->_cwBeginCapture();
    wizardTimer().tick();
    save("centre_wizard_countdown");
    // A step takes 4 countdown ticks and 36 samples. One countdown tick has passed, so 3 + 12
    // brings it to 12 samples, and the 24 after that finish step 1.
    for (int i = 0; i < 3 + 12; ++i) wizardTimer().tick();
    save("centre_wizard_capturing");
    for (int i = 0; i < 24; ++i) wizardTimer().tick();
    publish(rest(220, 40, 220, 40));
    save("centre_wizard_step2");
    // Step 1 is already done, so the loop runs the remaining five, each with 4 + 36 = 40 ticks.
    for (int step = 2; step <= 6; ++step) {
        publish(step == 6 ? rest(128, 128, 136, 121) : rest(128, 128, 136, 121));
        calibration->_cwBeginCapture();
        for (int i = 0; i < 40; ++i) wizardTimer().tick();
    }
    pollerStarted(1);
    save("centre_wizard_done_drift");
}

TEST_F(RenderCalibrationForReview, RangeWizardSteps) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    overlayOver();
    publish(rest());
    save("range_wizard_right_empty");
    for (int k = 0; k < 5; ++k) {
        // The added half aims at the middle of sector k, so rounding to whole raw values cannot
        // push the sample over an edge. The radius of 124 / 128 = 0.97 is well beyond the
        // threshold.
        const double angle = -3.14159265358979 + (k + 0.5) * 3.14159265358979 / 4;
        publish(rest(128, 128, 128 + int(std::lround(124 * std::cos(angle))),
                     128 + int(std::lround(124 * std::sin(angle)))));
    }
    save("range_wizard_right_five");
    for (int k = 5; k < 8; ++k) {
        const double angle = -3.14159265358979 + (k + 0.5) * 3.14159265358979 / 4;
        publish(rest(128, 128, 128 + int(std::lround(124 * std::cos(angle))),
                     128 + int(std::lround(124 * std::sin(angle)))));
    }
    save("range_wizard_right_full");
    calibration->_rwNext();
    // 51 / 128 is about 0.40, which is below the sector threshold. _rwNext goes on all the same
    // when called directly; it is the button that waits for the eight sectors.
    publish(rest(128 - 51, 128, 128, 128));
    calibration->_rwNext();
    save("range_wizard_summary");
    calibration->_rwApply();
    // Starting the wizard restarted the poller once and applying restarts it again, hence 2 before
    // the done picture.
    pollerStarted(2);
    save("range_wizard_done");
}

}  // namespace
}  // namespace vantrel::testing
