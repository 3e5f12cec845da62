// The optimiser's Windows settings: switches written and read, the elevated switches, the power plans.
#include "app/services/boost/power_plans.h"
#include "app/services/boost/tweaks.h"
#include "tests/app/ps_sweep/sweep.h"

namespace vantrel::testing::sweep {
namespace settings_rows {

namespace BS = BoostService;

// The registry paths below are used only to prepare worlds. Their spelling has to be the one the
// service reads, because a value set under any other path would leave the reading to its default.
const QString kGameBar = QStringLiteral("HKCU\\Software\\Microsoft\\GameBar");
const QString kGameDvr = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR");
// GameDvrRead seeds a value here as well as one under kGameDvr, so that neither half of the
// reading is missing from its happy run.
const QString kGameConfigStore = QStringLiteral("HKCU\\System\\GameConfigStore");
const QString kContentDelivery =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager");
// The two clipboard writes start with this key present but holding no value from the row, while
// each of the two clipboard readings seeds just the value it is named after.
const QString kClipboard = QStringLiteral("HKCU\\Software\\Microsoft\\Clipboard");
const QString kVisualEffects =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects");
// Shared by the transparency and dark mode readings, which seed different values under it. Each
// row gets a world of its own, so they cannot disturb one another.
const QString kPersonalize =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
const QString kBackgroundApps =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications");
const QString kAdvanced =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced");
// AnimationRead pairs this key with kAdvanced. MinAnimate is seeded as the string "0" because
// Windows keeps it as text, while TaskbarAnimations is seeded as the number 0.
const QString kWindowMetrics = QStringLiteral("HKCU\\Control Panel\\Desktop\\WindowMetrics");
// Unlike the keys above, this one belongs to the whole machine (HKLM) and not to the current user.
const QString kSystemProfile =
    QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile");
// The one scheme of these worlds. activeScheme names it in the answer of powercfg and kParkingKey
// contains it, so a change here keeps the two in step.
const QString kScheme = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");
// Built from kScheme, so it has to stay below it: constants of one source file are initialised in
// the order they are written, and an earlier place would join an empty string into the path.
const QString kParkingKey =
    QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes\\") + kScheme +
    QStringLiteral("\\54533251-82be-4824-96c1-47b60b740d00\\0cc5b647-c1df-4637-891a-dec35c318583");
// The raw string is JSON, where a doubled backslash stands for one. Once parsed, the device ID
// reads PCI\VEN_10DE&DEV_2786\4&1A2B3C4D&0&0008.
const QString kAdapter = QStringLiteral(
    R"({"Name":"NVIDIA GeForce RTX 4070","PNPDeviceID":"PCI\\VEN_10DE&DEV_2786\\4&1A2B3C4D&0&0008"})");
// Contains the same device ID as kAdapter, here with the escapes of C++ and not of JSON. Change
// both together, or MsiModeRead seeds its value under a device that the adapter query does not
// return.
const QString kAdapterMsiKey = QStringLiteral(
    "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_10DE&DEV_2786\\4&1A2B3C4D&0&0008\\Device "
    "Parameters\\Interrupt Management\\MessageSignaledInterruptProperties");

// Makes a world in which the given keys exist without setting any value in them, for writes that
// need the key to be there beforehand.
World keys(QStringList list) {
    // The list is captured by copy because the world outlives this call: it is applied for the
    // happy run and again for each refused one.
    return [list](RealPowerShell& ps) {
        for (const QString& k : list) ps.addKey(k);
    };
}

// Every value of a reading present, so that the reading reads Windows, not its defaults.
World values(std::vector<std::tuple<QString, QString, PsJson>> list) {
    // Each entry is key, value name and data. The data keeps its JSON type, so 0 and "0" are
    // different seeds. As in keys(), the copy lets the same entries be replayed in every run.
    return [list](RealPowerShell& ps) {
        for (const auto& [key, name, value] : list) ps.setValue(key, name, value);
    };
}

// Answers only the powercfg calls whose arguments start with /getactivescheme. The label is in
// French on purpose of the world: whoever looks for the GUID cannot lean on the English wording
// around it.
void activeScheme(RealPowerShell& ps) {
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme"),
              {QStringLiteral("GUID du mode de gestion de l'alimentation : ") + kScheme +
               QStringLiteral("  (Utilisation normale)")});
}

void adapters(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-WmiObject");
    // Limits the rule to queries for the video controller, so that another WMI query is not
    // answered with a graphics card.
    rule.match = QStringLiteral("Win32_VideoController");
    rule.json = kAdapter;
    ps.on(rule);
}

// The service is given as disabled and stopped from the start. This suits both rows that use it:
// DiagTrackWrite asks for off and must find it off afterwards, and DiagTrackRead reads a fixed
// state.
void telemetryServices(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-Service");
    rule.json = QStringLiteral(R"({"Name":"DiagTrack","StartType":"Disabled","Status":"Stopped"})");
    ps.on(rule);
}

// The adapter around each call follows its result type: writeRaises for a function that returns
// nothing and raises on failure, writeBool for one that answers true or false. A new row has to
// pick the matching one. The world in the third place must be enough for the write to succeed,
// since the sweep stops at a happy run that is not Done.
INSTANTIATE_TEST_SUITE_P(
    Switches, Sweep,
    ::testing::Values(
        Row{"GameModeWrite", "setGameMode", noWorld, writeRaises([] { return BS::setGameMode(false); })},
        Row{"GameDvrWrite", "setGameDvr", noWorld, writeRaises([] { return BS::setGameDvr(false); })},
        Row{"TipsWrite", "setWindowsTipsEnabled", noWorld,
            writeRaises([] { return BS::setWindowsTipsEnabled(false); })},
        Row{"BackgroundAppsWrite", "setBackgroundApps", noWorld,
            writeRaises([] { return BS::setBackgroundApps(false); })},
        Row{"TransparencyWrite", "setTransparency", noWorld,
            writeRaises([] { return BS::setTransparency(false); })},
        Row{"AnimationWrite", "setAnimation", noWorld, writeRaises([] { return BS::setAnimation(false); })},
        Row{"CloudClipboardWrite", "setCloudClipboardEnabled", keys({kClipboard}),
            writeRaises([] { return BS::setCloudClipboardEnabled(false); })},
        Row{"ClipboardHistoryWrite", "setClipboardHistoryEnabled", keys({kClipboard}),
            writeRaises([] { return BS::setClipboardHistoryEnabled(false); })},
        Row{"VisualEffectsPerformance", "setVisualEffectsPerformance", keys({kVisualEffects}),
            writeRaises([] { return BS::setVisualEffectsPerformance(); })},
        Row{"VisualEffectsValue", "setVisualEffectsByValue", keys({kVisualEffects}),
            writeRaises([] { return BS::setVisualEffectsByValue(3); })},
        Row{"MsiModeWrite", "setMsiMode", adapters, writeBool([] { return BS::setMsiMode(true); })},
        Row{"DiagTrackWrite", "setDiagTrack", telemetryServices,
            writeBool([] { return BS::setDiagTrack(false); })},
        Row{"CoreParkingWrite", "setCoreParking", activeScheme,
            writeBool([] { return BS::setCoreParking(false); })},
        Row{"ThrottlingWrite", "setNetworkThrottling",
            values({{kSystemProfile, "NetworkThrottlingIndex", 10}}),
            writeBool([] { return BS::setNetworkThrottling(true); })}),
    rowName);

// A reading of false is as much Done as a reading of true. So if GameDvrRead is refused one of its
// values and falls back to a default without raising, the result is still Done and the sweep
// reports it. Only a raise becomes Unread. VisualEffectsRead returns a number, so it uses
// reading<int> and says "2" for its seeded value.
INSTANTIATE_TEST_SUITE_P(
    SwitchReadings, Sweep,
    ::testing::Values(
        Row{"GameModeRead", "isGameModeEnabled",
            values({{kGameBar, "AutoGameModeEnabled", 1}, {kGameBar, "AllowAutoGameMode", 1}}),
            readingBool([] { return BS::isGameModeEnabled(); })},
        Row{"GameDvrRead", "isGameDvrEnabled",
            values({{kGameDvr, "AppCaptureEnabled", 0}, {kGameConfigStore, "GameDVR_Enabled", 0}}),
            readingBool([] { return BS::isGameDvrEnabled(); })},
        Row{"TipsRead", "areWindowsTipsDisabled",
            values({{kContentDelivery, "SubscribedContent-338389Enabled", 0},
                    {kContentDelivery, "SubscribedContent-310093Enabled", 0},
                    {kContentDelivery, "SoftLandingEnabled", 0}}),
            readingBool([] { return BS::areWindowsTipsDisabled(); })},
        Row{"BackgroundAppsRead", "areBackgroundAppsEnabled",
            values({{kBackgroundApps, "GlobalUserDisabled", 1}}),
            readingBool([] { return BS::areBackgroundAppsEnabled(); })},
        Row{"TransparencyRead", "isTransparencyEnabled", values({{kPersonalize, "EnableTransparency", 0}}),
            readingBool([] { return BS::isTransparencyEnabled(); })},
        Row{"DarkModeRead", "isDarkModeEnabled",
            values({{kPersonalize, "AppsUseLightTheme", 0}, {kPersonalize, "SystemUsesLightTheme", 0}}),
            readingBool([] { return BS::isDarkModeEnabled(); })},
        Row{"AnimationRead", "isAnimationEnabled",
            values({{kWindowMetrics, "MinAnimate", "0"}, {kAdvanced, "TaskbarAnimations", 0}}),
            readingBool([] { return BS::isAnimationEnabled(); })},
        Row{"CloudClipboardRead", "isCloudClipboardEnabled",
            values({{kClipboard, "EnableCloudClipboard", 0}}),
            readingBool([] { return BS::isCloudClipboardEnabled(); })},
        Row{"ClipboardHistoryRead", "isClipboardHistoryEnabled",
            values({{kClipboard, "EnableClipboardHistory", 0}}),
            readingBool([] { return BS::isClipboardHistoryEnabled(); })},
        Row{"VisualEffectsRead", "getVisualEffectsSetting", values({{kVisualEffects, "VisualFXSetting", 2}}),
            reading<int>([] { return BS::getVisualEffectsSetting(); },
                         [](const int& v) { return std::to_string(v); })},
        Row{"ThrottlingRead", "isNetworkThrottlingDisabled",
            values({{kSystemProfile, "NetworkThrottlingIndex", 10}}),
            readingBool([] { return BS::isNetworkThrottlingDisabled(); })},
        Row{"CoreParkingRead", "isCoreParkingEnabled",
            [](RealPowerShell& ps) {
                // Names the active scheme, under which the two values below are then stored.
                // Without it the values would exist but nothing would say which scheme they belong
                // to.
                activeScheme(ps);
                // The setting has one value for mains power and one for battery. Both are seeded
                // alike, so the result does not depend on which of them is read.
                ps.setValue(kParkingKey, QStringLiteral("ACSettingIndex"), 100);
                ps.setValue(kParkingKey, QStringLiteral("DCSettingIndex"), 100);
            },
            readingBool([] { return BS::isCoreParkingEnabled(); })},
        Row{"MsiModeRead", "isMsiModeEnabled",
            [](RealPowerShell& ps) {
                // Supplies the adapter whose device ID leads to the key seeded next; the value
                // alone would not be reachable from the query.
                adapters(ps);
                ps.setValue(kAdapterMsiKey, QStringLiteral("MSISupported"), 1);
            },
            readingBool([] { return BS::isMsiModeEnabled(); })},
        Row{"DiagTrackRead", "isDiagTrackEnabled", telemetryServices,
            readingBool([] { return BS::isDiagTrackEnabled(); })}),
    rowName);

}  // namespace settings_rows
}  // namespace vantrel::testing::sweep
