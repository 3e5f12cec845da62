#include "app/screens/boost/tabs/performance/performance_tab.h"
#include "app/common/async.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/widgets/view_parts.h"
#include "tests/app/tweak_tabs/tweak_tabs_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/unit_text.h"

#include <gmock/gmock.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace performance_test {

using boosttabs::kActionNotApplied;
using boosttabs::kPerformanceSettingCount;
using boosttabs::performanceSettings;
using boosttabs::PerformanceTab;

// The rows whose write runs elevated and answers whether it happened; the others are direct writes
// that only fail by raising.
bool elevatedSetting(int index) {
    return index == 4 || index == 6 || index == 7;
}

QWidget* settingRow(QWidget* root, const QString& title) {
    for (QWidget* row : root->findChildren<QWidget*>(QStringLiteral("toggleRow")))
        if (row->property("title").toString() == title) return row;
    return nullptr;
}

TEST_F(TweakTabsTest, PerformanceLoadStoresTheTenReadings) {
    answerLoadedReadings();
    open();
    await(performance()._loadPerformance());
    // Game mode, background apps, transparency, animations, MSI, Game DVR, telemetry, core parking.
    const std::array<bool, kPerformanceSettingCount> expected = {true,  false, true,  false,
                                                                 false, true,  false, true};
    for (int i = 0; i < kPerformanceSettingCount; ++i)
        EXPECT_EQ(performance().settingValue(i), std::optional<bool>(expected[i]))
            << performanceSettings()[i].title.toStdString();
    ASSERT_EQ(performance().topMemoryProcesses().size(), 5);
    EXPECT_EQ(performance().topMemoryProcesses().front().value(QStringLiteral("name")).toString(),
              QStringLiteral("Cyberpunk2077"));
    EXPECT_EQ(sharedState<TimerResolutionState>().timerInfo(), timerEngine.reading);
    EXPECT_FALSE(performance().topProcessesEmpty());
    EXPECT_FALSE(sharedState<TimerResolutionState>().loadingPerformance());

    // The bars are relative to the heaviest process, whose bar is full.
    show(kPerformanceTab);
    const auto bars = screen->findChildren<boostview::ThinBar*>(QStringLiteral("processBar"));
    ASSERT_EQ(bars.size(), 5);
    EXPECT_DOUBLE_EQ(bars[0]->value().value_or(0), 1.0);
    EXPECT_DOUBLE_EQ(bars[1]->value().value_or(0), 1288490188.0 / 5798205849.0);
    QStringList sizes;
    for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("processBytes"))) sizes << label->text();
    EXPECT_EQ(sizes.first(), nb("5,40_Go"));
}

// A memory card without its list says the reading failed rather than showing its buttons alone; the
// next reading that comes in whole brings the list back.
TEST_F(TweakTabsTest, PerformanceProcessesThatCouldNotBeReadSaySo) {
    fake.onScript(QStringLiteral("WorkingSet64 -Descending"), "", 1);
    open();
    show(kPerformanceTab);
    await(performance()._loadPerformance());
    settle();
    EXPECT_TRUE(performance().topProcessesUnreadable());
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("topProcessesUnreadable")), nullptr);

    answerLoadedReadings();  // newer rules answer first
    await(performance()._loadPerformance());
    settle();
    EXPECT_FALSE(performance().topProcessesUnreadable());
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("topProcessesUnreadable")), nullptr);
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("processName")).size(), 5);
}

TEST(PerformanceBars, AreEmptyWhenTheHeaviestHasNoBytes) {
    EXPECT_EQ(PerformanceTab::barFraction(10, 0), 0.0);
    EXPECT_EQ(PerformanceTab::barFraction(0, 0), 0.0);
    EXPECT_EQ(PerformanceTab::barFraction(50, 100), 0.5);
}

TEST_F(TweakTabsTest, PerformanceLoadShowsThePeriodTheCompanionHolds) {
    answerLoadedReadings();
    timerEngine.reading = {156250, 5000, 156250, false};
    open();
    sharedState<TimerResolutionState>().setTimerWanted100ns(5000);
    timerEngine.active = false;
    await(performance()._loadPerformance());
    EXPECT_EQ(sharedState<TimerResolutionState>().timerInfo()->current, 156250);
    timerEngine.active = true;
    await(performance()._loadPerformance());
    const TimerResolutionInfo shown = *sharedState<TimerResolutionState>().timerInfo();
    EXPECT_EQ(shown.current, 5000);
    EXPECT_EQ(shown.minimum, 156250);
    EXPECT_EQ(shown.globalTimerActive, std::optional<bool>(false));
}

TEST_F(TweakTabsTest, PerformanceLoadThatFailsKeepsThePreviousValues) {
    answerLoadedReadings();
    open();
    await(performance()._loadPerformance());
    fake.failToStart(QStringLiteral("powershell"));
    timerEngine.reading = {};
    await(performance()._loadPerformance());
    EXPECT_EQ(performance().settingValue(0), std::optional<bool>(true));
    EXPECT_EQ(performance().topMemoryProcesses().size(), 5);
    EXPECT_EQ(sharedState<TimerResolutionState>().timerInfo()->minimum, 156250);
    EXPECT_FALSE(sharedState<TimerResolutionState>().loadingPerformance());
}

// Without a reading (every one fails here without PowerShell) no row shows a state or offers a switch: a
// tap reads again, and says that failed too.
TEST_F(TweakTabsTest, PerformanceRowsNeverReadAreUnknownAndInert) {
    fake.failToStart(QStringLiteral("powershell"));
    openWithoutWarmUp();
    show(kPerformanceTab);
    await(performance()._loadPerformance());
    settle();
    for (int i = 0; i < kPerformanceSettingCount; ++i) {
        const boosttabs::PerformanceSetting& setting = performanceSettings()[i];
        EXPECT_EQ(performance().settingValue(i), std::nullopt);
        QWidget* row = settingRow(screen.get(), setting.title);
        ASSERT_NE(row, nullptr) << setting.title.toStdString();
        EXPECT_FALSE(row->property("known").toBool());
        auto* pill = row->findChild<QLabel*>(QStringLiteral("toggleRowPillText"));
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->text(), QStringLiteral("—"));
        auto* badge = row->findChild<QLabel*>(QStringLiteral("toggleRowBadgeText"));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), QStringLiteral("Lecture impossible"));
        fake.clearCalls();
        click(row);
        settle();
        for (const QString& script : directScripts(fake))
            EXPECT_FALSE(isPartsScript(script)) << "an unknown state offers no switch";
        EXPECT_TRUE(elevated.isEmpty());
        EXPECT_EQ(
            snack(),
            QStringLiteral("Lecture impossible pour «\u00A0") + setting.title +
                QStringLiteral("\u00A0» : PowerShell n'a pas pu être lancé (le programme est introuvable). "
                               "Son état est inconnu, il ne peut donc pas être modifié."));
    }
}

TEST_F(TweakTabsTest, PerformanceLoadShowsItsLoaderHereAndOnTheLatencyTab) {
    HoldingLauncher holding(fake);
    open();
    show(kPerformanceTab);
    holding.hold = true;
    fireAndForget(performance()._loadPerformance());
    settle();
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("performanceLoader")), nullptr);
    show(kLowLatencyTab);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("lowLatencyLoader")), nullptr);
    holding.hold = false;
    holding.release.open();
    settle();
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("lowLatencyLoader")), nullptr);
}

// --- Switches ---

class PerformanceSwitch : public TweakTabsTest,
                          public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(PerformanceSwitch, ShowsTheChangeOnlyOnceItHappened) {
    const auto [index, happens] = GetParam();
    const boosttabs::PerformanceSetting& setting = performanceSettings()[index];
    const bool runsElevated = elevatedSetting(index);
    // A switch acts on a state that was read.
    answerLoadedReadings();
    openWithoutWarmUp();
    show(kPerformanceTab);
    await(performance()._loadPerformance());
    settle();
    if (runsElevated)
        answerElevated(QStringLiteral("OK"), /*declined=*/!happens);
    else if (!happens)
        fake.failToStart(QStringLiteral("powershell"));
    ASSERT_TRUE(performance().settingValue(index).has_value());
    const bool before = *performance().settingValue(index);
    click(settingRow(screen.get(), setting.title));
    // An elevated write answers through the event loop a few turns later; its snack ends the flow.
    VANTREL_EVENTUALLY(!snack().isEmpty());
    settle();
    EXPECT_EQ(elevated.size(), runsElevated && happens ? 1 : 0);
    EXPECT_EQ(performance().settingValue(index), std::optional<bool>(happens ? !before : before));
    // A direct write that did not happen could not start PowerShell here; an elevated one was declined.
    EXPECT_EQ(snack(), happens        ? (before ? setting.snackOff : setting.snackOn)
                       : runsElevated ? kActionNotApplied
                                      : kNotStartedSnack);
    // The row shows the state kept.
    EXPECT_EQ(settingRow(screen.get(), setting.title)->property("value").toBool(),
              *performance().settingValue(index));
}

INSTANTIATE_TEST_SUITE_P(EverySetting, PerformanceSwitch,
                         ::testing::Combine(::testing::Range(0, kPerformanceSettingCount),
                                            ::testing::Bool()));

// Windows' answer to a Game Mode write with one of its two values refused.
ProcessResult gameModePartlyRefused(const FakeProcessLauncher::Call& call) {
    QByteArray out = acceptedParts(call.body());
    out.replace("PART|||AllowAutoGameMode|||OK", "PART|||AllowAutoGameMode|||FAILED|||Accès refusé.");
    return output(out);
}

// Windows refused part of the switch: the snack names what failed, and the row shows what Windows holds
// afterwards (read again), neither the state asked for nor the one from before; unknown when that
// reading fails too.
TEST_F(TweakTabsTest, PerformanceSwitchRefusedInPartSaysWhatFailedAndShowsWhatIsThere) {
    answerLoadedReadings();  // Game Mode reads on
    openWithoutWarmUp();
    show(kPerformanceTab);
    await(performance()._loadPerformance());
    settle();
    ASSERT_EQ(performance().settingValue(0), std::optional<bool>(true));

    fake.onScript(QStringLiteral("Read-VantrelValue 'HKCU:\\Software\\Microsoft\\GameBar'"), "0");
    fake.onScript(QStringLiteral("'PARTS|||'"), &gameModePartlyRefused);
    click(settingRow(screen.get(), QStringLiteral("Game Mode")));
    VANTREL_EVENTUALLY(!snack().isEmpty());
    settle();
    EXPECT_EQ(snack(),
              QStringLiteral(
                  "Réglage «\u00A0Game Mode\u00A0» partiellement appliqué : échec pour AllowAutoGameMode"));
    EXPECT_EQ(performance().settingValue(0), std::optional<bool>(false));
    EXPECT_FALSE(settingRow(screen.get(), QStringLiteral("Game Mode"))->property("value").toBool());

    fake.onScript(QStringLiteral("Read-VantrelValue 'HKCU:\\Software\\Microsoft\\GameBar'"), "", 1);
    fake.onScript(QStringLiteral("'PARTS|||'"), &gameModePartlyRefused);
    click(settingRow(screen.get(), QStringLiteral("Game Mode")));
    VANTREL_EVENTUALLY(performance().settingValue(0) == std::nullopt);
    settle();
    auto* badge = settingRow(screen.get(), QStringLiteral("Game Mode"))
                      ->findChild<QLabel*>(QStringLiteral("toggleRowBadgeText"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("Lecture impossible"));
}

// An elevated write Windows did not confirm may still have landed in part (core parking's values
// written, the plan not activated): the snack says it was not confirmed, and the row shows what Windows
// holds afterwards, read again, not the state from before.
TEST_F(TweakTabsTest, PerformanceElevatedSwitchNotConfirmedShowsWhatIsThere) {
    answerLoadedReadings();  // Core Parking reads on
    openWithoutWarmUp();
    show(kPerformanceTab);
    await(performance()._loadPerformance());
    settle();
    const int parking = 7;
    ASSERT_EQ(performanceSettings()[parking].title, QStringLiteral("Core Parking"));
    ASSERT_EQ(performance().settingValue(parking), std::optional<bool>(true));

    answerElevated(QStringLiteral("échec"));
    fake.onScript(QStringLiteral("ACSettingIndex"), "0");
    click(settingRow(screen.get(), QStringLiteral("Core Parking")));
    VANTREL_EVENTUALLY(performance().settingValue(parking) != std::optional<bool>(true));
    settle();
    EXPECT_EQ(snack(), kActionNotApplied);
    EXPECT_EQ(performance().settingValue(parking), std::optional<bool>(false));
    EXPECT_FALSE(settingRow(screen.get(), QStringLiteral("Core Parking"))->property("value").toBool());
}

// A switch whose state could not be read offers no change, but a tap on it answers: it reads the setting
// again and says what came of it.
TEST_F(TweakTabsTest, PerformanceSwitchWhoseReadingFailedReadsAgainWhenTapped) {
    answerLoadedReadings();
    fake.onScript(QStringLiteral("AutoGameModeEnabled"), "", 1);
    openWithoutWarmUp();
    show(kPerformanceTab);
    await(performance()._loadPerformance());
    settle();
    ASSERT_EQ(performance().settingValue(0), std::nullopt);

    fake.clearCalls();
    click(settingRow(screen.get(), QStringLiteral("Game Mode")));
    VANTREL_EVENTUALLY(!snack().isEmpty());
    settle();
    // The reading's own cause, which the snack used to leave out.
    EXPECT_EQ(
        snack(),
        QStringLiteral("Lecture impossible pour «\u00A0Game Mode\u00A0» : la lecture a échoué : PowerShell a "
                       "terminé avec le code 1. Son état est inconnu, il ne peut donc pas être "
                       "modifié."));
    EXPECT_EQ(performance().settingValue(0), std::nullopt);
    for (const QString& script : directScripts(fake))
        EXPECT_FALSE(isPartsScript(script)) << "an unknown state was switched";

    fake.onScript(QStringLiteral("AutoGameModeEnabled"), "1");
    click(settingRow(screen.get(), QStringLiteral("Game Mode")));
    VANTREL_EVENTUALLY(performance().settingValue(0).has_value());
    settle();
    EXPECT_EQ(performance().settingValue(0), std::optional<bool>(true));
    EXPECT_EQ(snack(), QStringLiteral("État relu : «\u00A0Game Mode\u00A0» activé."));
    EXPECT_TRUE(settingRow(screen.get(), QStringLiteral("Game Mode"))->property("value").toBool());
}

TEST_F(TweakTabsTest, PerformanceSwitchSnackNamesTheRestart) {
    answerElevated(QStringLiteral("OK"));
    open();
    await(performance().switchSetting(4, true));
    EXPECT_EQ(snack(), QStringLiteral("MSI Mode activé — reboot requis pour appliquer"));
}

TEST_F(TweakTabsTest, PerformanceSwitchEndsQuietlyWhenTheScreenClosesMidWrite) {
    HoldingLauncher holding(fake);
    answerLoadedReadings();
    answerElevated(QStringLiteral("OK"));
    open();
    show(kPerformanceTab);
    await(performance()._loadPerformance());
    settle();
    holding.hold = true;
    click(settingRow(screen.get(), QStringLiteral("Core Parking")));
    EXPECT_EQ(holding.held, 1);
    screen.reset();
    holding.hold = false;
    holding.release.open();
    settle();
    EXPECT_EQ(elevated.size(), 1);  // the write itself still ran
}

// --- Memory ---

struct PurgeCase {
    const char* name;
    QByteArray output;
    bool fails;  // PowerShell cannot start
    const char* snack;
};

class PerformancePurge : public TweakTabsTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(PerformancePurge, SaysWhatItFreedAndRefreshesTheFigures) {
    const PurgeCase& c = GetParam();
    if (c.fails)
        fake.failToStart(QStringLiteral("powershell"));
    else
        fake.onScript(QStringLiteral("WsTrim"), c.output);
    open();
    show(kPerformanceTab);
    settle();
    const int before = systemInfoCalls;
    click(screen->findChild<QWidget*>(QStringLiteral("freeMemoryButton")));
    settle();
    EXPECT_EQ(snack(), c.fails ? kNotStartedSnack : nb(c.snack));
    EXPECT_EQ(systemInfoCalls, before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PerformancePurge,
    ::testing::Values(
        PurgeCase{"NothingFreed", "FREED|||0|||12", false, "Aucun gain détecté (mémoire déjà optimisée)"},
        PurgeCase{"Freed", "FREED|||1610612736|||12", false, "Mémoire libérée : 1,50_Go"},
        PurgeCase{"SomeRefused", "UNTRIMMED|||jeu|||Accès refusé.\r\nFREED|||1610612736|||12", false,
                  "Mémoire libérée : 1,50_Go — 1 processus non vidé(s) (jeu) : Accès refusé."},
        PurgeCase{"PowerShellMissing", {}, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweakTabsTest, PerformancePurgeAfterTheScreenClosedLeavesTheShellAlone) {
    HoldingLauncher holding(fake);
    fake.onScript(QStringLiteral("WsTrim"), "FREED|||1048576|||12");
    open();
    show(kPerformanceTab);
    settle();
    holding.hold = true;
    click(screen->findChild<QWidget*>(QStringLiteral("freeMemoryButton")));
    const int before = systemInfoCalls;
    screen.reset();
    holding.hold = false;
    holding.release.open();
    settle();
    EXPECT_EQ(systemInfoCalls, before);
}

TEST_F(TweakTabsTest, PerformanceRefreshReloadsEveryValue) {
    openWithoutWarmUp();
    show(kPerformanceTab);
    answerLoadedReadings();
    fake.clearCalls();
    click(screen->findChild<QWidget*>(QStringLiteral("performanceRefreshButton")));
    VANTREL_EVENTUALLY(fake.calls().size() >= 9u && timerEngine.calls.count(QStringLiteral("read")) >= 1);
    settle();
    EXPECT_EQ(fake.calls().size(), 9u);  // eight settings and the processes; the timer is the engine's
    EXPECT_EQ(performance().settingValue(0), std::optional<bool>(true));
    EXPECT_EQ(timerEngine.calls.count(QStringLiteral("read")), 1);
}

}  // namespace performance_test
}  // namespace vantrel::testing
