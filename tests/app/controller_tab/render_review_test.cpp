// Renders tab 21's sub-tabs into the build folder's review/ for a visual review, and clicks through
// them in a shown window.
#include "app/screens/boost/tabs/controller/controller_test_view.h"
#include "app/screens/boost/tabs/controller/controller_widgets.h"
#include "tests/support/controller_tab_fixture.h"
#include "tests/support/layout_checks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

class RenderControllerForReview : public ControllerTabTest {
protected:
    void save(const char* name) {
        settle();
        QTest::qWait(80);
        SCOPED_TRACE(name);
        expectLaidOut(screen.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        const QImage image = screen->grab().toImage();
        EXPECT_TRUE(image.save(folder + QStringLiteral("/controller_") + QLatin1String(name) +
                               QStringLiteral(".png")));
    }
    // Six times: past the five reports a start drops, the first of the rest is shown.
    void show(const QByteArray& report) {
        clockMs += 50;
        for (int i = 0; i < 6; ++i) fake->feed(kDualSensePath, report);
        VANTREL_EVENTUALLY(link()._controllerStateNotifier().value() &&
                           link()._controllerStateNotifier().value()->lx ==
                               static_cast<unsigned char>(report[1]));
    }
};

TEST_F(RenderControllerForReview, ConnectionStates) {
    openController();
    VANTREL_EVENTUALLY(!module->_controllerScanning);
    save("connexion_none");
    click(QStringLiteral("manetteSubTabChip1"));
    save("controles_none");
    click(QStringLiteral("manetteSubTabChip3"));
    save("historique_empty");
    screen.reset();

    addDualSense();
    addDualShock();
    storedHistory = {calibRecordAt("2026-03-05T14:07:00", CalibType::center, true, ControllerType::ds5),
                     calibRecordAt("2026-02-01T09:30:00", CalibType::range, false, ControllerType::ds4)};
    openController();
    VANTREL_EVENTUALLY(find(QStringLiteral("manetteDetectedCard")) != nullptr);
    save("connexion_two");
    click(QStringLiteral("manetteDetectedChip1"));
    VANTREL_EVENTUALLY(link().linked());
    link()._controllerHzNotifier().setValue(250);
    save("connexion_linked");
    click(QStringLiteral("manetteSubTabChip3"));
    save("historique_rows");
    click(QStringLiteral("manetteSubTabChip2"));
    save("reglages");
}

// The states the status card holds while nothing is linked: a connect under way, a controller that
// cannot be opened, and one the user disconnected.
TEST_F(RenderControllerForReview, NotLinkedStates) {
    addDualSense();
    addDualShock();
    openController();
    VANTREL_EVENTUALLY(find(QStringLiteral("manetteDetectedCard")) != nullptr);
    fake->holdOpenTests(kDualShockPath);
    click(QStringLiteral("manetteDetectedChip1"));
    ASSERT_TRUE(fake->waitForHeldOpenTest(kDualShockPath, 2000));
    save("connexion_connecting");
    EXPECT_NE(find(QStringLiteral("manetteConnectingButton")), nullptr);
    fake->releaseOpenTests(kDualShockPath);
    VANTREL_EVENTUALLY(link().linked());
    click(QStringLiteral("manetteDisconnectButton"));
    VANTREL_EVENTUALLY(!module->_controllerScanning);
    fake->removeDevice(kDualSensePath);  // the one left is the one the user unlinked
    await(module->_scanController(boosttabs::ControllerAsk::automatic));
    settle();
    EXPECT_FALSE(link().linked());
    save("connexion_disconnected");
    screen.reset();

    fake->removeDevice(kDualShockPath);
    addDualSense(/*openable=*/false);
    openController();
    VANTREL_EVENTUALLY(textOf(QStringLiteral("manetteStatusTitle")) ==
                       QStringLiteral("Manette inaccessible"));
    save("connexion_cannot_open");
}

TEST_F(RenderControllerForReview, LiveTest) {
    addDualSense();
    env.settings.insert(QStringLiteral("manette_stick_range_r"), QStringLiteral("0.8"));
    env.settings.insert(QStringLiteral("manette_calib_center_lx"), QStringLiteral("0.25"));
    openController();
    VANTREL_EVENTUALLY(link().linked());
    click(QStringLiteral("manetteSubTabChip1"));
    show(dualSenseReport(200, 60, 128, 128, 0x08));
    save("controles_idle");
    // Cross and triangle, d-pad up-right, L1, R2 half, L3, PS and mute.
    show(dualSenseReport(250, 250, 40, 90, 0xA1, 0x41 | 0x08, 0x05, 0, 128));
    save("controles_pressed");
    screen->resize(1100, 1280);  // the button chips below the picture
    save("controles_pressed_tall");
    screen->resize(760, 760);
    save("controles_narrow");
}

TEST_F(RenderControllerForReview, DualShockLiveTest) {
    fake->addDevice({kDualShockPath, std::nullopt, {hid::UsageStatus::Ok, 1, 5, 0}});
    openController();
    VANTREL_EVENTUALLY(link().linked());
    click(QStringLiteral("manetteSubTabChip1"));
    QByteArray report(64, '\0');
    report[0] = 0x01;
    report[1] = char(30);
    report[2] = char(128);
    report[3] = char(128);
    report[4] = char(220);
    report[5] = char(0x48);  // circle, d-pad released
    report[6] = char(0x12);  // R1, Share
    for (int i = 0; i < 5; ++i) fake->feed(kDualShockPath, report);
    clockMs += 50;
    fake->feed(kDualShockPath, report);
    VANTREL_EVENTUALLY(link()._controllerStateNotifier().value() &&
                       link()._controllerStateNotifier().value()->lx == 30);
    save("controles_dualshock");
}

// Every chip, button and the picture's hover in a shown window; nothing is rebuilt by the pointer.
TEST_F(RenderControllerForReview, ClickThrough) {
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked());
    for (int chip : {1, 2, 3, 0, 1}) click(QStringLiteral("manetteSubTabChip%1").arg(chip));
    auto* mockup = find<boosttabs::ControllerMockupWidget*>(QStringLiteral("controllerMockup"));
    ASSERT_NE(mockup, nullptr);
    // The pointer's move and leave go to the picture itself: QTest::mouseMove moves the display's one
    // cursor, which another program's window on the same display may be covering.
    const QPointF corner(mockup->width() - 4, 4);
    QMouseEvent move(QEvent::MouseMove, corner, mockup->mapToGlobal(corner), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(mockup, &move);
    VANTREL_EVENTUALLY(mockup->currentTilt().x() > 1);
    save("controles_tilted");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(mockup, &leave);
    VANTREL_EVENTUALLY(std::abs(mockup->currentTilt().x()) < 0.2);
    click(QStringLiteral("manetteSubTabChip0"));
    gateScans = true;
    click(QStringLiteral("manetteDisconnectButton"));
    EXPECT_FALSE(link().linked());
    EXPECT_NE(find(QStringLiteral("manetteScanningButton")), nullptr);
}

}  // namespace
}  // namespace vantrel::testing
