// Renders the GPU tabs in each detection state into the build folder for a visual review.
#include "tests/app/gpu_presets/gpu_tabs_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>

namespace vantrel::testing {
namespace {

struct RenderCase {
    // Serves both as the test's suffix and as part of the picture names: nvidia_only gives
    // gpu_nvidia_only_nvidia.png and gpu_nvidia_only_amd.png.
    const char* name;
    std::optional<NvidiaGpuSupportInfo> support;  // none: still detecting
    bool applied;
    bool busy = false;  // tab 20 shown while its apply runs
};

// The parameter comes in through WithParamInterface, so the same fixture also serves a plain
// TEST_F. Such a test has no parameter and must not call GetParam.
class RenderGpuTabs : public GpuTabsTest, public ::testing::WithParamInterface<RenderCase> {
protected:
    // The folder lies beside the executable's own directory. The result of mkpath is not looked
    // at; a folder that could not be made shows up as a failed image save.
    static QString folder() {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(path);
        return path;
    }
    // Needs an open screen. A later picture with the same name replaces the earlier one, so each
    // call in a run needs its own name.
    void save(const QString& name) {
        settle();
        QTest::qWait(300);  // the tab's cross-fade
        SCOPED_TRACE(name.toStdString());
        expectLaidOut(screen.get());
        const QImage image = screen->grab().toImage();
        EXPECT_TRUE(image.save(folder() + QStringLiteral("/gpu_") + name + QStringLiteral(".png")));
    }
};

TEST_P(RenderGpuTabs, ForReview) {
    // The fake gpu receives only the addresses of these gates, so whatever waits on one has to be
    // released before the test returns.
    Gate detection;
    Gate flow;
    if (GetParam().busy) gpu.holdFlows = &flow;
    if (GetParam().support)
        gpu.support = GetParam().support;
    else
        gpu.holdDetection = &detection;
    // Both vendors get a backup and a current preset; the cards tapped later differ from these, so
    // the pictures show a choice that is not the current one.
    if (GetParam().applied) {
        gpu.nvidiaBackup = QStringLiteral("C:\\Backups\\1");
        gpu.nvidiaCurrent = NvidiaOptimizationPreset::esport;
        gpu.amdBackup = QStringLiteral("C:\\Amd\\1");
        gpu.amdCurrent = AmdOptimizationPreset::performance;
    }
    openOn(kNvidiaTab);
    const QString name = QString::fromLatin1(GetParam().name);
    // The amd_only case counts as applied too, hence the lookup of the NVIDIA body before anything
    // in it is tapped.
    if (GetParam().applied && find(QStringLiteral("nvidiaProfileBody"))) {
        tapCard(QStringLiteral("performance"));
        tap(QStringLiteral("nvidiaApplyButton"));
    }
    save(name + QStringLiteral("_nvidia"));
    // The picture just saved shows the apply held at the gate. Returning here skips
    // detection.open(), which nothing waits for, since the busy case has a support value and never
    // hands that gate over.
    if (GetParam().busy) {
        flow.open();
        return;
    }
    selectTab(kAmdTab);
    if (GetParam().applied) tapCard(QStringLiteral("balanced"));
    save(name + QStringLiteral("_amd"));
    detection.open();
}

// An empty NvidiaGpuSupportInfo is a finished detection that found nothing, whereas nullopt in the
// pending case keeps detection held until the end of the test.
INSTANTIATE_TEST_SUITE_P(
    States, RenderGpuTabs,
    ::testing::Values(
        RenderCase{"nvidia_only",
                   NvidiaGpuSupportInfo{{QStringLiteral("NVIDIA GeForce RTX 4070")}, true, false}, true},
        RenderCase{"amd_only", NvidiaGpuSupportInfo{{QStringLiteral("AMD Radeon RX 7800 XT")}, false, true},
                   true},
        RenderCase{"pending", std::nullopt, false},
        RenderCase{"busy", NvidiaGpuSupportInfo{{QStringLiteral("NVIDIA GeForce RTX 4070")}, true, false},
                   true, true},
        RenderCase{"none_found", NvidiaGpuSupportInfo{}, false},
        RenderCase{"unreadable",
                   NvidiaGpuSupportInfo{{}, false, false, QStringLiteral("PowerShell n'a pas pu être lancé")},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The message lines after a partly refused NVIDIA apply and a failed AMD restore.
TEST_F(RenderGpuTabs, FlowOutcomesForReview) {
    gpu.support = NvidiaGpuSupportInfo{
        {QStringLiteral("NVIDIA GeForce RTX 4070"), QStringLiteral("AMD Radeon(TM) Graphics")}, true, true};
    gpu.amdBackup = QStringLiteral("C:\\Amd\\1");
    gpu.nvidiaResult = {
        false,
        QStringLiteral("PROFIL 'Vantrel Esport' partiellement appliqué : suppression refusée pour "
                       "RmEnableGsync, AllowGSyncInWindowed"),
        QStringLiteral("C:\\Backups\\1"), true, true};
    // Both outcomes are set before the screen opens, so one run can go through the two tabs in
    // turn.
    gpu.amdResult = {false, QStringLiteral("Restauration incomplète. Relancez Vantrel en administrateur."),
                     QStringLiteral("C:\\Amd\\1")};
    openOn(kNvidiaTab).resize(1100, 1000);  // tall enough for the line under the buttons
    tapCard(QStringLiteral("esport"));
    tap(QStringLiteral("nvidiaApplyButton"));
    save(QStringLiteral("partial_nvidia"));
    QTest::qWait(2500);  // the snack leaves, uncovering the line
    save(QStringLiteral("partial_nvidia_line"));
    selectTab(kAmdTab);
    tap(QStringLiteral("amdRestoreButton"));
    QTest::qWait(2500);  // the NVIDIA snack's turn ends first
    save(QStringLiteral("failed_amd"));
    // The same wait as before partial_nvidia_line, this time for the AMD message.
    QTest::qWait(2500);
    save(QStringLiteral("failed_amd_line"));
}

// Built on GpuTabsTest directly, so folder() and save() are not available and their steps are
// repeated here for the dialog alone.
TEST_F(GpuTabsTest, RenderHeatWarningForReview) {
    gpu.support = NvidiaGpuSupportInfo{{QStringLiteral("AMD Radeon RX 7800 XT")}, false, true};
    openOn(kAmdTab);
    tapCard(QStringLiteral("esport"));
    auto* dialog = screen->window()->findChild<QDialog*>(QStringLiteral("gpuHeatWarningDialog"));
    // An assert rather than an expectation, because the lines below dereference the dialog.
    ASSERT_NE(dialog, nullptr);
    settle();
    QTest::qWait(100);
    expectLaidOut(dialog);
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(path);
    EXPECT_TRUE(dialog->grab().toImage().save(path + QStringLiteral("/gpu_heat_dialog.png")));
    // Closes the dialog before the test ends, once its picture is taken.
    dialog->accept();
}

}  // namespace
}  // namespace vantrel::testing
