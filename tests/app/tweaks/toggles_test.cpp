/*
 * Checks the Windows setting switches, both the writes and the reads, against a fake PowerShell. A
 * write runs one script that reports on each value and closes with a count; the fake builds that
 * answer from the script itself, and a test can then alter or cut it. A read runs one script whose
 * short output is turned into a value, or raises when the output is no reading. The case tables
 * hold callables, so one test body serves many settings. The closing tests check that failed
 * starts and failed runs reach the caller.
 */
#include "app/services/boost/confirmed_parts.h"
#include "app/services/boost/power_plans.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/tweaks.h"
#include "tests/app/tweaks/tweak_fixture.h"
#include "tests/support/accepted_writes.h"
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

// Each switch writes its values as parts of one direct run, each confirmed by its read-back (what each
// writes into the registry is checked under PowerShell 7, tests/app/ps_engine); here: the parts asked
// for, and what the caller gets from Windows' answer read whole.
struct DirectWrite {
    const char* name;
    // A callable, not a task: a QCoro coroutine starts running as soon as it is called, and that
    // has to wait until the test has set the fake's answer.
    std::function<QCoro::Task<>()> write;
    // In the order in which the script writes them. The refusal test fails the last one, so the
    // order also decides which name its error must carry.
    QStringList parts;
    // The setting's name as the user sees it in the error text.
    QString subject;
};

// GoogleTest finds this through the argument's namespace and then shows the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const DirectWrite& w, std::ostream* os) {
    *os << w.name;
}

// Adds only the parameter interface, because TweakTest already brings the GoogleTest base class
// that TestWithParam would add a second time.
class DirectWriteParts : public testing::TweakTest, public ::testing::WithParamInterface<DirectWrite> {};

TEST_P(DirectWriteParts, ReturnOnlyOnceWindowsConfirmedEveryValue) {
    const DirectWrite& c = GetParam();
    // The answer is derived from the script that was run, so every value it asks for is confirmed
    // and the test needs no output of its own for each setting.
    fake.onScript(QStringLiteral("'PARTS|||'"), [](const testing::FakeProcessLauncher::Call& call) {
        return testing::output(testing::acceptedParts(call.body()));
    });
    await(c.write());
    ASSERT_EQ(direct().size(), 1);
    // The parts are read back out of the script, which ties the table to what would really be
    // written.
    EXPECT_EQ(testing::writtenParts(direct().front()), c.parts);
    EXPECT_TRUE(elevated.isEmpty());
}

// Windows refused the last value: the write raises, naming it; with another value confirmed it is a
// partial write.
TEST_P(DirectWriteParts, NameWhatWindowsRefused) {
    const DirectWrite& c = GetParam();
    fake.onScript(QStringLiteral("'PARTS|||'"), [&c](const testing::FakeProcessLauncher::Call& call) {
        // Starts from a fully accepted answer and changes one record. The closing count stays, so
        // the answer is still whole and the error comes from the refusal alone.
        QByteArray out = testing::acceptedParts(call.body());
        const QByteArray last = c.parts.last().toUtf8();
        // replace() leaves the answer as it was when the text is not found. The write would then
        // succeed and the ADD_FAILURE below would report it.
        out.replace(QByteArray("PART|||" + last + "|||OK"),
                    QByteArray("PART|||" + last + "|||FAILED|||Requested registry access is not allowed."));
        return testing::output(out);
    });
    try {
        await(c.write());
        ADD_FAILURE() << "a refused value was taken for written";
    } catch (const SettingWriteError& e) {
        // Partial means that at least one other value was confirmed: true for the three values of
        // "tips", false for the single one of "cloudClipboard".
        EXPECT_EQ(e.partial(), c.parts.size() > 1);
        EXPECT_EQ(e.failed(), QStringList{c.parts.last()});
        // A partial write names the values that failed, a complete failure gives Windows' reason
        // instead. For gameMode the text ends in "échec pour AllowAutoGameMode". The spaces inside
        // the guillemets are non-breaking, and an ordinary space would not compare equal.
        EXPECT_EQ(e.text(),
                  c.parts.size() > 1
                      ? QStringLiteral("Réglage «\u00A0%1\u00A0» partiellement appliqué : échec pour %2")
                            .arg(c.subject, c.parts.last())
                      : QStringLiteral("Réglage «\u00A0%1\u00A0» non appliqué : Requested registry access is "
                                       "not allowed.")
                            .arg(c.subject));
    }
}

// An answer without its count (a PowerShell that ran nothing, or stopped half way) confirms nothing.
TEST_P(DirectWriteParts, AnAnswerCutShortConfirmsNothing) {
    const DirectWrite& c = GetParam();
    fake.onScript(QStringLiteral("'PARTS|||'"), [](const testing::FakeProcessLauncher::Call& call) {
        QByteArray out = testing::acceptedParts(call.body());
        // Cuts just before the count line. The PART records in front of it all still say OK, so
        // the missing count is the only thing that can make the write raise.
        return testing::output(out.left(out.indexOf("PARTS|||")));
    });
    EXPECT_THROW(await(c.write()), SettingWriteError);
    // Empty output is the extreme case of the same rule: no records and no count.
    fake.onScript(QStringLiteral("'PARTS|||'"), QByteArray());
    EXPECT_THROW(await(c.write()), SettingWriteError);
}

// The arguments mix true and false freely, because these tests check the names of the values
// written and not their contents. Each callable must write exactly the parts listed beside it, in
// that order. The case names become test names, so they stay unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Toggles, DirectWriteParts,
                         ::testing::Values(DirectWrite{"cloudClipboard",
                                                       [] { return setCloudClipboardEnabled(false); },
                                                       {"EnableCloudClipboard"},
                                                       "Presse-papiers cloud"},
                                           DirectWrite{"clipboardHistory",
                                                       [] { return setClipboardHistoryEnabled(true); },
                                                       {"EnableClipboardHistory"},
                                                       "Historique du presse-papiers"},
                                           DirectWrite{
                                               "tips",
                                               [] { return setWindowsTipsEnabled(false); },
                                               {"SubscribedContent-338389Enabled",
                                                "SubscribedContent-310093Enabled", "SoftLandingEnabled"},
                                               "Suggestions Windows"},
                                           DirectWrite{"gameMode",
                                                       [] { return setGameMode(false); },
                                                       {"AutoGameModeEnabled", "AllowAutoGameMode"},
                                                       "Game Mode"},
                                           DirectWrite{"backgroundApps",
                                                       [] { return setBackgroundApps(false); },
                                                       {"GlobalUserDisabled"},
                                                       "Apps en arrière-plan"},
                                           DirectWrite{"transparency",
                                                       [] { return setTransparency(false); },
                                                       {"EnableTransparency"},
                                                       "Transparence"},
                                           DirectWrite{"animation",
                                                       [] { return setAnimation(false); },
                                                       {"MinAnimate", "TaskbarAnimations"},
                                                       "Animations"},
                                           DirectWrite{"gameDvr",
                                                       [] { return setGameDvr(false); },
                                                       {"AppCaptureEnabled", "GameDVR_Enabled"},
                                                       "Xbox Game DVR"},
                                           DirectWrite{"visualEffects",
                                                       [] { return setVisualEffectsPerformance(); },
                                                       {"VisualFXSetting"},
                                                       "Effets visuels"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweakTest, DirectWritesPassAStartFailureOn) {
    fake.failToStart(QStringLiteral("powershell"));
    // The caller can tell a PowerShell that did not start from a value that Windows refused, which
    // raises SettingWriteError.
    EXPECT_THROW(await(setGameMode(true)), ProcessStartError);
    EXPECT_THROW(await(setWindowsTipsEnabled(false)), ProcessStartError);
}

// ---------------------------------------------------------------- reads

struct ReadCase {
    const char* name;
    // Called inside the test for the same reason as in DirectWrite: the answer has to be set
    // before the read starts.
    std::function<QCoro::Task<bool>()> read;
    // Any text the script must contain. Most cases give a registry value name, while the fallback
    // cases give the line that prints the default when the value is missing.
    const char* valueName;  // what the script must read
    // Printed as PowerShell would, so some cases carry spaces and line ends that the read has to
    // trim.
    const char* output;
    // Kept apart from false, so that a read which quietly returned "off" for an unusable answer
    // would fail its case.
    std::optional<bool>
        expected;  // none: no reading (an answer that is no value, a PowerShell that ran nothing)
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ToggleRead : public testing::TweakTest, public ::testing::WithParamInterface<ReadCase> {};

// The meaning of a number depends on the read: "0" is true for tips disabled, dark mode and
// background apps, and false for game mode or transparency. Other numbers are not simply "on": the
// cloud clipboard reads "2" as false, and network throttling is off only at 4294967295, not at
// "10" or "-1". Animations need two numbers and are on when either is, so "1,0" is true, "0,0" is
// false and a lone "0" is no reading.
TEST_P(ToggleRead, FollowsItsRuleOnTheOutput) {
    answerDirect(GetParam().output);
    if (GetParam().expected)
        EXPECT_EQ(await(GetParam().read()), *GetParam().expected);
    else
        EXPECT_THROW(await(GetParam().read()), ReadingUnavailable);
    // Stops here when nothing ran, since front() needs an entry. The count also rules out a second
    // run made to fill in a missing answer.
    ASSERT_EQ(direct().size(), 1) << "one direct run";
    EXPECT_THAT(direct().front().toStdString(), HasSubstr(GetParam().valueName));
    // Reading a setting must not bring up an administrator prompt.
    EXPECT_TRUE(elevated.isEmpty());
}

// For each read: the value that means "on"/"off", another value, empty output (no reading: a PowerShell
// that ran nothing says nothing of the setting), and the script's fallback (what a missing key prints),
// which must give Windows' default.
INSTANTIATE_TEST_SUITE_P(
    Reads, ToggleRead,
    ::testing::Values(
        ReadCase{"cloudClipboard_1", [] { return isCloudClipboardEnabled(); }, "EnableCloudClipboard",
                 "1\r\n", true},
        ReadCase{"cloudClipboard_2", [] { return isCloudClipboardEnabled(); }, "EnableCloudClipboard", "2",
                 false},
        ReadCase{"cloudClipboard_empty", [] { return isCloudClipboardEnabled(); }, "EnableCloudClipboard", "",
                 std::nullopt},
        ReadCase{"cloudClipboard_fallback", [] { return isCloudClipboardEnabled(); },
                 "if ($null -eq $v) { '0' }", "0", false},
        ReadCase{"clipboardHistory_1", [] { return isClipboardHistoryEnabled(); }, "EnableClipboardHistory",
                 "1", true},
        ReadCase{"clipboardHistory_empty", [] { return isClipboardHistoryEnabled(); },
                 "EnableClipboardHistory", "", std::nullopt},
        ReadCase{"clipboardHistory_fallback", [] { return isClipboardHistoryEnabled(); },
                 "if ($null -eq $v) { '0' }", "0", false},
        ReadCase{"tipsDisabled_0", [] { return areWindowsTipsDisabled(); }, "SubscribedContent-338389Enabled",
                 "0", true},
        ReadCase{"tipsDisabled_1", [] { return areWindowsTipsDisabled(); }, "SubscribedContent-338389Enabled",
                 "1", false},
        ReadCase{"tipsDisabled_empty", [] { return areWindowsTipsDisabled(); },
                 "SubscribedContent-338389Enabled", "", std::nullopt},
        ReadCase{"tipsDisabled_fallback", [] { return areWindowsTipsDisabled(); },
                 "if ($null -eq $v) { '1' }", "1", false},
        ReadCase{"gameMode_1", [] { return isGameModeEnabled(); }, "AutoGameModeEnabled", "1", true},
        ReadCase{"gameMode_0", [] { return isGameModeEnabled(); }, "AutoGameModeEnabled", "0", false},
        ReadCase{"gameMode_empty", [] { return isGameModeEnabled(); }, "AutoGameModeEnabled", "",
                 std::nullopt},
        ReadCase{"gameMode_fallback", [] { return isGameModeEnabled(); }, "if ($null -eq $v) { '1' }", "1",
                 true},
        ReadCase{"backgroundApps_disabled1", [] { return areBackgroundAppsEnabled(); }, "GlobalUserDisabled",
                 "1", false},
        ReadCase{"backgroundApps_0", [] { return areBackgroundAppsEnabled(); }, "GlobalUserDisabled", "0",
                 true},
        ReadCase{"backgroundApps_empty", [] { return areBackgroundAppsEnabled(); }, "GlobalUserDisabled", "",
                 std::nullopt},
        ReadCase{"backgroundApps_fallback", [] { return areBackgroundAppsEnabled(); },
                 "if ($null -eq $v) { '0' }", "0", true},
        ReadCase{"transparency_1", [] { return isTransparencyEnabled(); }, "EnableTransparency", "1", true},
        ReadCase{"transparency_0", [] { return isTransparencyEnabled(); }, "EnableTransparency", "0", false},
        ReadCase{"transparency_empty", [] { return isTransparencyEnabled(); }, "EnableTransparency", "",
                 std::nullopt},
        ReadCase{"transparency_fallback", [] { return isTransparencyEnabled(); }, "if ($null -eq $v) { '1' }",
                 "1", true},
        ReadCase{"msi_1", [] { return isMsiModeEnabled(); }, "MSISupported", "1", true},
        ReadCase{"msi_0", [] { return isMsiModeEnabled(); }, "-First 1", "0", false},
        ReadCase{"msi_empty", [] { return isMsiModeEnabled(); }, "MSISupported", "", std::nullopt},
        ReadCase{"gameDvr_0", [] { return isGameDvrEnabled(); }, "AppCaptureEnabled", "0", false},
        ReadCase{"gameDvr_1", [] { return isGameDvrEnabled(); }, "AppCaptureEnabled", "1", true},
        ReadCase{"gameDvr_empty", [] { return isGameDvrEnabled(); }, "AppCaptureEnabled", "", std::nullopt},
        ReadCase{"diagTrack_disabled", [] { return isDiagTrackEnabled(); }, "'DiagTrack'", "0", false},
        ReadCase{"diagTrack_1", [] { return isDiagTrackEnabled(); }, "'DiagTrack'", "1", true},
        ReadCase{"diagTrack_empty", [] { return isDiagTrackEnabled(); }, "'DiagTrack'", "", std::nullopt},
        ReadCase{"coreParking_1", [] { return isCoreParkingEnabled(); }, "ACSettingIndex", "1", true},
        ReadCase{"coreParking_0", [] { return isCoreParkingEnabled(); }, "ACSettingIndex", "0", false},
        ReadCase{"coreParking_empty", [] { return isCoreParkingEnabled(); }, "ACSettingIndex", "",
                 std::nullopt},
        ReadCase{"throttlingOff_max", [] { return isNetworkThrottlingDisabled(); }, "NetworkThrottlingIndex",
                 " 4294967295\r\n", true},
        ReadCase{"throttlingOff_10", [] { return isNetworkThrottlingDisabled(); }, "NetworkThrottlingIndex",
                 "10", false},
        ReadCase{"throttlingOff_signed", [] { return isNetworkThrottlingDisabled(); }, "-band 4294967295",
                 "-1", false},
        ReadCase{"throttlingOff_empty", [] { return isNetworkThrottlingDisabled(); },
                 "NetworkThrottlingIndex", "", std::nullopt},
        ReadCase{"darkMode_0", [] { return isDarkModeEnabled(); }, "AppsUseLightTheme", "0", true},
        ReadCase{"darkMode_1", [] { return isDarkModeEnabled(); }, "AppsUseLightTheme", "1", false},
        ReadCase{"darkMode_empty", [] { return isDarkModeEnabled(); }, "AppsUseLightTheme", "", std::nullopt},
        ReadCase{"animation_bothOff", [] { return isAnimationEnabled(); }, "TaskbarAnimations", " 0 , 0 \r\n",
                 false},
        ReadCase{"animation_windowOn", [] { return isAnimationEnabled(); }, "MinAnimate", "1,0", true},
        ReadCase{"animation_taskbarOn", [] { return isAnimationEnabled(); }, "MinAnimate", "0,1", true},
        ReadCase{"animation_oneValue", [] { return isAnimationEnabled(); }, "MinAnimate", "0", std::nullopt},
        ReadCase{"animation_empty", [] { return isAnimationEnabled(); }, "MinAnimate", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// 0 is a setting of its own: an answer that is no number is unknown, never 0.
TEST_F(TweakTest, VisualEffectsReadIsAnIntegerOrUnknown) {
    // The whole output, once trimmed, has to be one integer: "2" with a line end gives 2, while "2
    // 3" and "abc" give no reading.
    for (const auto& [out, expected] :
         std::vector<std::pair<QByteArray, std::optional<int>>>{{"2\r\n", 2},
                                                                {"3", 3},
                                                                {"0", 0},
                                                                {"", std::nullopt},
                                                                {"abc", std::nullopt},
                                                                {"2 3", std::nullopt}}) {
        answerDirect(out);
        // Declared inside the loop, so a turn that raises is compared as empty and not with the
        // value of the turn before.
        std::optional<int> read;
        // Turns the exception into an empty optional, which lets one comparison serve both
        // outcomes. Only ReadingUnavailable is caught; another exception still fails the test.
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
    // The three calls cover the three shapes of a read: a single flag, a pair of numbers and an
    // integer. None of them may turn the failed start into ReadingUnavailable.
    EXPECT_THROW(await(isGameModeEnabled()), ProcessStartError);
    EXPECT_THROW(await(isAnimationEnabled()), ProcessStartError);
    EXPECT_THROW(await(getVisualEffectsSetting()), ProcessStartError);
}

// A run that failed is no reading and no write, whatever it printed: the "0" of a PowerShell that then
// ended with an error used to read as a setting turned off, and the failed write as applied.
TEST_F(TweakTest, ARunThatFailedRaisesWhateverItPrinted) {
    // Applies to every script without an answer of its own. The "0" would be a valid reading for
    // each of the three reads, so only the exit code 1 can make them raise.
    fake.setDefault(testing::output("0", 1));
    EXPECT_THROW(await(isGameDvrEnabled()), PsRunError);
    EXPECT_THROW(await(isDiagTrackEnabled()), PsRunError);
    EXPECT_THROW(await(areWindowsTipsDisabled()), PsRunError);
    // The write fails on the exit code as well, and with PsRunError, not with the
    // SettingWriteError that an incomplete answer gives.
    EXPECT_THROW(await(setGameDvr(false)), PsRunError);
    fake.setDefault(testing::output("OK", 1));
    // The power plan change reports failure through its result instead of raising. The printed OK
    // does not count when the run ended with code 1.
    EXPECT_FALSE(await(setPowerPlanByGuid(QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e"))));
}

}  // namespace
}  // namespace vantrel::BoostService
