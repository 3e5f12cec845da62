// The GPU tabs over the real presets service, the elevated run answered by the fake launcher: what the
// user is shown when Windows refused part or all of a preset. The service's own cases are in
// apply_restore_test.cpp; here, that its answer reaches the tab unchanged and marked for what it is.
#include "app/platform/windows_facilities.h"
#include "tests/app/gpu_presets/gpu_fixture.h"
#include "tests/app/gpu_presets/gpu_tabs_fixture.h"

#include <QDialog>

namespace vantrel::testing {
namespace {

struct LiveCase {
    const char* name;
    bool amd;
    bool restore;
    const char* printed;  // what the elevated run prints
    bool declined;        // the elevation prompt is refused
    const char* message;  // under the buttons
    const char* outcome;  // the line's mark
    const char* snack;    // empty: the message
    const char* badge;    // the card marked "ACTUEL" afterwards; empty: none
    bool restoreEnabled;
};

class GpuTabsLive : public GpuTabsTest, public ::testing::WithParamInterface<LiveCase> {
protected:
    void SetUp() override {
        platform::overrideWindowsFacilitiesForTests(true);
        // No profile files: the import is never tried, whatever the build packed.
        BoostService::overrideNvidiaProfileAssetsForTests(home.root() + QStringLiteral("/sans-profils"));
    }
    void TearDown() override {
        GpuTabsTest::TearDown();  // the screen goes before the fakes it uses
        BoostService::overrideNvidiaProfileAssetsForTests(std::nullopt);
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
    }

    TempHome home;
    FakeProcessLauncher fake;
};

TEST_P(GpuTabsLive, ShowWhatWindowsConfirmed) {
    const LiveCase& c = GetParam();
    const QString vendor = c.amd ? QStringLiteral("amd") : QStringLiteral("nvidia");
    fake.onScript(QStringLiteral("Win32_VideoController"),
                  QByteArray(R"(["NVIDIA GeForce RTX 4070","AMD Radeon(TM) Graphics"])"));
    // An earlier apply of the Performance preset, confirmed whole: what a restore takes.
    if (c.restore) {
        const QString root = home.localAppData() + (c.amd ? QStringLiteral("/Vantrel/AmdProfileBackups")
                                                          : QStringLiteral("/Vantrel/NvidiaProfileBackups"));
        writeBytes(root + QStringLiteral("/2025-03-14_09-26-53-123/preset.txt"),
                   c.amd ? "Performance" : "Vantrel");
    }
    const QString printed = QString::fromUtf8(c.printed);
    answerSharedElevation(
        fake,
        [printed](const QString& script) {
            if (script.contains(QLatin1String("'preset.txt'"))) writeRecordOf(script);
            return printed;
        },
        c.declined);

    tabModules = {boosttabs::makeGpuPresetsModule};
    BoostScreen::Args args;
    args.initialTab = c.amd ? kAmdTab : kNvidiaTab;
    open(std::move(args)).show();
    VANTREL_EVENTUALLY(find(vendor + QStringLiteral("RedetectButton")) &&
                       find(vendor + QStringLiteral("RedetectButton"))->isEnabled());
    if (c.restore) {
        tap(vendor + QStringLiteral("RestoreButton"));
    } else {
        tapCard(QStringLiteral("esport"));
        if (auto* dialog = screen->window()->findChild<QDialog*>(QStringLiteral("gpuHeatWarningDialog")))
            dialog->accept();
        settle();
        tap(vendor + QStringLiteral("ApplyButton"));
    }
    VANTREL_EVENTUALLY(!outcome(vendor).isEmpty());
    const QString message = QString::fromUtf8(c.message);
    EXPECT_EQ(text(vendor + QStringLiteral("Message")), message);
    EXPECT_EQ(outcome(vendor), QString::fromUtf8(c.outcome));
    EXPECT_EQ(snack(), *c.snack ? QString::fromUtf8(c.snack) : message);
    EXPECT_EQ(badged(), *c.badge ? QStringList{QString::fromUtf8(c.badge)} : QStringList{});
    EXPECT_EQ(find(vendor + QStringLiteral("RestoreButton"))->isEnabled(), c.restoreEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, GpuTabsLive,
    ::testing::Values(
        LiveCase{"NvidiaApplyConfirmed", false, false, "PROFILE:IMPORTED\r\nOK", false,
                 "PROFIL 'Vantrel Esport' Appliqué (profil pilote importé, effet non vérifié)", "confirmed",
                 "Profil NVIDIA appliqué", "esport", true},
        // Read as "Réglages registre appliqués" while reg.exe had refused a deletion.
        LiveCase{"NvidiaApplyOneDeletionRefused", false, false,
                 "REFUSED:RmEnableGsync\r\nPROFILE:IMPORTED\r\nOK", false,
                 "PROFIL 'Vantrel Esport' partiellement appliqué : suppression refusée pour RmEnableGsync",
                 "partial", "", "", true},
        LiveCase{"NvidiaApplyEveryDeletionRefused", false, false,
                 "REFUSED:DisableDynamicPstate\r\nREFUSED:RmEnableGsync\r\nREFUSED:AllowGSyncInWindowed\r\n"
                 "REFUSED:AllowGSyncInFullscreen\r\nREFUSED:GameDVR_FSEBehaviorMode\r\nPROFILE:NOFILE\r\nOK",
                 false,
                 "PROFIL 'Vantrel Esport' non appliqué : suppression refusée pour DisableDynamicPstate, "
                 "RmEnableGsync, AllowGSyncInWindowed, AllowGSyncInFullscreen, GameDVR_FSEBehaviorMode ; "
                 "profil pilote non importé : fichiers de profil absents",
                 "failed", "", "", true},
        // Rights were not the cause: the refused prompt is, and nothing changed.
        LiveCase{"NvidiaApplyPromptRefused", false, false, "", true,
                 "Application non effectuée : l'autorisation administrateur a été refusée. Aucun réglage n'a "
                 "été modifié.",
                 "failed", "", "", false},
        LiveCase{"AmdApplyOneWriteRefused", true, false, "REFUSED:HwSchMode\r\nOK", false,
                 "PROFIL 'Vantrel Esport' partiellement appliqué : écriture refusée pour HwSchMode",
                 "partial", "", "", true},
        LiveCase{"NvidiaRestoreOneDeletionRefused", false, true, "DRS:NONE\r\nREFUSED:RmEnableGsync\r\nOK",
                 false, "Restauration incomplète : suppression refusée pour RmEnableGsync.", "partial", "",
                 "performance", true},
        LiveCase{
            "AmdRestorePromptRefused", true, true, "", true,
            "Restauration non effectuée : l'autorisation administrateur a été refusée. Aucun réglage n'a "
            "été modifié.",
            "failed", "", "performance", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::testing
