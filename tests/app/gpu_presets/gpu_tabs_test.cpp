/*
 * Drives the boost screen's two GPU tabs through their widgets and checks what they show and what
 * the module keeps: banners, locks, messages, badges, the selection and the backup path. Most
 * tests set the fake service's answers, open the screen on a tab, tap, then read widgets back by
 * object name; one runs the real service over a fake launcher instead. A Gate handed to the fake
 * keeps a detection or a flow suspended so that the busy state can be read, and opening it
 * followed by settle() lets the rest run. The parameterised suites send rows of expected values
 * through one shared path each.
 */
#include "app/platform/windows_facilities.h"
#include "app/screens/boost/boost_dialogs.h"
#include "app/services/boost/runner.h"
#include "tests/app/gpu_presets/gpu_tabs_fixture.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"

#include <QDialog>
#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace {

// In these samples the first flag stands for an NVIDIA card and the second for an AMD one; the
// tabs' locks follow the flags, while the labels feed the banner text.
const NvidiaGpuSupportInfo kNvidiaOnly{{QStringLiteral("NVIDIA GeForce RTX 4070")}, true, false};
const NvidiaGpuSupportInfo kAmdOnly{{QStringLiteral("AMD Radeon RX 7800 XT")}, false, true};
const NvidiaGpuSupportInfo kBoth{
    {QStringLiteral("NVIDIA GeForce RTX 4070"), QStringLiteral("AMD Radeon(TM) Graphics")}, true, true};
// An adapter was read, yet neither flag is set. The table expects the same of it as of an empty
// adapter list.
const NvidiaGpuSupportInfo kOther{{QStringLiteral("Intel(R) UHD Graphics 630")}, false, false};

// --- What each tab allows, per detection ---

struct EnablementCase {
    // Becomes the last part of the test's name, so it must be unique in its suite and hold
    // letters, digits or underscores alone, as GoogleTest requires.
    const char* name;
    std::optional<NvidiaGpuSupportInfo> support;  // none: the detection is still running
    // Tab 20.
    bool nvidiaProfiles;  // the profile card rather than "Aucune carte NVIDIA détectée"
    // Checked for the overlay in each row, and for the blur, the selection and the apply button
    // where nvidiaProfiles is true: a locked tab still shows its preset cards.
    bool nvidiaLocked;
    const char* nvidiaBannerIcon;
    const char* noCardSubtitle;  // when there are no profiles
    // Tab 28.
    bool amdLocked;
    const char* amdBannerIcon;
    // A row without a support value has to fill this in, because the empty case reads the labels
    // through c.support.
    const char* amdBanner;  // empty: the detection's labels
    // Why the AMD profile cannot be applied, the apply button's description; empty: it can.
    const char* amdCannotApply;
};

class GpuTabEnablement : public GpuTabsTest, public ::testing::WithParamInterface<EnablementCase> {};

// Checks the NVIDIA tab, then moves to the AMD tab of the same screen, so both are judged on one
// and the same detection.
TEST_P(GpuTabEnablement, FollowsTheDetectedCards) {
    const EnablementCase& c = GetParam();
    Gate detection;
    // In the other branch the fake still holds its default NVIDIA answer, but the closed gate
    // keeps it from being delivered before the checks below.
    if (c.support)
        gpu.support = c.support;
    else
        gpu.holdDetection = &detection;
    openOn(kNvidiaTab);

    QWidget* banner = find(QStringLiteral("nvidiaBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->property("iconName").toString(), QString::fromUtf8(c.nvidiaBannerIcon));
    // Built from the sample's own labels: kAmdOnly gives "Carte AMD détectée : optimisation NVIDIA
    // indisponible • AMD Radeon RX 7800 XT".
    EXPECT_EQ(textIn(banner, QStringLiteral("infoBannerText")),
              c.support ? c.support->statusLabel() + QStringLiteral(" • ") + c.support->primaryLabel()
                        : QStringLiteral("Détection GPU en cours..."));
    EXPECT_EQ(find(QStringLiteral("nvidiaProfileBody")) != nullptr, c.nvidiaProfiles);
    EXPECT_EQ(find(QStringLiteral("nvidiaLockedOverlay")) != nullptr, c.nvidiaLocked);
    if (c.nvidiaProfiles) {
        // The click is sent to the card itself, so under a lock this also tests that a tapped card
        // selects nothing.
        tapCard(QStringLiteral("esport"));
        EXPECT_EQ(find(QStringLiteral("nvidiaApplyButton"))->isEnabled(), !c.nvidiaLocked);
        // The reason for a disabled button is put in its accessible description; an unlocked tab
        // must leave that empty, even though the button was disabled before the tap.
        EXPECT_EQ(find(QStringLiteral("nvidiaApplyButton"))->accessibleDescription(),
                  c.nvidiaLocked
                      ? QStringLiteral("Carte AMD détectée — ce profil est réservé aux GPU NVIDIA GeForce")
                      : QString());
        EXPECT_EQ(module().nvidiaSelectedPreset().has_value(), !c.nvidiaLocked);
        if (c.nvidiaLocked) {
            auto* cards = find(QStringLiteral("nvidiaPresetCards"));
            // The effect sits on the container of the cards, so one blur covers them all; the cast
            // gives null if there is no effect or one of another type.
            auto* blur = qobject_cast<QGraphicsBlurEffect*>(cards->graphicsEffect());
            ASSERT_NE(blur, nullptr);
            EXPECT_EQ(blur->blurRadius(), 6);
            EXPECT_EQ(textIn(find(QStringLiteral("nvidiaLockedOverlay")), QStringLiteral("lockedTitle")),
                      QStringLiteral("Section non disponible"));
        }
    } else {
        EXPECT_EQ(text(QStringLiteral("cardSubtitle")), QString::fromUtf8(c.noCardSubtitle));
        // A detection still running says no card is missing.
        EXPECT_EQ(text(QStringLiteral("cardTitle")),
                  c.support ? QStringLiteral("Aucune carte NVIDIA détectée")
                            : QStringLiteral("Cartes graphiques en cours de lecture"));
        // This covers the DetectionRunning row too: the button stays usable while the first
        // detection is still held.
        EXPECT_TRUE(find(QStringLiteral("nvidiaRedetectGpuButton"))->isEnabled());
    }

    selectTab(kAmdTab);
    banner = find(QStringLiteral("amdBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->property("iconName").toString(), QString::fromUtf8(c.amdBannerIcon));
    EXPECT_EQ(textIn(banner, QStringLiteral("infoBannerText")),
              *c.amdBanner ? QString::fromUtf8(c.amdBanner)
                           : c.support->statusLabel() + QStringLiteral(" • ") + c.support->primaryLabel());
    EXPECT_EQ(find(QStringLiteral("amdLockedOverlay")) != nullptr, c.amdLocked);
    // Balanced is used here because tapping the AMD esport card opens the heat warning, which
    // would have to be dismissed first.
    tapCard(QStringLiteral("balanced"));
    // One field drives both checks: an empty reason means that the button is enabled and has no
    // description, and a text means that it is disabled and says exactly that.
    EXPECT_EQ(find(QStringLiteral("amdApplyButton"))->isEnabled(), !*c.amdCannotApply);
    EXPECT_EQ(find(QStringLiteral("amdApplyButton"))->accessibleDescription(),
              QString::fromUtf8(c.amdCannotApply));
    // Releases the held detection while the local gate still exists. In rows that gave a support
    // value nothing waits on it.
    detection.open();
}

// A card of one vendor locks the other vendor's tab but leaves its presets visible. With neither
// vendor, the NVIDIA tab swaps its presets for a "no card" body, while the AMD tab keeps its cards
// unlocked and refuses to apply. The last argument turns a row's name into the test's suffix, as
// in Detections/GpuTabEnablement.FollowsTheDetectedCards/AmdOnly.
INSTANTIATE_TEST_SUITE_P(
    Detections, GpuTabEnablement,
    ::testing::Values(
        EnablementCase{"NvidiaOnly", kNvidiaOnly, true, false, "check_circle", "", true, "info",
                       "Carte NVIDIA détectée — profils AMD visibles, non applicables",
                       "Carte NVIDIA détectée — ce profil est réservé aux GPU AMD Radeon"},
        EnablementCase{"AmdOnly", kAmdOnly, true, true, "blocked", "", false, "check_circle", "", ""},
        EnablementCase{"Both", kBoth, true, false, "check_circle", "", false, "check_circle", "", ""},
        EnablementCase{"OtherVendor", kOther, false, false, "warning", "GPU non compatible", false, "warning",
                       "Aucune carte AMD Radeon détectée", "Aucune carte AMD Radeon détectée"},
        EnablementCase{"NoAdapter", NvidiaGpuSupportInfo{}, false, false, "warning", "GPU non compatible",
                       false, "warning", "Aucune carte AMD Radeon détectée",
                       "Aucune carte AMD Radeon détectée"},
        EnablementCase{"DetectionRunning", std::nullopt, false, false, "radar", "Détection en cours...",
                       false, "radar", "Détection GPU en cours...", "Détection GPU en cours..."}),
    [](const auto& info) { return std::string(info.param.name); });

// A detection that cannot run at all is shown as impossible, with its reason, on both tabs: never as a
// machine without a card.
TEST_F(GpuTabsTest, FailedDetectionSaysItCouldNotRead) {
    TempHome home;
    FakeProcessLauncher fake;
    // The reason shown on the tabs comes from this failed launch by way of the real service, not
    // from a text set on the fake.
    fake.failToStart(QStringLiteral("powershell"));
    // The destructor undoes the override even when a failed ASSERT returns early, so the setting
    // cannot leak into the next test.
    struct WindowsPaths {
        WindowsPaths() { platform::overrideWindowsFacilitiesForTests(true); }
        ~WindowsPaths() { platform::overrideWindowsFacilitiesForTests(std::nullopt); }
    } windows;
    // openOn() would install the module over the fake service, so this test sets the real factory
    // and calls open() itself.
    tabModules = {boosttabs::makeGpuPresetsModule};
    BoostScreen::Args args;
    args.initialTab = kNvidiaTab;
    open(std::move(args));
    const QString unread = QStringLiteral(
        "Détection du GPU impossible : PowerShell n'a pas pu être lancé (le programme est introuvable)");
    // The real service answers over several turns of the event loop, so the page is polled. The
    // title is tested along with the body because the body is also what a missing card would show.
    VANTREL_EVENTUALLY(find(QStringLiteral("nvidiaNoGpuBody")) &&
                       text(QStringLiteral("cardTitle")) == QStringLiteral("Détection du GPU impossible"));
    EXPECT_EQ(textIn(find(QStringLiteral("nvidiaBanner")), QStringLiteral("infoBannerText")), unread);
    EXPECT_EQ(find(QStringLiteral("nvidiaBanner"))->property("iconName").toString(), QStringLiteral("error"));
    EXPECT_TRUE(find(QStringLiteral("nvidiaRedetectGpuButton"))->isEnabled());
    selectTab(kAmdTab);
    // textIn() gives an empty text for a null root, so polling is harmless before the banner
    // exists.
    VANTREL_EVENTUALLY(textIn(find(QStringLiteral("amdBanner")), QStringLiteral("infoBannerText")) == unread);
    EXPECT_EQ(find(QStringLiteral("amdBanner"))->property("iconName").toString(), QStringLiteral("error"));
    screen.reset();  // before the fakes above go
}

// Where the detection does not exist, asking the user to try again would only fail again.
TEST_F(GpuTabsTest, ADetectionThatExistsOnlyOnWindowsIsNotToBeRetried) {
    // Forces the non-Windows answer whatever system the tests run on, and takes it back when the
    // test ends.
    struct NoWindows {
        NoWindows() { platform::overrideWindowsFacilitiesForTests(false); }
        ~NoWindows() { platform::overrideWindowsFacilitiesForTests(std::nullopt); }
    } noWindows;
    NvidiaGpuSupportInfo unread;
    unread.failure = QStringLiteral("disponible uniquement sous Windows");
    gpu.support = unread;
    openOn(kNvidiaTab);
    QWidget* body = find(QStringLiteral("nvidiaNoGpuBody"));
    ASSERT_NE(body, nullptr);
    QStringList said;
    // The labels are joined with a separator so that a phrase can be found in any of them, but not
    // across the boundary between two.
    for (const QLabel* label : body->findChildren<QLabel*>()) said << label->text();
    // The plural is the page's own wording: the failure set above says "disponible uniquement",
    // which would not match, so echoing that reason is not enough to pass.
    EXPECT_THAT(said.join('|').toStdString(), ::testing::HasSubstr("disponibles uniquement sous Windows"));
    EXPECT_THAT(said.join('|').toStdString(), ::testing::Not(::testing::HasSubstr("Réessayez")));
}

// On Windows a detection that failed says why; only one that may succeed next time asks for
// "Re-détecter le GPU" (a PowerShell that cannot start fails the same way on every try).
struct DetectionFailureCase {
    const char* name;
    // The sole input of a row; the reason and the advice to retry are both derived from it.
    BoostService::PsStatus status;
    // The full text of the label, compared exactly, including whether it ends with the request to
    // retry.
    QString said;
};

class GpuDetectionFailure : public GpuTabsTest, public ::testing::WithParamInterface<DetectionFailureCase> {};

TEST_P(GpuDetectionFailure, SaysWhyAndOffersARetryOnlyWhereItCanHelp) {
    struct OnWindows {
        OnWindows() { platform::overrideWindowsFacilitiesForTests(true); }
        ~OnWindows() { platform::overrideWindowsFacilitiesForTests(std::nullopt); }
    } onWindows;
    // Nothing but the status is set. _readFailure() turns it into the reason and the retry flag,
    // and both are copied into the detection's answer, so the page is tested against the service's
    // own wording instead of a copy of it.
    BoostService::PsResult run;
    run.status = GetParam().status;
    const ReadFailure failure = BoostService::_readFailure(run);
    NvidiaGpuSupportInfo unread;
    unread.failure = failure.why;
    unread.retryHelps = failure.retryHelps;
    gpu.support = unread;
    openOn(kNvidiaTab);
    QWidget* body = find(QStringLiteral("nvidiaNoGpuBody"));
    ASSERT_NE(body, nullptr);
    QStringList said;
    // Keeps the one sentence under test and leaves out the title and button labels. Comparing with
    // a one-element list also fails if the sentence is missing or shown twice.
    for (const QLabel* label : body->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Impossible de savoir"))) said << label->text();
    EXPECT_EQ(said, QStringList{GetParam().said});
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, GpuDetectionFailure,
    ::testing::Values(
        DetectionFailureCase{
            "notStarted", BoostService::PsStatus::NotStarted,
            QStringLiteral("Impossible de savoir si une carte NVIDIA est présente, les cartes "
                           "graphiques n'ont pas pu être lues : PowerShell n'a pas pu être "
                           "lancé.")},
        DetectionFailureCase{
            "timedOut", BoostService::PsStatus::TimedOut,
            QStringLiteral("Impossible de savoir si une carte NVIDIA est présente, les cartes "
                           "graphiques n'ont pas pu être lues : Windows n'a pas répondu à "
                           "temps. Réessayez avec «\u00A0Re-détecter le GPU\u00A0».")}),
    [](const auto& info) { return std::string(info.param.name); });

// "Re-détecter" on the AMD tab reads the adapters again: an unreadable list is shown as such, and the
// next reading replaces it.
TEST_F(GpuTabsTest, AmdRedetectReadsTheAdaptersAgain) {
    NvidiaGpuSupportInfo unread;
    unread.failure = QStringLiteral("PowerShell n'a pas pu être lancé");
    gpu.support = unread;
    openOn(kAmdTab);
    // This pointer serves the checks before the new detection. Afterwards the banner is looked up
    // again by name, since the tab may have replaced the widget.
    QWidget* banner = find(QStringLiteral("amdBanner"));
    EXPECT_EQ(banner->property("iconName").toString(), QStringLiteral("error"));
    EXPECT_EQ(textIn(banner, QStringLiteral("infoBannerText")),
              QStringLiteral("Détection du GPU impossible : PowerShell n'a pas pu être lancé"));
    // Nothing was found to write a profile for: a chosen profile cannot be applied, and says why.
    tapCard(QStringLiteral("balanced"));
    EXPECT_FALSE(find(QStringLiteral("amdApplyButton"))->isEnabled());
    EXPECT_EQ(find(QStringLiteral("amdApplyButton"))->accessibleDescription(),
              QStringLiteral("Détection du GPU impossible : aucun profil ne peut être appliqué"));
    // A baseline rather than a fixed number, so the test does not depend on how many detections
    // opening the screen takes.
    const qsizetype detections = gpu.calls.count(QStringLiteral("detect"));

    // The fake reads its answer when a detection runs, so changing it now affects the next reading
    // and not what is already shown.
    gpu.support = kAmdOnly;
    tap(QStringLiteral("amdRedetectButton"));
    VANTREL_EVENTUALLY(find(QStringLiteral("amdBanner")) &&
                       find(QStringLiteral("amdBanner"))->property("iconName").toString() ==
                           QStringLiteral("check_circle"));
    EXPECT_EQ(gpu.calls.count(QStringLiteral("detect")), detections + 1);
    EXPECT_EQ(
        textIn(find(QStringLiteral("amdBanner")), QStringLiteral("infoBannerText")),
        QStringLiteral("Carte AMD détectée : optimisation NVIDIA indisponible • AMD Radeon RX 7800 XT"));
}

// Follows the backup shown on the AMD tab across two visits. While the detection is held, entering
// the tab reads the backup again; once the detection has arrived, entering it reads nothing more.
TEST_F(GpuTabsTest, TabTwentyEightLoadsItsBackupUntilTheDetectionIsIn) {
    Gate detection;
    gpu.holdDetection = &detection;
    openOn(kOverviewTab);
    // Counts detections. The fake does not log the backup queries, so the state of the restore
    // button is what shows whether the backup was read.
    const auto loads = [&] { return gpu.calls.count(QStringLiteral("detect")); };
    // Opening on another tab has already started the one detection, which the gate now holds.
    EXPECT_EQ(loads(), 1);
    // Set after the screen opened, so the restore button can be enabled below only if entering the
    // tab reads the backup anew.
    gpu.amdBackup = QStringLiteral("C:\\Amd\\1");
    selectTab(kAmdTab);
    EXPECT_TRUE(find(QStringLiteral("amdRestoreButton"))->isEnabled());
    detection.open();
    settle();
    // Works as a marker: one more load would find no backup and disable the restore button, so a
    // button that stays enabled proves that the earlier value was kept.
    gpu.amdBackup.reset();
    selectTab(kOverviewTab);
    selectTab(kAmdTab);  // the detection is in: no further load
    EXPECT_TRUE(find(QStringLiteral("amdRestoreButton"))->isEnabled());
    EXPECT_EQ(loads(), 1);
}

// --- Current preset, selection, restore ---

TEST_F(GpuTabsTest, BeforeAnyApplyNothingIsCurrentAndRestoreWaits) {
    // Runs on the fake's defaults, an NVIDIA card with no backup and no current preset. Restore
    // depends on a backup and apply on a selection, so the tap enables apply alone.
    openOn(kNvidiaTab);
    EXPECT_TRUE(badged().isEmpty());
    EXPECT_FALSE(find(QStringLiteral("nvidiaRestoreButton"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("nvidiaApplyButton"))->isEnabled());
    tapCard(QStringLiteral("performance"));
    EXPECT_TRUE(find(QStringLiteral("nvidiaApplyButton"))->isEnabled());
    ASSERT_NE(card(QStringLiteral("performance")), nullptr);
    EXPECT_NE(card(QStringLiteral("performance"))->findChild<QLabel*>(QStringLiteral("presetSelectedCheck")),
              nullptr);
}

// The badge comes from the preset the service reports and the check from the user's selection; a
// card that is both shows the badge alone.
TEST_F(GpuTabsTest, TheNewestBackupsPresetIsCurrent) {
    gpu.nvidiaBackup = QStringLiteral("C:\\Backups\\1");
    gpu.nvidiaCurrent = NvidiaOptimizationPreset::esport;
    // No AMD backup is set and the default detection has no AMD card, so the AMD badge seen below
    // depends on this value alone.
    gpu.amdCurrent = AmdOptimizationPreset::performance;
    openOn(kNvidiaTab);
    EXPECT_EQ(badged(), QStringList{QStringLiteral("esport")});
    EXPECT_TRUE(find(QStringLiteral("nvidiaRestoreButton"))->isEnabled());
    // Selected and current: the badge, no check.
    tapCard(QStringLiteral("esport"));
    EXPECT_EQ(card(QStringLiteral("esport"))->findChild<QLabel*>(QStringLiteral("presetSelectedCheck")),
              nullptr);
    selectTab(kAmdTab);
    // badged() searches the whole screen, so a list of one also shows that the NVIDIA cards are no
    // longer in it.
    EXPECT_EQ(badged(), QStringList{QStringLiteral("performance")});
}

// --- Flows ---

TEST_F(GpuTabsTest, NvidiaApplyHoldsTheTabUntilItEnds) {
    Gate flow;
    gpu.holdFlows = &flow;
    // With both vendors present neither tab is locked, which lets the AMD apply button be tested
    // while the NVIDIA flow runs.
    gpu.support = kBoth;
    openOn(kNvidiaTab);
    tapCard(QStringLiteral("esport"));
    tap(QStringLiteral("nvidiaApplyButton"));
    EXPECT_EQ(text(QStringLiteral("nvidiaMessage")), QStringLiteral("Application du profil en cours..."));
    EXPECT_EQ(buttonLabel(QStringLiteral("nvidiaApplyButton")), QStringLiteral("Application..."));
    // Both buttons change their label during a flow, whichever was pressed: here an apply is
    // running, yet the restore button reads "Restauration...".
    EXPECT_EQ(buttonLabel(QStringLiteral("nvidiaRestoreButton")), QStringLiteral("Restauration..."));
    // All three are disabled so that neither a second flow nor a new detection can start in the
    // middle of this one.
    for (const char* name : {"nvidiaApplyButton", "nvidiaRestoreButton", "nvidiaRedetectButton"})
        EXPECT_FALSE(find(QString::fromLatin1(name))->isEnabled()) << name;
    tapCard(QStringLiteral("performance"));  // ignored while busy
    EXPECT_EQ(module().nvidiaSelectedPreset(), NvidiaOptimizationPreset::esport);
    // The other vendor's tab has a flag of its own.
    selectTab(kAmdTab);
    tapCard(QStringLiteral("balanced"));
    EXPECT_TRUE(find(QStringLiteral("amdApplyButton"))->isEnabled());
    selectTab(kNvidiaTab);

    flow.open();
    settle();
    EXPECT_EQ(gpu.calls.count(QStringLiteral("applyNvidia")), 1);
    EXPECT_EQ(text(QStringLiteral("nvidiaMessage")), QStringLiteral("PROFIL 'Vantrel Esport' Appliqué"));
    EXPECT_EQ(snack(), QStringLiteral("Profil NVIDIA appliqué"));
    // The fake's default result is a success with the driver profile imported, so it now reports
    // esport as current, and the module has to read it again after the flow.
    EXPECT_EQ(badged(), QStringList{QStringLiteral("esport")});
    // The fake's own latest backup is still unset, so this path can have come only from the result
    // of the apply.
    EXPECT_EQ(module().nvidiaBackupPath(), gpu.nvidiaResult.backupPath);
    EXPECT_TRUE(find(QStringLiteral("nvidiaRestoreButton"))->isEnabled());
    EXPECT_EQ(buttonLabel(QStringLiteral("nvidiaApplyButton")), QStringLiteral("Appliquer le profil"));
}

// Said "Profil NVIDIA appliqué", and badged the preset, when only registry values had changed.
TEST_F(GpuTabsTest, ARegistryOnlyApplySaysSoAndBadgesNoPreset) {
    gpu.support = kBoth;
    // Success with the last flag, the profile import, false. The result still names a backup, so
    // the fake clears its current preset instead of setting esport.
    gpu.nvidiaResult = NvidiaOptimizationResult{
        true, QStringLiteral("Réglages registre appliqués ; profil pilote non importé : outil absent"),
        QStringLiteral("C:\\Backups\\2025-03-14_09-26-53-123"), false};
    openOn(kNvidiaTab);
    tapCard(QStringLiteral("esport"));
    tap(QStringLiteral("nvidiaApplyButton"));
    settle();
    // The short "Profil NVIDIA appliqué" is kept for a complete apply; here the snack repeats the
    // full message, so the missing part is named.
    EXPECT_EQ(snack(),
              QStringLiteral("Réglages registre appliqués ; profil pilote non importé : outil absent"));
    EXPECT_EQ(text(QStringLiteral("nvidiaMessage")), gpu.nvidiaResult.message);
    EXPECT_TRUE(badged().isEmpty());
    // The restore needs a backup, not a complete apply: the registry values did change and can be
    // taken back.
    EXPECT_TRUE(find(QStringLiteral("nvidiaRestoreButton"))->isEnabled());
}

struct FlowCase {
    const char* name;
    bool amd;
    bool restore;
    // Has no effect in rows that raise, because the fake throws before it returns a result.
    bool success;
    const char* raise;  // empty: no error
    const char* message;
    const char* snack;
};

class GpuTabFlows : public GpuTabsTest, public ::testing::WithParamInterface<FlowCase> {};

// Starts from an old backup and an old current preset for both vendors, runs one apply or restore,
// then checks the texts shown and which of the old values were replaced.
TEST_P(GpuTabFlows, ShowTheirOutcome) {
    const FlowCase& c = GetParam();
    const QString prefix = c.amd ? QStringLiteral("amd") : QStringLiteral("nvidia");
    gpu.nvidiaBackup = QStringLiteral("C:\\Backups\\old");
    gpu.amdBackup = QStringLiteral("C:\\Amd\\old");
    gpu.nvidiaCurrent = NvidiaOptimizationPreset::performance;
    gpu.amdCurrent = AmdOptimizationPreset::esport;
    const QString resultText = QString::fromUtf8(
        c.success ? "Tout est bon." : "Application incomplète. Relancez Vantrel en administrateur.");
    // The profile-import flag is left at its default. That does not matter here, since no NVIDIA
    // row is a successful apply; GpuTabMarks covers those.
    gpu.nvidiaResult = {c.success, resultText,
                        c.success ? std::optional(QStringLiteral("C:\\Backups\\new")) : std::nullopt};
    gpu.amdResult = {c.success, resultText,
                     c.success ? std::optional(QStringLiteral("C:\\Amd\\new")) : std::nullopt};
    if (*c.raise) gpu.raise = QString::fromUtf8(c.raise);
    // The AMD side starts on esport and applies esport, which alone would show no change.
    // Reporting performance afterwards proves that the module takes the service's answer and not
    // the tapped preset.
    gpu.amdAfterApply = AmdOptimizationPreset::performance;
    gpu.support = kBoth;
    openOn(c.amd ? kAmdTab : kNvidiaTab);
    if (c.restore) {
        tap(prefix + QStringLiteral("RestoreButton"));
    } else {
        // The second tap has to replace the first selection. On the AMD tab it also opens the heat
        // warning, which is accepted before apply is pressed; the NVIDIA tab opens none, hence the
        // test for null.
        tapCard(QStringLiteral("performance"));
        tapCard(QStringLiteral("esport"));
        if (auto* dialog = screen->window()->findChild<QDialog*>(QStringLiteral("gpuHeatWarningDialog")))
            dialog->accept();
        settle();
        tap(prefix + QStringLiteral("ApplyButton"));
    }
    EXPECT_EQ(text(prefix + QStringLiteral("Message")), QString::fromUtf8(c.message));
    EXPECT_EQ(snack(), QString::fromUtf8(c.snack));
    // The button is disabled during a flow, so finding it enabled shows that the busy state also
    // ended after a refusal or an exception.
    EXPECT_TRUE(find(prefix + QStringLiteral("RedetectButton"))->isEnabled());
    // A failure changes neither the current preset nor the backup the restore takes.
    const bool changed = c.success && !*c.raise;
    if (c.amd) {
        EXPECT_EQ(module().amdBackupPath(),
                  changed ? QStringLiteral("C:\\Amd\\new") : QStringLiteral("C:\\Amd\\old"));
        EXPECT_EQ(module().amdCurrentPreset(),
                  changed && !c.restore ? AmdOptimizationPreset::performance : AmdOptimizationPreset::esport);
    } else {
        EXPECT_EQ(module().nvidiaBackupPath(),
                  changed ? QStringLiteral("C:\\Backups\\new") : QStringLiteral("C:\\Backups\\old"));
        EXPECT_EQ(module().nvidiaCurrentPreset(), changed && !c.restore
                                                      ? NvidiaOptimizationPreset::esport
                                                      : NvidiaOptimizationPreset::performance);
    }
}

// An exception's text is shown after "Erreur : " for an apply and "Erreur restauration : " for a
// restore. The accents in "accès refusé" also check that it is decoded as UTF-8. The raising rows
// have success set, so the error must win over the prepared result.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, GpuTabFlows,
    ::testing::Values(FlowCase{"NvidiaApplyRefused", false, false, false, "",
                               "Application incomplète. Relancez Vantrel en administrateur.",
                               "Application incomplète. Relancez Vantrel en administrateur."},
                      FlowCase{"NvidiaApplyError", false, false, true, "disque plein",
                               "Erreur : disque plein", "Erreur : disque plein"},
                      FlowCase{"NvidiaRestored", false, true, true, "", "Tout est bon.",
                               "Backup NVIDIA restauré"},
                      FlowCase{"NvidiaRestoreError", false, true, true, "accès refusé",
                               "Erreur restauration : accès refusé", "Erreur restauration : accès refusé"},
                      FlowCase{"AmdApplied", true, false, true, "", "Tout est bon.", "Profil AMD appliqué"},
                      FlowCase{"AmdApplyRefused", true, false, false, "",
                               "Application incomplète. Relancez Vantrel en administrateur.",
                               "Application incomplète. Relancez Vantrel en administrateur."},
                      FlowCase{"AmdRestoreRefused", true, true, false, "",
                               "Application incomplète. Relancez Vantrel en administrateur.",
                               "Application incomplète. Relancez Vantrel en administrateur."},
                      FlowCase{"AmdRestoreError", true, true, true, "boom", "Erreur restauration : boom",
                               "Erreur restauration : boom"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- What the message line marks: only what was confirmed whole gets the tick ---

struct MarkCase {
    const char* name;
    bool amd;
    bool restore;
    // For NVIDIA, success counts as "confirmed" only along with profileImported and otherwise as
    // "partial"; for AMD, success is enough. Without success, the partial flag separates "partial"
    // from "failed".
    bool success;
    bool partial;
    // Used for NVIDIA alone; the AMD result has no such field, so AMD rows leave it false.
    bool profileImported;
    bool newBackup;  // the flow left a backup folder of its own
    const char* message;
    const char* outcome;
    const char* snack;  // empty: the message
    const char* badge;  // empty: none
};

class GpuTabMarks : public GpuTabsTest, public ::testing::WithParamInterface<MarkCase> {};

// Applies esport, or restores, over an older preset: performance for NVIDIA, balanced for AMD. The
// badge then tells three endings apart: esport after a confirmed apply, none when an unconfirmed
// apply left a backup, and the older preset when no new backup exists.
TEST_P(GpuTabMarks, TickOnlyWhatWasConfirmedWhole) {
    const MarkCase& c = GetParam();
    const QString vendor = c.amd ? QStringLiteral("amd") : QStringLiteral("nvidia");
    gpu.support = kBoth;
    gpu.nvidiaBackup = QStringLiteral("C:\\Backups\\old");
    gpu.amdBackup = QStringLiteral("C:\\Amd\\old");
    gpu.nvidiaCurrent = NvidiaOptimizationPreset::performance;
    gpu.amdCurrent = AmdOptimizationPreset::balanced;
    const QString message = QString::fromUtf8(c.message);
    // A plain marker such as "nvidia-new", different from both old paths; nothing here opens it as
    // a folder.
    const std::optional<QString> folder =
        c.newBackup ? std::optional(vendor + QStringLiteral("-new")) : std::nullopt;
    // The order matters: the NVIDIA result takes the import flag before the partial one, while the
    // AMD result has partial in fourth place. All are booleans, so a swap would compile and
    // quietly test something else.
    gpu.nvidiaResult = {c.success, message, folder, c.profileImported, c.partial};
    gpu.amdResult = {c.success, message, folder, c.partial};
    openOn(c.amd ? kAmdTab : kNvidiaTab);
    if (c.restore) {
        tap(vendor + QStringLiteral("RestoreButton"));
    } else {
        tapCard(QStringLiteral("esport"));
        if (auto* dialog = screen->window()->findChild<QDialog*>(QStringLiteral("gpuHeatWarningDialog")))
            dialog->accept();
        settle();
        tap(vendor + QStringLiteral("ApplyButton"));
    }
    EXPECT_EQ(text(vendor + QStringLiteral("Message")), message);
    EXPECT_EQ(outcome(vendor), QString::fromUtf8(c.outcome));
    EXPECT_EQ(snack(), *c.snack ? QString::fromUtf8(c.snack) : message);
    EXPECT_EQ(badged(), *c.badge ? QStringList{QString::fromUtf8(c.badge)} : QStringList{});
    // A backup the flow left, even of a partial apply, is the one the restore takes.
    EXPECT_EQ(
        c.amd ? module().amdBackupPath() : module().nvidiaBackupPath(),
        folder ? *folder : (c.amd ? QStringLiteral("C:\\Amd\\old") : QStringLiteral("C:\\Backups\\old")));
    // Holds in each row, since both vendors start with a backup and a flow without a new one must
    // not drop the old.
    EXPECT_TRUE(find(vendor + QStringLiteral("RestoreButton"))->isEnabled());
}

// NvidiaNothingApplied and AmdPromptRefused are both marked "failed" but differ in the badge: the
// first left a backup of its own, which names no preset, so no card is badged; the second left
// none, so balanced stays current.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, GpuTabMarks,
    ::testing::Values(
        MarkCase{"NvidiaConfirmed", false, false, true, false, true, true,
                 "PROFIL 'Vantrel Esport' Appliqué (profil pilote importé, effet non vérifié)", "confirmed",
                 "Profil NVIDIA appliqué", "esport"},
        // Showed the previous preset as current over values the new one had half changed.
        MarkCase{"NvidiaPartial", false, false, false, true, true, true,
                 "PROFIL 'Vantrel Esport' partiellement appliqué : suppression refusée pour RmEnableGsync",
                 "partial", "", ""},
        MarkCase{"NvidiaRegistryOnly", false, false, true, false, false, true,
                 "Réglages registre appliqués ; profil pilote non importé : outil absent", "partial", "", ""},
        MarkCase{"NvidiaNothingApplied", false, false, false, false, false, true,
                 "PROFIL 'Vantrel Esport' non appliqué : suppression refusée pour DisableDynamicPstate, "
                 "RmEnableGsync, AllowGSyncInWindowed, AllowGSyncInFullscreen, GameDVR_FSEBehaviorMode ; "
                 "profil pilote non importé : outil absent",
                 "failed", "", ""},
        MarkCase{"NvidiaRestorePartial", false, true, false, true, false, false,
                 "Restauration incomplète : suppression refusée pour RmEnableGsync.", "partial", "",
                 "performance"},
        MarkCase{"AmdConfirmed", true, false, true, false, false, true,
                 "PROFIL 'Vantrel Esport' appliqué — redémarrage requis pour activer HAGS.", "confirmed",
                 "Profil AMD appliqué", "esport"},
        MarkCase{"AmdPartial", true, false, false, true, false, true,
                 "PROFIL 'Vantrel Esport' partiellement appliqué : écriture refusée pour HwSchMode",
                 "partial", "", ""},
        MarkCase{"AmdPromptRefused", true, false, false, false, false, false,
                 "Application incomplète. Relancez Vantrel en administrateur.", "failed", "", "balanced"},
        MarkCase{"AmdRestoreFailed", true, true, false, false, false, false,
                 "Restauration incomplète. Relancez Vantrel en administrateur.", "failed", "", "balanced"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpuTabsTest, AnErrorIsMarkedFailedAndARunningFlowUnmarked) {
    Gate flow;
    gpu.holdFlows = &flow;
    // The fake raises after the gate opens, so the flow is first seen running, with no mark, and
    // then failing.
    gpu.raise = QStringLiteral("disque plein");
    openOn(kNvidiaTab);
    tapCard(QStringLiteral("esport"));
    tap(QStringLiteral("nvidiaApplyButton"));
    EXPECT_EQ(outcome(QStringLiteral("nvidia")), QString());
    flow.open();
    settle();
    EXPECT_EQ(text(QStringLiteral("nvidiaMessage")), QStringLiteral("Erreur : disque plein"));
    EXPECT_EQ(outcome(QStringLiteral("nvidia")), QStringLiteral("failed"));
}

// The order is the point here: the screen is destroyed while the apply is suspended, and the apply
// then resumes without it. The fake belongs to the fixture and is still alive. The real check is
// that settle() returns without touching deleted widgets; the count merely confirms that the apply
// had started.
TEST_F(GpuTabsTest, AFlowEndingAfterItsScreenChangesNothing) {
    Gate flow;
    gpu.holdFlows = &flow;
    openOn(kNvidiaTab);
    tapCard(QStringLiteral("esport"));
    tap(QStringLiteral("nvidiaApplyButton"));
    screen.reset();
    flow.open();
    settle();
    EXPECT_EQ(gpu.calls.count(QStringLiteral("applyNvidia")), 1);
}

// --- The Esport heat warning ---

TEST_F(GpuTabsTest, AmdEsportWarnsAboutHeatAndSelectsWhateverTheAnswer) {
    gpu.support = kAmdOnly;
    openOn(kAmdTab);
    tapCard(QStringLiteral("esport"));
    auto* dialog = screen->window()->findChild<QDialog*>(QStringLiteral("gpuHeatWarningDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(textIn(dialog, QStringLiteral("dialogTitle")), kGpuHeatWarningTitle);
    EXPECT_EQ(textIn(dialog, QStringLiteral("dialogText")), kGpuHeatWarningText);
    // Read while the dialog is still open, so the selection is made by the tap and does not wait
    // for an answer.
    EXPECT_EQ(module().amdSelectedPreset(), AmdOptimizationPreset::esport);
    dialog->findChild<QPushButton*>(QStringLiteral("gpuHeatWarningOk"))->click();
    settle();
    // The search covers hidden children too, so the dialog must have been deleted and not just
    // closed.
    EXPECT_EQ(screen->window()->findChild<QDialog*>(QStringLiteral("gpuHeatWarningDialog")), nullptr);
    // The other cards ask nothing.
    tapCard(QStringLiteral("performance"));
    EXPECT_EQ(screen->window()->findChild<QDialog*>(QStringLiteral("gpuHeatWarningDialog")), nullptr);
    EXPECT_EQ(module().amdSelectedPreset(), AmdOptimizationPreset::performance);
}

TEST_F(GpuTabsTest, AmdEsportTapWhileBusyNeitherSelectsNorWarns) {
    Gate flow;
    gpu.holdFlows = &flow;
    // Without a backup the restore button would be disabled and the tap below could not start the
    // flow that keeps the tab busy.
    gpu.amdBackup = QStringLiteral("C:\\Amd\\1");
    gpu.support = kAmdOnly;
    openOn(kAmdTab);
    tap(QStringLiteral("amdRestoreButton"));
    tapCard(QStringLiteral("esport"));
    EXPECT_EQ(screen->window()->findChild<QDialog*>(QStringLiteral("gpuHeatWarningDialog")), nullptr);
    EXPECT_EQ(module().amdSelectedPreset(), std::nullopt);
    // Releases the held restore before the local gate goes out of scope.
    flow.open();
}

TEST_F(GpuTabsTest, TheWarningEndsWithItsView) {
    gpu.support = kAmdOnly;
    openOn(kAmdTab);
    tapCard(QStringLiteral("esport"));
    ASSERT_NE(screen->window()->findChild<QDialog*>(QStringLiteral("gpuHeatWarningDialog")), nullptr);
    selectTab(kOverviewTab);
    // Polled because the dialog may need further turns of the event loop to be deleted after its
    // tab is left.
    VANTREL_EVENTUALLY(screen->window()->findChild<QDialog*>(QStringLiteral("gpuHeatWarningDialog")) ==
                       nullptr);
}

// --- The view ---

TEST_F(GpuTabsTest, ARebuildKeepsTheScrollPosition) {
    gpu.support = kAmdOnly;
    openOn(kAmdTab);
    // Less than the 720 pixels openOn() gives, so that the tab's content overflows and there is
    // something to scroll.
    screen->resize(1100, 500);
    settle();
    auto* view = screen->findChild<QScrollArea*>(QStringLiteral("amdTab"));
    ASSERT_NE(view, nullptr);
    // A scroll bar limits its value to its maximum, so with a smaller range the 100 set next would
    // be cut and the comparison would mean nothing.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 100);
    view->verticalScrollBar()->setValue(100);
    tapCard(QStringLiteral("balanced"));
    // The pointer was taken before the tap, so the tab has to keep this same scroll area and may
    // replace only what is inside it.
    EXPECT_EQ(view->verticalScrollBar()->value(), 100);
}

TEST_F(GpuTabsTest, PresetCardsShowTheirFeatures) {
    gpu.support = kBoth;
    openOn(kAmdTab);
    // Looks the card up at each call, so the same lambda serves both tabs, but the preset must
    // have a card on the tab now shown.
    const auto features = [&](const char* preset) {
        QStringList out;
        for (QLabel* l :
             card(QString::fromLatin1(preset))->findChildren<QLabel*>(QStringLiteral("presetFeature")))
            out << l->text();
        return out;
    };
    EXPECT_EQ(features("esport").size(), 13);
    // The Performance preset writes Équilibré's power values, and its five power lines say so.
    const QStringList amdPerformance = features("performance");
    const QStringList balanced = features("balanced");
    // Stops the test on unequal lengths, since the loop indexes both lists with one counter.
    ASSERT_EQ(amdPerformance.size(), balanced.size());
    for (int i = 0; i < amdPerformance.size(); ++i) {
        const auto adaptive = [](const QString& line) {
            return line.endsWith(QStringLiteral(": gestion adaptative"));
        };
        EXPECT_EQ(adaptive(amdPerformance[i]), i < 5) << i;
        EXPECT_EQ(adaptive(balanced[i]), i < 5) << i;
        if (i >= 5) {
            EXPECT_EQ(amdPerformance[i], balanced[i]) << i;
        }
    }
    selectTab(kNvidiaTab);
    const QStringList esport = features("esport");
    const QStringList performance = features("performance");
    ASSERT_EQ(esport.size(), 11);
    ASSERT_EQ(performance.size(), 11);
    // Of the 11 NVIDIA lines, 4, 5 and 6 must differ between the two presets, and the other eight,
    // 0 to 3 and 7 to 10, must be identical.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(esport[i] == performance[i], i < 4 || i > 6) << i;
}

}  // namespace
}  // namespace vantrel::testing
