// Renders tab 25 into the build folder's review/ for a visual review (install card and its progress,
// installed with a blocked driver, narrow window, detail of a full-speed pad, refresh and applied
// views, the re-plug dialog, a failed install and the restart dialog), clicking through a shown window
// on the way.
#include "tests/app/polling_rate_tab/polling_rate_tab_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

namespace vantrel::testing {
namespace {

// Drives the polling-rate screen against a scripted driver and writes one PNG for each state it
// reaches. Tests fill the driver's fields, open the screen, then wait for a widget by its object
// name before saving, because scans, installs and applies finish asynchronously. Holds and gates
// freeze the short-lived views long enough to be grabbed. The pictures are compared with nothing:
// only the layout check, the waits and a few expectations can fail a run.
class RenderPollingRateForReview : public PollingRateTabTest {
protected:
    // Grabs the given widget, such as a dialog with its own window, or the whole screen when none
    // is given. The name ends the file name ("install" gives polling_rate_install.png), so it has
    // to be unique across these tests or a later picture overwrites an earlier one.
    void save(const char* name, QWidget* shown = nullptr) {
        settle();
        QTest::qWait(300);  // the tab's fade-in ends
        SCOPED_TRACE(name);
        expectLaidOut(shown ? shown : screen.get());
        // Built from the executable's folder, so the pictures land in the same place whatever the
        // working directory is.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        const QImage image = (shown ? shown : screen.get())->grab().toImage();
        EXPECT_TRUE(image.save(folder + QStringLiteral("/polling_rate_") + QLatin1String(name) +
                               QStringLiteral(".png")));
    }
    // Changes only what the driver reports; the screen shows the pads at its next scan. Call it
    // before openAndSelect(), or start a scan afterwards. The list order matters to the test that
    // clicks prDeviceRow_1.
    void twoPads() {
        PollingDevice dualsense = pollingPad("DualSense (PS5)", 2, "USB\\VID_054C&PID_0CE6\\5&1");
        dualsense.isComposite = true;
        dualsense.hasHidusbfFilter = true;
        dualsense.currentRateHz = 4000;
        PollingDevice xbox = pollingPad("Manette Xbox 360", 1, "USB\\VID_045E&PID_028E\\7&2", 0x045E, 0x028E);
        xbox.isXbox = true;
        driver.devices = {dualsense, xbox};
    }
};

TEST_F(RenderPollingRateForReview, InstallCard) {
    driver.status = {false, false, false};
    driver.installSteps = {{55, QStringLiteral("Copie du pilote...")}};
    // Keeps the install pending at its 55 % step, so the progress view is still there when it is
    // grabbed.
    driver.holdInstall = true;
    openAndSelect();
    VANTREL_EVENTUALLY(find("prInstallButton") != nullptr);
    save("install");
    click("prInstallButton");
    VANTREL_EVENTUALLY(find("prInstallProgress") != nullptr);
    save("install_progress");
    // The outcome and the status that follows are set before the gate opens, so the released
    // install cannot finish on the defaults.
    driver.installResult = {false, QStringLiteral("Opération annulée ou refus UAC"), false};
    driver.statusAfterForce = {false, false, false};
    driver.installGate.open();
    // The refused install leads back to the card. Waiting for its button keeps the test from
    // ending while the install is still running.
    VANTREL_EVENTUALLY(find("prInstallButton") != nullptr);
}

TEST_F(RenderPollingRateForReview, InstalledBlockedWideAndNarrow) {
    driver.status = {true, true, false};
    twoPads();
    openAndSelect(QSize(1240, 800));
    VANTREL_EVENTUALLY(find("prDetailContent") != nullptr);
    save("installed_blocked");
    QTest::mouseClick(find("prDeviceRow_1"), Qt::LeftButton);
    settle();
    save("full_speed_detail");
    screen->resize(860, 900);
    // The body's own property tells when the narrow layout is in place. The pointer is tested
    // first because the wait may look while no body exists.
    VANTREL_EVENTUALLY(find("prBody") && !find("prBody")->property("wide").toBool());
    save("narrow");
}

TEST_F(RenderPollingRateForReview, MemoryIntegrityOnClosesTheFastRates) {
    driver.status = {true, false, true, true};
    twoPads();
    openAndSelect(QSize(1240, 800));
    VANTREL_EVENTUALLY(find("prFastRatesNote") != nullptr);
    click("prChip_8000");
    save("memory_integrity_on");
    // The 8000 chip was clicked just before, yet the automatic button still offers 1 kHz: a picked
    // chip must not raise that rate while the fast ones are closed.
    EXPECT_EQ(find<QPushButton>("prEasyApplyButton")->text(),
              QStringLiteral("Overclock automatique — 1 kHz"));
}

TEST_F(RenderPollingRateForReview, EmptyRefreshAppliedAndReplug) {
    // Longer than the 300 ms that save() waits before its grab; a shorter pause could let the
    // applied view go before it is pictured.
    driver.appliedPause = std::chrono::milliseconds(800);
    openAndSelect();
    VANTREL_EVENTUALLY(find("prNoDevice") != nullptr);
    save("empty");
    twoPads();
    // Set before the arrival message, so the scan it triggers stays pending and the refresh view
    // can be saved.
    driver.holdScan = true;
    message("arrival");
    VANTREL_EVENTUALLY(find("prRefreshView") != nullptr);
    save("refresh");
    // Cleared before the gate opens: the waiting scan is released and the later ones, such as one
    // following the apply, are not held.
    driver.holdScan = false;
    driver.scanGate.open();
    VANTREL_EVENTUALLY(find("prApplyButton") != nullptr);
    driver.applyResult = {true, QString(), true};
    click("prApplyButton");
    QDialog* dialog = nullptr;
    // The search starts from the window, not the screen, and the assignment inside the condition
    // keeps the pointer that ended the wait.
    VANTREL_EVENTUALLY(
        (dialog = screen->window()->findChild<QDialog*>(QStringLiteral("pollingReplugDialog"))) != nullptr);
    save("replug_dialog", dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("pollingReplugOk"))->click();
    VANTREL_EVENTUALLY(find("prAppliedView") != nullptr);
    save("applied");
    // The module must be idle before the fixture goes away, or a running apply or scan could
    // outlive the driver and the screen it uses.
    VANTREL_EVENTUALLY(!module->_prBusy() && !module->_prScanning());
}

TEST_F(RenderPollingRateForReview, ServiceNotCreatedThenInstallAwaitingRestart) {
    driver.status = {false, false, false};
    // Still not installed after the attempt, so the card keeps its button for the second try
    // below.
    driver.statusAfterForce = {false, false, false};
    driver.installResult = {false, QStringLiteral("Impossible de créer le service du pilote : accès refusé."),
                            false};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prInstallButton") != nullptr);
    click("prInstallButton");
    VANTREL_EVENTUALLY(!shownSnack(screen.get()).isEmpty());
    save("install_service_failed");
    // The first attempt has to be completely over before its result is replaced and the button is
    // clicked again.
    VANTREL_EVENTUALLY(!module->_prBusy() && !module->_prScanning());
    driver.installResult = {true,
                            QStringLiteral("Le pilote sera mis en place au prochain redémarrage du PC : "
                                           "redémarrez pour terminer l'installation."),
                            false};
    // Set after the assignment above, which replaces the whole result. A success carrying this
    // flag leads to the restart dialog.
    driver.installResult.needsRestart = true;
    VANTREL_EVENTUALLY(find("prInstallButton") != nullptr && find("prInstallButton")->isEnabled());
    click("prInstallButton");
    QDialog* dialog = nullptr;
    VANTREL_EVENTUALLY(
        (dialog = screen->window()->findChild<QDialog*>(QStringLiteral("pollingRestartDialog"))) != nullptr);
    save("restart_dialog", dialog);
    dialog->findChild<QPushButton*>(QStringLiteral("pollingRestartOk"))->click();
    VANTREL_EVENTUALLY(!module->_prBusy() && !module->_prScanning());
}

// A version without the driver's digests (install card and greyed rates), and an apply given up at its
// time limit.
TEST_F(RenderPollingRateForReview, UnavailableBuildsAndAnApplyGivenUp) {
    // With nothing installed and all three builds missing, the card shows its unavailable notice.
    driver.status = {false, false, false};
    driver.unshippedBuilds = {QStringLiteral("NoPatch"), QStringLiteral("2khz-4khz"),
                              QStringLiteral("4khz-8khz")};
    openAndSelect();
    VANTREL_EVENTUALLY(find("prInstallUnavailable") != nullptr);
    save("install_unavailable");

    driver.status = {true, false, false, true};
    twoPads();
    driver.unshippedBuilds = {QStringLiteral("4khz-8khz")};
    // The screen is already open, so the new status, pads and missing build reach it only through
    // this scan, awaited to its end.
    await(module->_prScan());
    VANTREL_EVENTUALLY(find("prRatesUnavailableNote") != nullptr);
    driver.applyResult = {
        false,
        QStringLiteral("L'application du polling rate n'a pas répondu à temps : l'état du pilote "
                       "et des manettes est inconnu. Elle peut encore se terminer en "
                       "arrière-plan : patientez une minute, puis cliquez sur «\u00A0Scanner\u00A0» pour "
                       "relire l'état avant de réessayer. Si une manette ne répond plus, "
                       "débranchez-la puis rebranchez-la, ou redémarrez le PC."),
        false};
    driver.applyResult.timedOut = true;
    click("prApplyButton");
    // The notice alone is not enough: the picture is taken once the module is idle, so no later
    // scan changes the view under it.
    VANTREL_EVENTUALLY(find("prTimeoutNotice") != nullptr && !module->_prBusy() && !module->_prScanning());
    save("timed_out");
}

}  // namespace
}  // namespace vantrel::testing
