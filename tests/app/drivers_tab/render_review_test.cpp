// Renders the drivers tab and its dialogs into the build folder's review/ for a visual review: the
// ready orb, an analysis under way, the update cards in every row state, the empty result, the failed
// analysis, and the restore-point, restart and graphics-driver report dialogs over the tab.
#include "app/screens/boost/tabs/drivers/driver_texts.h"
#include "tests/app/drivers_tab/drivers_tab_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace render_review_test {

// Each save() is a check as well as a picture: the layout and the image size are verified for
// every state that gets rendered.
class RenderDriversForReview : public DriversTabTest {
protected:
    // The window, with the open sheet (if any) painted over it as the screen shows it.
    void save(const char* name, QDialog* dialog = nullptr) {
        settle();
        // Leaves time for painting and short transitions to end before the grab.
        QTest::qWait(60);
        // Adds the picture's name to any failure below, since one test saves many of them.
        SCOPED_TRACE(name);
        expectLaidOut(screen.get());
        if (dialog) expectLaidOut(dialog);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        // The dialog is grabbed apart from the screen and painted onto this image, in a format
        // with alpha so that see-through parts blend.
        QImage image = screen->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (dialog) {
            QPainter painter(&image);
            painter.drawPixmap(0, 0, dialog->grab());
        }
        EXPECT_TRUE(
            image.save(folder + QStringLiteral("/drivers_") + QLatin1String(name) + QStringLiteral(".png")));
        // A fixed size also catches content that forces the window to grow.
        EXPECT_EQ(image.size(), QSize(1100, 720));
    }
    // One row per card state once the first is installing: installing, failed, installed, pending.
    static QList<DriverUpdateInfo> fourRows() {
        // The rows differ on purpose to show the fallbacks: the audio row has no size and no
        // installed date, the serial row no provider, component or new version.
        DriverUpdateInfo wifi = driverRow(QStringLiteral("Intel(R) Wi-Fi 6 AX201 160MHz"),
                                          QStringLiteral("intel"), QStringLiteral("Réseau sans fil"));
        wifi.sourceLabel = QStringLiteral("Intel");
        DriverUpdateInfo audio =
            driverRow(QStringLiteral("Realtek High Definition Audio"), QStringLiteral("realtek"),
                      QStringLiteral("Audio"), QStringLiteral("Realtek Semiconductor Corp."));
        audio.sourceLabel = QStringLiteral("Realtek");
        audio.sizeMb = 0;
        audio.installedDate.clear();
        DriverUpdateInfo serial = driverRow(QStringLiteral("Intel(R) Serial IO I2C Host Controller"),
                                            QStringLiteral("windows_update"), QString(), QString());
        serial.newVersion.clear();
        DriverUpdateInfo gpu = gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060"));
        gpu.sizeMb = 684;
        return {wifi, audio, serial, gpu};
    }
};

// One long sequence on the same module: each step awaits its flow before the next begins, and
// later pictures build on the rows left by earlier steps.
TEST_F(RenderDriversForReview, TabStatesAndDialogs) {
    openDrivers();
    save("ready");

    Gate scan;
    ScanPlan running = scanPlan({}, false, &scan);
    // The plan reports 0.42 and then waits at the gate, so the wait for more than 0.4 ends with
    // the analysis still running.
    running.progressEarly = {{QStringLiteral("Analyse des pilotes NVIDIA..."), 0.42}};
    engine.scans.append(running);
    auto analysis = module->_checkDriverUpdates();
    VANTREL_EVENTUALLY(module->driverAnalysisProgress() > 0.4);
    // Puts the orb at a set time, so the picture does not depend on how long the wait took.
    orb()->setCurrentTime(500);
    save("analysing");
    scan.open();
    await(std::move(analysis));
    save("empty_result");

    engine.scans.append(scanPlan({}, true));
    await(module->_checkDriverUpdates());
    save("failed");

    // Two rows found and two sources unread: the result is shown along with what is missing from
    // it.
    ScanPlan partial = scanPlan(fourRows().mid(0, 2));
    partial.unread = {QStringLiteral("NVIDIA : Le nom distant n'a pas pu être résolu"),
                      QStringLiteral("Windows Update : 0x8024402C")};
    engine.scans.append(partial);
    await(module->_checkDriverUpdates());
    save("incomplete");

    const QList<DriverUpdateInfo> rows = fourRows();
    // Plans are set before the installs start: row 1 will fail, row 0 will stop at the gate, row 2
    // succeeds by default.
    engine.installs[rows[1].name].result = {false, false, std::nullopt, 8, QStringLiteral("Refusé"), {}};
    Gate install;
    engine.installs[rows[0].name].hold = &install;
    analyse(rows);
    // Called below the question, so no dialog has to be answered. Rows 1 and 2 are finished before
    // row 0 starts, as one install excludes another; row 3 is left pending.
    await(module->_runDriverInstall(row(rows[1].name), false));
    await(module->_runDriverInstall(row(rows[2].name), false));
    auto first = module->_installDriverUpdate(row(rows[0].name));
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    VANTREL_EVENTUALLY(row(rows[0].name)->progressText == QStringLiteral("Installation du pilote..."));
    save("cards");
    install.open();
    await(std::move(first));

    // The question appears because two rows can still be installed: the failed row 1 and the
    // pending row 3.
    auto question = module->_installAllDriverUpdates();
    auto* restorePoint = shown<QDialog>(QStringLiteral("driverRestorePointDialog"));
    ASSERT_TRUE(restorePoint);
    save("restore_point_dialog", restorePoint);
    // Closes the question without an answer, so the batch ends with nothing installed and the rows
    // stay as they are.
    restorePoint->reject();
    await(std::move(question));

    auto restart = module->_promptRestartIfNeeded();
    auto* restartDialog = shown<QDialog>(QStringLiteral("driverRestartDialog"));
    ASSERT_TRUE(restartDialog);
    save("restart_dialog", restartDialog);
    ASSERT_TRUE(press(QStringLiteral("restartLater")));
    await(std::move(restart));

    // Opened directly with the text built for the graphics row, which spares the test a whole
    // graphics install.
    auto report = module->_showGpuInstallSuccessDialog(boosttabs::_driverRecoverySuccessMessage(1, rows[3]));
    auto* success = shown<QDialog>(QStringLiteral("gpuInstallSuccessDialog"));
    ASSERT_TRUE(success);
    save("gpu_success_dialog", success);
    ASSERT_TRUE(press(QStringLiteral("gpuInstallSuccessOk")));
    await(std::move(report));
}

}  // namespace render_review_test
}  // namespace vantrel::testing
