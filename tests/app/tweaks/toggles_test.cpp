#include "app/services/boost/power_plans.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/tweaks.h"
#include "tests/app/tweaks/tweak_fixture.h"
#include "tests/support/async.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace vantrel::BoostService {
namespace {

using testing::await;
using ::testing::HasSubstr;
using testing::TweakTest;

// ---------------------------------------------------------------- direct writes

struct DirectWrite {
    const char* name;
    std::function<QCoro::Task<>()> write;
    const char* script;
};

void PrintTo(const DirectWrite& w, std::ostream* os) {
    *os << w.name;
}

class DirectWriteScript : public testing::TweakTest, public ::testing::WithParamInterface<DirectWrite> {};

TEST_P(DirectWriteScript, IsOneDirectRunOfExactlyThisScript) {
    await(GetParam().write());
    ASSERT_EQ(direct().size(), 1);
    EXPECT_EQ(direct().front(), QString::fromUtf8(GetParam().script));
    EXPECT_TRUE(elevated.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Toggles, DirectWriteScript,
    ::testing::Values(
        DirectWrite{
            "cloudClipboardOn", [] { return setCloudClipboardEnabled(true); },
            R"(Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Clipboard' -Name 'EnableCloudClipboard' -Value 1 -Type DWord -Force
)"},
        DirectWrite{
            "cloudClipboardOff", [] { return setCloudClipboardEnabled(false); },
            R"(Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Clipboard' -Name 'EnableCloudClipboard' -Value 0 -Type DWord -Force
)"},
        DirectWrite{
            "clipboardHistoryOn", [] { return setClipboardHistoryEnabled(true); },
            R"(Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Clipboard' -Name 'EnableClipboardHistory' -Value 1 -Type DWord -Force
)"},
        DirectWrite{
            "clipboardHistoryOff", [] { return setClipboardHistoryEnabled(false); },
            R"(Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Clipboard' -Name 'EnableClipboardHistory' -Value 0 -Type DWord -Force
)"},
        DirectWrite{
            "tipsOff", [] { return setWindowsTipsEnabled(false); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager')) { New-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager' -Name 'SubscribedContent-338389Enabled' -Value 0 -Type DWord -Force
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager' -Name 'SubscribedContent-310093Enabled' -Value 0 -Type DWord -Force
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager' -Name 'SoftLandingEnabled' -Value 0 -Type DWord -Force
)"},
        DirectWrite{
            "tipsOn", [] { return setWindowsTipsEnabled(true); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager')) { New-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager' -Name 'SubscribedContent-338389Enabled' -Value 1 -Type DWord -Force
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager' -Name 'SubscribedContent-310093Enabled' -Value 1 -Type DWord -Force
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager' -Name 'SoftLandingEnabled' -Value 1 -Type DWord -Force
)"},
        DirectWrite{
            "gameModeOn", [] { return setGameMode(true); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\GameBar')) { New-Item -Path 'HKCU:\Software\Microsoft\GameBar' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\GameBar' -Name 'AutoGameModeEnabled' -Value 1 -Type DWord -Force
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\GameBar' -Name 'AllowAutoGameMode' -Value 1 -Type DWord -Force
)"},
        DirectWrite{
            "gameModeOff", [] { return setGameMode(false); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\GameBar')) { New-Item -Path 'HKCU:\Software\Microsoft\GameBar' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\GameBar' -Name 'AutoGameModeEnabled' -Value 0 -Type DWord -Force
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\GameBar' -Name 'AllowAutoGameMode' -Value 0 -Type DWord -Force
)"},
        // Windows keeps "disabled": switching background apps on writes 0.
        DirectWrite{
            "backgroundAppsOnWritesZero", [] { return setBackgroundApps(true); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications')) { New-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications' -Name 'GlobalUserDisabled' -Value 0 -Type DWord -Force
)"},
        DirectWrite{
            "backgroundAppsOffWritesOne", [] { return setBackgroundApps(false); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications')) { New-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications' -Name 'GlobalUserDisabled' -Value 1 -Type DWord -Force
)"},
        DirectWrite{
            "transparencyOn", [] { return setTransparency(true); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize')) { New-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' -Name 'EnableTransparency' -Value 1 -Type DWord -Force
& rundll32.exe 'user32.dll,UpdatePerUserSystemParameters' '1,' 'True'
)"},
        DirectWrite{
            "transparencyOff", [] { return setTransparency(false); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize')) { New-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' -Name 'EnableTransparency' -Value 0 -Type DWord -Force
& rundll32.exe 'user32.dll,UpdatePerUserSystemParameters' '1,' 'True'
)"},
        // MinAnimate stays a text value: no type is given.
        DirectWrite{
            "animationOn", [] { return setAnimation(true); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Control Panel\Desktop\WindowMetrics')) { New-Item -Path 'HKCU:\Control Panel\Desktop\WindowMetrics' -Force | Out-Null }
if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced')) { New-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Control Panel\Desktop\WindowMetrics' -Name 'MinAnimate' -Value '1'
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced' -Name 'TaskbarAnimations' -Value 1 -Type DWord -Force
& rundll32.exe 'user32.dll,UpdatePerUserSystemParameters' '1,' 'True'
)"},
        DirectWrite{
            "animationOff", [] { return setAnimation(false); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Control Panel\Desktop\WindowMetrics')) { New-Item -Path 'HKCU:\Control Panel\Desktop\WindowMetrics' -Force | Out-Null }
if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced')) { New-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Control Panel\Desktop\WindowMetrics' -Name 'MinAnimate' -Value '0'
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced' -Name 'TaskbarAnimations' -Value 0 -Type DWord -Force
& rundll32.exe 'user32.dll,UpdatePerUserSystemParameters' '1,' 'True'
)"},
        DirectWrite{
            "gameDvrOn", [] { return setGameDvr(true); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\GameDVR')) { New-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\GameDVR' -Force | Out-Null }
if (-not (Test-Path -LiteralPath 'HKCU:\System\GameConfigStore')) { New-Item -Path 'HKCU:\System\GameConfigStore' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\GameDVR' -Name 'AppCaptureEnabled' -Value 1 -Type DWord -Force
Set-ItemProperty -Path 'HKCU:\System\GameConfigStore' -Name 'GameDVR_Enabled' -Value 1 -Type DWord -Force
)"},
        DirectWrite{
            "gameDvrOff", [] { return setGameDvr(false); },
            R"(if (-not (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\GameDVR')) { New-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\GameDVR' -Force | Out-Null }
if (-not (Test-Path -LiteralPath 'HKCU:\System\GameConfigStore')) { New-Item -Path 'HKCU:\System\GameConfigStore' -Force | Out-Null }
Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\GameDVR' -Name 'AppCaptureEnabled' -Value 0 -Type DWord -Force
Set-ItemProperty -Path 'HKCU:\System\GameConfigStore' -Name 'GameDVR_Enabled' -Value 0 -Type DWord -Force
)"},
        DirectWrite{
            "visualEffectsPerformance", [] { return setVisualEffectsPerformance(); },
            R"(Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\VisualEffects' -Name 'VisualFXSetting' -Value 2 -Type DWord -Force
)"},
        DirectWrite{
            "visualEffectsByValue", [] { return setVisualEffectsByValue(3); },
            R"(Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\VisualEffects' -Name 'VisualFXSetting' -Value 3 -Type DWord -Force
)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweakTest, DirectWritesPassAStartFailureOn) {
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(setGameMode(true)), ProcessStartError);
    EXPECT_THROW(await(setWindowsTipsEnabled(false)), ProcessStartError);
}

// ---------------------------------------------------------------- reads

struct ReadCase {
    const char* name;
    std::function<QCoro::Task<bool>()> read;
    const char* valueName;  // what the script must read
    const char* output;
    bool expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ToggleRead : public testing::TweakTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ToggleRead, FollowsItsRuleOnTheOutput) {
    answerDirect(GetParam().output);
    EXPECT_EQ(await(GetParam().read()), GetParam().expected);
    ASSERT_EQ(direct().size(), 1) << "one direct run";
    EXPECT_THAT(direct().front().toStdString(), HasSubstr(GetParam().valueName));
    EXPECT_TRUE(elevated.isEmpty());
}

// For each read: the value that means "on"/"off", another value, empty output, and the script's
// fallback (what a missing key prints), which must give Windows' default.
INSTANTIATE_TEST_SUITE_P(
    Reads, ToggleRead,
    ::testing::Values(
        ReadCase{"cloudClipboard_1", [] { return isCloudClipboardEnabled(); }, "EnableCloudClipboard",
                 "1\r\n", true},
        ReadCase{"cloudClipboard_2", [] { return isCloudClipboardEnabled(); }, "EnableCloudClipboard", "2",
                 false},
        ReadCase{"cloudClipboard_empty", [] { return isCloudClipboardEnabled(); }, "EnableCloudClipboard", "",
                 false},
        ReadCase{"cloudClipboard_fallback", [] { return isCloudClipboardEnabled(); }, "} catch { '0' }", "0",
                 false},
        ReadCase{"clipboardHistory_1", [] { return isClipboardHistoryEnabled(); }, "EnableClipboardHistory",
                 "1", true},
        ReadCase{"clipboardHistory_empty", [] { return isClipboardHistoryEnabled(); },
                 "EnableClipboardHistory", "", false},
        ReadCase{"clipboardHistory_fallback", [] { return isClipboardHistoryEnabled(); }, "} catch { '0' }",
                 "0", false},
        ReadCase{"tipsDisabled_0", [] { return areWindowsTipsDisabled(); }, "SubscribedContent-338389Enabled",
                 "0", true},
        ReadCase{"tipsDisabled_1", [] { return areWindowsTipsDisabled(); }, "SubscribedContent-338389Enabled",
                 "1", false},
        ReadCase{"tipsDisabled_empty", [] { return areWindowsTipsDisabled(); },
                 "SubscribedContent-338389Enabled", "", false},
        ReadCase{"tipsDisabled_fallback", [] { return areWindowsTipsDisabled(); }, "} catch { '1' }", "1",
                 false},
        ReadCase{"gameMode_1", [] { return isGameModeEnabled(); }, "AutoGameModeEnabled", "1", true},
        ReadCase{"gameMode_0", [] { return isGameModeEnabled(); }, "AutoGameModeEnabled", "0", false},
        ReadCase{"gameMode_empty", [] { return isGameModeEnabled(); }, "AutoGameModeEnabled", "", false},
        ReadCase{"gameMode_fallback", [] { return isGameModeEnabled(); }, "} catch { '1' }", "1", true},
        ReadCase{"backgroundApps_disabled1", [] { return areBackgroundAppsEnabled(); }, "GlobalUserDisabled",
                 "1", false},
        ReadCase{"backgroundApps_0", [] { return areBackgroundAppsEnabled(); }, "GlobalUserDisabled", "0",
                 true},
        ReadCase{"backgroundApps_empty", [] { return areBackgroundAppsEnabled(); }, "GlobalUserDisabled", "",
                 true},
        ReadCase{"backgroundApps_fallback", [] { return areBackgroundAppsEnabled(); }, "} catch { '0' }", "0",
                 true},
        ReadCase{"transparency_1", [] { return isTransparencyEnabled(); }, "EnableTransparency", "1", true},
        ReadCase{"transparency_0", [] { return isTransparencyEnabled(); }, "EnableTransparency", "0", false},
        ReadCase{"transparency_empty", [] { return isTransparencyEnabled(); }, "EnableTransparency", "",
                 false},
        ReadCase{"transparency_fallback", [] { return isTransparencyEnabled(); }, "} catch { '1' }", "1",
                 true},
        ReadCase{"msi_1", [] { return isMsiModeEnabled(); }, "MSISupported", "1", true},
        ReadCase{"msi_0", [] { return isMsiModeEnabled(); }, "-First 1", "0", false},
        ReadCase{"msi_empty", [] { return isMsiModeEnabled(); }, "MSISupported", "", false},
        ReadCase{"gameDvr_0", [] { return isGameDvrEnabled(); }, "AppCaptureEnabled", "0", false},
        ReadCase{"gameDvr_1", [] { return isGameDvrEnabled(); }, "AppCaptureEnabled", "1", true},
        ReadCase{"gameDvr_missingCountsAsOn", [] { return isGameDvrEnabled(); }, "AppCaptureEnabled", "",
                 true},
        ReadCase{"diagTrack_disabled", [] { return isDiagTrackEnabled(); }, "'DiagTrack'", "0", false},
        ReadCase{"diagTrack_1", [] { return isDiagTrackEnabled(); }, "'DiagTrack'", "1", true},
        ReadCase{"diagTrack_empty", [] { return isDiagTrackEnabled(); }, "'DiagTrack'", "", true},
        ReadCase{"coreParking_1", [] { return isCoreParkingEnabled(); }, "ACSettingIndex", "1", true},
        ReadCase{"coreParking_0", [] { return isCoreParkingEnabled(); }, "ACSettingIndex", "0", false},
        ReadCase{"coreParking_empty", [] { return isCoreParkingEnabled(); }, "ACSettingIndex", "", false},
        ReadCase{"throttlingOff_max", [] { return isNetworkThrottlingDisabled(); }, "NetworkThrottlingIndex",
                 " 4294967295\r\n", true},
        ReadCase{"throttlingOff_10", [] { return isNetworkThrottlingDisabled(); }, "NetworkThrottlingIndex",
                 "10", false},
        ReadCase{"throttlingOff_signed", [] { return isNetworkThrottlingDisabled(); }, "-band 4294967295",
                 "-1", false},
        ReadCase{"throttlingOff_empty", [] { return isNetworkThrottlingDisabled(); },
                 "NetworkThrottlingIndex", "", false},
        ReadCase{"darkMode_0", [] { return isDarkModeEnabled(); }, "AppsUseLightTheme", "0", true},
        ReadCase{"darkMode_1", [] { return isDarkModeEnabled(); }, "AppsUseLightTheme", "1", false},
        ReadCase{"darkMode_empty", [] { return isDarkModeEnabled(); }, "AppsUseLightTheme", "", false},
        ReadCase{"animation_bothOff", [] { return isAnimationEnabled(); }, "TaskbarAnimations", " 0 , 0 \r\n",
                 false},
        ReadCase{"animation_windowOn", [] { return isAnimationEnabled(); }, "MinAnimate", "1,0", true},
        ReadCase{"animation_taskbarOn", [] { return isAnimationEnabled(); }, "MinAnimate", "0,1", true},
        ReadCase{"animation_oneValue", [] { return isAnimationEnabled(); }, "MinAnimate", "0", true},
        ReadCase{"animation_empty", [] { return isAnimationEnabled(); }, "MinAnimate", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// 0 is a setting of its own: an answer that is no number is unknown, never 0.
TEST_F(TweakTest, VisualEffectsReadIsAnIntegerOrUnknown) {
    for (const auto& [out, expected] :
         std::vector<std::pair<QByteArray, std::optional<int>>>{{"2\r\n", 2},
                                                                {"3", 3},
                                                                {"0", 0},
                                                                {"", std::nullopt},
                                                                {"abc", std::nullopt},
                                                                {"2 3", std::nullopt}}) {
        answerDirect(out);
        std::optional<int> read;
        try {
            read = await(getVisualEffectsSetting());
        } catch (const ReadingUnavailable&) {
        }
        EXPECT_EQ(read, expected) << out.toStdString();
    }
    EXPECT_THAT(direct().front().toStdString(), HasSubstr("VisualFXSetting"));
}

TEST_F(TweakTest, ReadsPassAStartFailureOn) {
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(isGameModeEnabled()), ProcessStartError);
    EXPECT_THROW(await(isAnimationEnabled()), ProcessStartError);
    EXPECT_THROW(await(getVisualEffectsSetting()), ProcessStartError);
}

// A run that failed is no reading and no write, whatever it printed: the "0" of a PowerShell that then
// ended with an error used to read as a setting turned off, and the failed write as applied.
TEST_F(TweakTest, ARunThatFailedRaisesWhateverItPrinted) {
    fake.setDefault(testing::output("0", 1));
    EXPECT_THROW(await(isGameDvrEnabled()), PsRunError);
    EXPECT_THROW(await(isDiagTrackEnabled()), PsRunError);
    EXPECT_THROW(await(areWindowsTipsDisabled()), PsRunError);
    EXPECT_THROW(await(setGameDvr(false)), PsRunError);
    fake.setDefault(testing::output("OK", 1));
    EXPECT_FALSE(await(setPowerPlanByGuid(QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e"))));
}

}  // namespace
}  // namespace vantrel::BoostService
