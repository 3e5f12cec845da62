// The optimiser's Windows settings, power plans and timer under a real PowerShell 7: each family's main
// path, then Windows refusing each of its steps in turn. A refused step is never reported done: the
// caller gets what failed by name ("partiellement appliqué : …" when the rest was written), a refused
// reading is unknown (never the setting's default), and the ledger records only what Windows confirmed.
#include "app/platform/box_store.h"
#include "app/services/boost/confirmed_parts.h"
#include "app/services/boost/power_plans.h"
#include "app/services/boost/timer_resolution.h"
#include "app/services/boost/tweaks.h"
#include "app/services/vantrel_optimization_ledger.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace optimiser_families {

namespace BS = BoostService;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Adds nothing to EngineTest: it gives the single-case tests below a suite name of their own,
// while they keep ps and await from the base.
class OptimiserEngine : public EngineTest {};

// A part of a test's name: letters and digits only.
std::string namePart(const QString& text) {
    // GoogleTest takes letters, digits and underscores in a parameterised test's name.
    // isLetterOrNumber also accepts accented letters, hence the second check on the code.
    // "SubscribedContent-338389Enabled" becomes "SubscribedContent338389Enabled", and
    // "GameDVR_Enabled" loses its underscore, which leaves that sign to the names that join the
    // parts.
    std::string out;
    for (const QChar c : text)
        if (c.isLetterOrNumber() && c.unicode() < 128) out += char(c.unicode());
    return out;
}

// --- The switches: their values, written and read back ---

struct SwitchValue {
    QString key;  // "HKCU\\…"
    QString name;
    PsJson off;  // what the switch turned off leaves
    PsJson on;
};

// One row feeds three suites: the main path, the refused steps and the refused reading back. The
// order of values counts, because the lists of names in a SettingWriteError are compared with it
// element by element and the reading-back test refuses the last one.
struct SwitchFamily {
    std::string name;
    std::function<QCoro::Task<>(bool)> set;
    std::function<QCoro::Task<bool>()> isOn;
    // The words between the guillemets of the error's sentence, as the user reads them;
    // SwitchRefused builds its expected text from them.
    QString subject;
    std::vector<SwitchValue> values;
    bool makesKeys = true;  // the write makes a missing key; otherwise the key must be there
};

// The switch table and the refused readings share most of these paths. A refusal is set by the
// key's text, so a path that differed from the one the application uses would refuse nothing and
// its case would fail.
const QString kGameBar = QStringLiteral("HKCU\\Software\\Microsoft\\GameBar");
const QString kGameDvr = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR");
const QString kGameConfigStore = QStringLiteral("HKCU\\System\\GameConfigStore");
const QString kContentDelivery =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager");
const QString kClipboard = QStringLiteral("HKCU\\Software\\Microsoft\\Clipboard");
const QString kVisualEffects =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects");

// The application's reading answers "disabled", so it is inverted to fit isOn, where true means
// the switch is on. A refused reading passes through co_await as an exception and is not turned
// into an answer.
QCoro::Task<bool> tipsOn() {
    co_return !co_await BS::areWindowsTipsDisabled();
}
// Not a coroutine itself: it picks one of two tasks and hands it to the caller to await. The two
// choices must leave the 3 and the 2 that the VisualEffects row expects for on and off.
QCoro::Task<> visualEffects(bool on) {
    // "On" is Windows' own choice (0 would let it choose; 3 is the user's custom set), "off" the
    // performance profile.
    return on ? BS::setVisualEffectsByValue(3) : BS::setVisualEffectsPerformance();
}
// Anything but the performance profile counts as on, including the 0 that the reading gives when
// the value is not there.
QCoro::Task<bool> visualEffectsOn() {
    co_return co_await BS::getVisualEffectsSetting() != 2;
}

const std::vector<SwitchFamily>& switchFamilies() {
    // Built at the first call and kept, so callers may hold references into it. GameMode has to
    // stay the first row: switchRefusals takes it by index for the case that fails through
    // Set-ItemProperty. Numbers and texts in the values are deliberate, as the registry's content
    // is compared with them as they are written here.
    static const std::vector<SwitchFamily> k = {
        {"GameMode",
         &BS::setGameMode,
         &BS::isGameModeEnabled,
         QStringLiteral("Game Mode"),
         {{kGameBar, QStringLiteral("AutoGameModeEnabled"), 0, 1},
          {kGameBar, QStringLiteral("AllowAutoGameMode"), 0, 1}}},
        {"GameDvr",
         &BS::setGameDvr,
         &BS::isGameDvrEnabled,
         QStringLiteral("Xbox Game DVR"),
         {{kGameDvr, QStringLiteral("AppCaptureEnabled"), 0, 1},
          {kGameConfigStore, QStringLiteral("GameDVR_Enabled"), 0, 1}}},
        {"WindowsTips",
         &BS::setWindowsTipsEnabled,
         &tipsOn,
         QStringLiteral("Suggestions Windows"),
         {{kContentDelivery, QStringLiteral("SubscribedContent-338389Enabled"), 0, 1},
          {kContentDelivery, QStringLiteral("SubscribedContent-310093Enabled"), 0, 1},
          {kContentDelivery, QStringLiteral("SoftLandingEnabled"), 0, 1}}},
        // Windows keeps "disabled": the value is the inverse of the switch.
        {"BackgroundApps",
         &BS::setBackgroundApps,
         &BS::areBackgroundAppsEnabled,
         QStringLiteral("Apps en arrière-plan"),
         {{QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications"),
           QStringLiteral("GlobalUserDisabled"), 1, 0}}},
        {"Transparency",
         &BS::setTransparency,
         &BS::isTransparencyEnabled,
         QStringLiteral("Transparence"),
         {{QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
           QStringLiteral("EnableTransparency"), 0, 1}}},
        // MinAnimate is a text value in Windows' own settings and stays one.
        {"Animation",
         &BS::setAnimation,
         &BS::isAnimationEnabled,
         QStringLiteral("Animations"),
         {{QStringLiteral("HKCU\\Control Panel\\Desktop\\WindowMetrics"), QStringLiteral("MinAnimate"), "0",
           "1"},
          {QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"),
           QStringLiteral("TaskbarAnimations"), 0, 1}}},
        {"CloudClipboard",
         &BS::setCloudClipboardEnabled,
         &BS::isCloudClipboardEnabled,
         QStringLiteral("Presse-papiers cloud"),
         {{kClipboard, QStringLiteral("EnableCloudClipboard"), 0, 1}},
         false},
        {"ClipboardHistory",
         &BS::setClipboardHistoryEnabled,
         &BS::isClipboardHistoryEnabled,
         QStringLiteral("Historique du presse-papiers"),
         {{kClipboard, QStringLiteral("EnableClipboardHistory"), 0, 1}},
         false},
        {"VisualEffects",
         &visualEffects,
         &visualEffectsOn,
         QStringLiteral("Effets visuels"),
         {{kVisualEffects, QStringLiteral("VisualFXSetting"), 2, 3}},
         false},
    };
    return k;
}

// GetParam() gives the family under test, and the EngineTest base gives each case its own fixture
// object.
class SwitchMainPath : public EngineTest, public ::testing::WithParamInterface<SwitchFamily> {};

// Off, then on: what the switch wrote is what Windows holds, and what the reading says.
TEST_P(SwitchMainPath, OffThenOnIsWhatTheRegistryHoldsAndTheReadingSays) {
    const SwitchFamily& f = GetParam();
    // Families that do not make their key would refuse the write if it were absent, as the cloud
    // clipboard's test below shows, so the key is put there first. The others start without it and
    // so exercise its creation too.
    if (!f.makesKeys)
        for (const SwitchValue& v : f.values) ps->addKey(v.key);
    // Off comes first because several families, such as GameMode, read as on when nothing is
    // written: starting with on could pass by the default alone. Families whose default is off are
    // still covered, as the registry's values are compared beside the reading. An absent value is
    // an empty optional and fails that comparison.
    await(f.set(false));
    for (const SwitchValue& v : f.values) EXPECT_EQ(ps->value(v.key, v.name), v.off) << v.name.toStdString();
    EXPECT_FALSE(await(f.isOn()));
    await(f.set(true));
    for (const SwitchValue& v : f.values) EXPECT_EQ(ps->value(v.key, v.name), v.on) << v.name.toStdString();
    EXPECT_TRUE(await(f.isOn()));
}

// The family's name ends the test's name, as in
// "Families/SwitchMainPath.OffThenOnIsWhatTheRegistryHoldsAndTheReadingSays/GameMode", so it must
// be unique among the rows and hold no space or dash.
INSTANTIATE_TEST_SUITE_P(Families, SwitchMainPath, ::testing::ValuesIn(switchFamilies()),
                         [](const auto& info) { return info.param.name; });

// One refused step of one switch.
struct SwitchRefusal {
    std::string name;
    SwitchFamily family;
    // Run by the test just before the write, on that test's own PowerShell, and not when the list
    // is built.
    std::function<void(RealPowerShell&)> refuse;
    // Kept in the family's order, since two QStringLists are equal only when their elements come
    // in the same order.
    QStringList refused;  // the values the refusal keeps from being written
};

// Derives the cases from the table, so a new family gets its refusals without more code. Each
// value gives one case and each distinct key one more where the family makes its keys, then one
// case is added by hand. With the present table that is 14 values, 8 keys and 1, so 23 cases.
std::vector<SwitchRefusal> switchRefusals() {
    std::vector<SwitchRefusal> out;
    for (const SwitchFamily& f : switchFamilies()) {
        QStringList keys;
        for (const SwitchValue& v : f.values) {
            // A case reads like "GameMode_AutoGameModeEnabledRefused". The lambda copies v,
            // because it runs when the test does, long after this loop's variable has gone.
            out.push_back({f.name + "_" + namePart(v.name) + "Refused",
                           f,
                           [v](RealPowerShell& ps) { ps.refuseRegistryWrite(v.key, v.name); },
                           {v.name}});
            // Two values often share a key, as GameMode's do under GameBar. Listing it twice would
            // make two cases with the same name, which GoogleTest does not accept.
            if (!keys.contains(v.key)) keys << v.key;
        }
        for (const QString& key : keys) {
            // A key that cannot be made takes with it every value of the family that lives under
            // it, and no other. For GameDvr, refusing the GameDVR key loses AppCaptureEnabled,
            // while GameDVR_Enabled, under GameConfigStore, is still expected to be written.
            QStringList inKey;
            for (const SwitchValue& v : f.values)
                if (v.key == key) inKey << v.name;
            // Skipped for families that need their key beforehand: the test adds it for them, so
            // no creation would take place to be refused.
            if (f.makesKeys) {
                // The key's last segment tells the cases of one family apart, as in
                // "GameDvr_KeyNotMade_GameConfigStore".
                out.push_back({f.name + "_KeyNotMade_" + namePart(key.section(QLatin1Char('\\'), -1)), f,
                               [key](RealPowerShell& ps) { ps.refuseKeyCreation(key); }, inKey});
            }
        }
    }
    // The cmdlet's own error, as the first injection that was silently ignored.
    SwitchRefusal byRule{"GameMode_SetItemPropertyFails",
                         switchFamilies()[0],
                         [](RealPowerShell& ps) {
                             // The text names both the end of the key and the value, so the write
                             // of AutoGameModeEnabled in the same key goes through and the outcome
                             // is a partial one.
                             ps.cmdletFails(QStringLiteral("Set-ItemProperty"),
                                            QStringLiteral("GameBar AllowAutoGameMode"),
                                            QStringLiteral("Accès refusé."));
                         },
                         {QStringLiteral("AllowAutoGameMode")}};
    out.push_back(byRule);
    return out;
}

// Each case carries its own copy of the family, so the test needs no look-up by name.
class SwitchRefused : public EngineTest, public ::testing::WithParamInterface<SwitchRefusal> {};

// The write raises naming what Windows refused; the rest is written, and nothing else is claimed.
TEST_P(SwitchRefused, SaysWhatFailedAndWritesOnlyTheRest) {
    const SwitchRefusal& c = GetParam();
    const SwitchFamily& f = c.family;
    if (!f.makesKeys)
        for (const SwitchValue& v : f.values) ps->addKey(v.key);
    // The refusal comes after the keys are in place and before the write. Set earlier, it could
    // hinder the preparation instead of the step under test.
    c.refuse(*ps);
    // What the error must list as confirmed. For GameMode with AutoGameModeEnabled refused it is
    // AllowAutoGameMode and the error is partial; for BackgroundApps, which has a single value, it
    // is empty and the sentence turns to "non appliqué".
    QStringList written;
    for (const SwitchValue& v : f.values)
        if (!c.refused.contains(v.name)) written << v.name;
    try {
        await(f.set(false));
        // Reached only when the write raised nothing. ADD_FAILURE records the failure and lets the
        // test go on to the registry checks; an exception of another type is not caught here and
        // fails the test through GoogleTest.
        ADD_FAILURE() << "a refused write returned as done";
    } catch (const BS::SettingWriteError& e) {
        EXPECT_EQ(e.failed(), c.refused);
        EXPECT_EQ(e.confirmed(), written);
        EXPECT_EQ(e.partial(), !written.isEmpty());
        // Only the start of the sentence is compared, as the rest depends on which step failed.
        // The spaces inside the guillemets are non-breaking, so an ordinary space would not match.
        EXPECT_THAT(
            e.text().toStdString(),
            HasSubstr(QString(QStringLiteral("Réglage «\u00A0") + f.subject + QStringLiteral("\u00A0» ") +
                              (written.isEmpty() ? QStringLiteral("non appliqué : ")
                                                 : QStringLiteral("partiellement appliqué : échec pour ")))
                          .toStdString()));
    }
    // Nothing wrote these values before the refusal, so a refused one must be absent, not merely
    // different from off. The others must hold off, which shows that one refusal did not stop the
    // remaining writes.
    for (const SwitchValue& v : f.values) {
        if (c.refused.contains(v.name))
            EXPECT_FALSE(ps->value(v.key, v.name).has_value()) << v.name.toStdString();
        else
            EXPECT_EQ(ps->value(v.key, v.name), v.off) << v.name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EachStep, SwitchRefused, ::testing::ValuesIn(switchRefusals()),
                         [](const auto& info) { return info.param.name; });

// The reading back that confirms a value refused: the value is in Windows, but nothing claims it done,
// and the part that could not be confirmed is named (the screen then reads the switch again).
class SwitchReadBackRefused : public EngineTest, public ::testing::WithParamInterface<SwitchFamily> {};

TEST_P(SwitchReadBackRefused, IsNotClaimedDone) {
    const SwitchFamily& f = GetParam();
    if (!f.makesKeys)
        for (const SwitchValue& v : f.values) ps->addKey(v.key);
    // The last value is chosen so that the ones before it have been confirmed by then. WindowsTips
    // therefore names SoftLandingEnabled alone and is partial, while Transparency, with its single
    // value, is not.
    const SwitchValue& last = f.values.back();
    // The space after the name closes it, so a longer name that begins the same way is not caught.
    // The rule touches the reading cmdlet and leaves the write free to succeed.
    ps->cmdletFails(QStringLiteral("Get-ItemProperty"),
                    QStringLiteral("-Name ") + last.name + QLatin1Char(' '), QStringLiteral("Accès refusé."));
    try {
        await(f.set(false));
        ADD_FAILURE() << "a value whose reading back was refused was taken for confirmed";
    } catch (const BS::SettingWriteError& e) {
        EXPECT_EQ(e.failed(), QStringList{last.name});
        EXPECT_EQ(e.partial(), f.values.size() > 1);
    }
    // The value did reach the registry although the call raised: the error means "not confirmed"
    // here, not "not written".
    EXPECT_EQ(ps->value(last.key, last.name), last.off);
}

INSTANTIATE_TEST_SUITE_P(Families, SwitchReadBackRefused, ::testing::ValuesIn(switchFamilies()),
                         [](const auto& info) { return info.param.name; });

// A key Windows did not make is not made for these switches: nothing was applied.
TEST_F(OptimiserEngine, ASwitchWhoseKeyIsNotThereIsNotApplied) {
    EXPECT_THROW(await(BS::setCloudClipboardEnabled(false)), BS::SettingWriteError);
    // The refused write must not leave an empty key behind either.
    EXPECT_FALSE(ps->keyExists(kClipboard));
}

// --- Readings: "none" is Windows' default, a refused reading is no reading ---

struct Reading {
    std::string name;
    // An int, so that yes-or-no readings and the visual effects' number fit in the same table.
    std::function<QCoro::Task<int>()> read;
    int whenMissing;                              // Windows' default, when nothing is there
    std::function<void(RealPowerShell&)> world;   // what the reading needs besides the value
    std::function<void(RealPowerShell&)> refuse;  // the reading refused
};

// Wraps a reading that answers bool so that it answers 0 or 1. An exception from the reading goes
// through unchanged, which the refusal half of ReadingOf relies on.
template <typename F>
std::function<QCoro::Task<int>()> asInt(F read) {
    // The inner lambda is a coroutine and finds read in its closure, not in a copy of its own. The
    // std::function that holds the closure must therefore outlive the task; here it sits in the
    // test's parameter, which does.
    return [read]() -> QCoro::Task<int> { co_return int(co_await read()); };
}

// For readings that need no preparation. An empty std::function would not do, since the test calls
// world without checking it and that call would throw.
void nothing(RealPowerShell&) {}

// Used both in powercfg's answer and in the registry path that the CoreParking row denies. The two
// must agree, or the denied key would not be the one the reading opens.
const QString kActiveScheme = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");

// The answer has a French label and name around the identifier, as powercfg words it on a French
// Windows, so the identifier cannot be found by an English label.
void activeScheme(RealPowerShell& ps) {
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme"),
              {QStringLiteral("GUID du mode de gestion de l'alimentation : ") + kActiveScheme +
               QStringLiteral("  (Utilisation normale)")});
}

// In this raw string the doubled backslashes are JSON escapes, each read as one backslash. In the
// ordinary literal of the key below they are C++ escapes with the same result, which is why the
// identifier matches the key's path.
const QString kAdapter = QStringLiteral(
    R"({"Name":"NVIDIA GeForce RTX 4070","PNPDeviceID":"PCI\\VEN_10DE&DEV_2786\\4&1A2B3C4D&0&0008"})");
// The adapter's PNPDeviceID set between the Enum branch and the interrupt settings' subkey. It has
// to follow kAdapter: change the identifier in one and the other no longer points to the same
// device.
const QString kAdapterMsiKey = QStringLiteral(
    "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_10DE&DEV_2786\\4&1A2B3C4D&0&0008\\Device "
    "Parameters\\Interrupt Management\\MessageSignaledInterruptProperties");

// Answers the query for video controllers with json, which may be a single object, as in the
// readings, or an array, as in the test with several adapters.
void adapters(RealPowerShell& ps, const QString& json) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-WmiObject");
    rule.match = QStringLiteral("Win32_VideoController");
    rule.json = json;
    ps.on(rule);
}

// Takes the key by value and keeps a copy in the lambda, because the refusal is applied later,
// when the test runs. A denied key differs from a missing one: the first must raise, the second
// gives the default.
std::function<void(RealPowerShell&)> denied(QString key) {
    return [key](RealPowerShell& ps) { ps.denyKey(key); };
}

// Each row pairs the default for an empty system with one way to refuse the reading. GameDvr and
// Animation are written under two keys, yet their rows deny just one: a single unreadable source
// is enough to make the state unknown.
const std::vector<Reading>& readings() {
    static const std::vector<Reading> k = {
        {"CloudClipboard", asInt(&BS::isCloudClipboardEnabled), 0, nothing, denied(kClipboard)},
        {"ClipboardHistory", asInt(&BS::isClipboardHistoryEnabled), 0, nothing, denied(kClipboard)},
        {"TipsDisabled", asInt(&BS::areWindowsTipsDisabled), 0, nothing, denied(kContentDelivery)},
        {"GameMode", asInt(&BS::isGameModeEnabled), 1, nothing, denied(kGameBar)},
        {"BackgroundApps", asInt(&BS::areBackgroundAppsEnabled), 1, nothing,
         denied(QStringLiteral(
             "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications"))},
        {"Transparency", asInt(&BS::isTransparencyEnabled), 1, nothing,
         denied(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"))},
        {"DarkMode", asInt(&BS::isDarkModeEnabled), 0, nothing,
         denied(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"))},
        {"Animation", asInt(&BS::isAnimationEnabled), 1, nothing,
         denied(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"))},
        {"GameDvr", asInt(&BS::isGameDvrEnabled), 1, nothing, denied(kGameDvr)},
        {"VisualEffects", &BS::getVisualEffectsSetting, 0, nothing, denied(kVisualEffects)},
        {"NetworkThrottlingDisabled", asInt(&BS::isNetworkThrottlingDisabled), 0, nothing,
         denied(QStringLiteral(
             "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile"))},
        {"CoreParking", asInt(&BS::isCoreParkingEnabled), 1, activeScheme,
         denied(
             QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes\\") +
             kActiveScheme +
             QStringLiteral("\\54533251-82be-4824-96c1-47b60b740d00\\0cc5b647-c1df-4637-891a-dec35c318583"))},
        // powercfg's own failure is no reading of the scheme either.
        {"CoreParkingWithoutScheme", asInt(&BS::isCoreParkingEnabled), 1, activeScheme,
         [](RealPowerShell& ps) {
             // Replaces the good answer that activeScheme gave for the same command. Without the
             // scheme's identifier there is no path to read, and the result must be an error, not
             // the default 1.
             ps.toolFails(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme"), 1,
                          {QStringLiteral("Accès refusé.")});
         }},
        {"MsiMode", asInt(&BS::isMsiModeEnabled), 0, [](RealPowerShell& ps) { adapters(ps, kAdapter); },
         denied(kAdapterMsiKey)},
        {"MsiModeAdapters", asInt(&BS::isMsiModeEnabled), 0,
         [](RealPowerShell& ps) { adapters(ps, kAdapter); },
         [](RealPowerShell& ps) {
             // The row above denies the adapter's own key; here the list of adapters itself is
             // refused. Taken for an empty list, the refusal would read as "off".
             ps.cmdletFails(QStringLiteral("Get-WmiObject"), QStringLiteral("Win32_VideoController"),
                            QStringLiteral("Accès refusé."));
         }},
        // A service Windows does not have is the answer "on" (Windows' default); a refused lookup is none.
        {"DiagTrack", asInt(&BS::isDiagTrackEnabled), 1, nothing,
         [](RealPowerShell& ps) {
             ps.cmdletFails(QStringLiteral("Get-Service"), QStringLiteral("DiagTrack"),
                            QStringLiteral("Accès refusé."));
         }},
    };
    return k;
}

class ReadingOf : public EngineTest, public ::testing::WithParamInterface<Reading> {};

// The same reading is made twice in one world, first with nothing written, then with the refusal
// added. The order matters, since the first half needs the access that the second takes away.
// GameMode, for example, answers 1 and then raises, so a caller can tell "default" from "unknown".
TEST_P(ReadingOf, NothingThereIsTheDefaultARefusalIsUnknown) {
    const Reading& c = GetParam();
    c.world(*ps);
    EXPECT_EQ(await(c.read()), c.whenMissing);
    c.refuse(*ps);
    EXPECT_THROW(await(c.read()), BS::PsRunError);
}

INSTANTIATE_TEST_SUITE_P(Families, ReadingOf, ::testing::ValuesIn(readings()),
                         [](const auto& info) { return info.param.name; });

// --- The elevated switches: MSI mode, network throttling, telemetry ---

TEST_F(OptimiserEngine, MsiModeIsWrittenOnEveryPciAdapterAndSaysWhichOneRefused) {
    const QString second = QStringLiteral(
        R"({"Name":"AMD Radeon RX 7600","PNPDeviceID":"PCI\\VEN_1002&DEV_7480\\6&2B3C4D5E&0&0010"})");
    // The list holds two PCI adapters and a third under ROOT. The switch must still return true,
    // so the third may not count as an adapter that failed.
    adapters(*ps, QStringLiteral("[") + kAdapter + QStringLiteral(",") + second +
                      QStringLiteral(
                          R"(,{"Name":"Affichage de base","PNPDeviceID":"ROOT\\BasicDisplay\\0000"}])"));
    EXPECT_TRUE(await(BS::setMsiMode(true)));
    EXPECT_EQ(ps->value(kAdapterMsiKey, QStringLiteral("MSISupported")), PsJson(1));
    EXPECT_TRUE(await(BS::isMsiModeEnabled()));

    const QString secondKey = QStringLiteral(
        "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_1002&DEV_7480\\6&2B3C4D5E&0&0010\\Device "
        "Parameters\\Interrupt Management\\MessageSignaledInterruptProperties");
    EXPECT_EQ(ps->value(secondKey, QStringLiteral("MSISupported")), PsJson(1));
    // Refused only after the first switch has gone through, so this adapter has something to keep:
    // it holds 1 when the second switch asks for 0.
    ps->refuseRegistryWrite(secondKey, QStringLiteral("MSISupported"));
    try {
        await(BS::setMsiMode(false));
        ADD_FAILURE() << "an adapter that kept its mode was taken for switched";
    } catch (const BS::SettingWriteError& e) {
        // The failure is named by the adapter's name and not by MSISupported, which is the same
        // for each adapter and would not tell the user which one kept its mode.
        EXPECT_EQ(e.failed(), QStringList{QStringLiteral("AMD Radeon RX 7600")});
        EXPECT_EQ(
            e.text(),
            QStringLiteral(
                "Réglage «\u00A0MSI Mode\u00A0» partiellement appliqué : échec pour AMD Radeon RX 7600"));
    }
    // The adapter that accepted is left switched: a failure on one does not undo the other.
    EXPECT_EQ(ps->value(kAdapterMsiKey, QStringLiteral("MSISupported")), PsJson(0));
}

TEST_F(OptimiserEngine, MsiModeWithoutItsAdapterListIsNotApplied) {
    ps->cmdletFails(QStringLiteral("Get-WmiObject"), QStringLiteral("Win32_VideoController"),
                    QStringLiteral("Accès refusé."));
    // With no list there is no adapter to name, so the switch returns false instead of raising the
    // SettingWriteError used for a part that failed.
    EXPECT_FALSE(await(BS::setMsiMode(true)));
}

const QString kSystemProfile =
    QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile");

TEST_F(OptimiserEngine, NetworkThrottlingIsConfirmedByItsReadBack) {
    ps->setValue(kSystemProfile, QStringLiteral("NetworkThrottlingIndex"), 10);
    EXPECT_TRUE(await(BS::setNetworkThrottling(true)));
    // The DWORD 0xFFFFFFFF, which PowerShell reads as -1.
    const std::optional<PsJson> written = ps->value(kSystemProfile, QStringLiteral("NetworkThrottlingIndex"));
    ASSERT_TRUE(written.has_value());
    // Both forms stand for the same 32 bits: read as unsigned they are 4294967295, as signed -1.
    // Either is accepted, since the form depends on how the value was read back.
    EXPECT_TRUE(*written == PsJson(-1) || *written == PsJson(4294967295LL)) << written->dump();
    EXPECT_TRUE(await(BS::isNetworkThrottlingDisabled()));

    ps->refuseRegistryWrite(kSystemProfile, QStringLiteral("NetworkThrottlingIndex"));
    // The old value survives the refusal, so the call returns false and the next reading still
    // says that throttling is disabled.
    EXPECT_FALSE(await(BS::setNetworkThrottling(false)));
    EXPECT_TRUE(await(BS::isNetworkThrottlingDisabled()));
}

class Telemetry : public EngineTest {
protected:
    // The rule has no match text, so it answers Get-Service whichever service is asked for. The
    // start type is fixed and does not follow what the switch does, which is how a test makes the
    // services look disabled or unchanged.
    void services(const QString& startType) {
        ToolRule rule;
        rule.command = QStringLiteral("Get-Service");
        rule.json = QStringLiteral(R"({"Name":"DiagTrack","StartType":"%1"})").arg(startType);
        ps->on(rule);
    }
};

TEST_F(Telemetry, OffIsConfirmedOnlyWhenTheServicesAreDisabledAndThePolicyHolds) {
    services(QStringLiteral("Disabled"));
    // True needs both halves: the start type read back as Disabled, and the policy's value,
    // checked next in the registry.
    EXPECT_TRUE(await(BS::setDiagTrack(false)));
    EXPECT_EQ(ps->value(QStringLiteral("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection"),
                        QStringLiteral("AllowTelemetry")),
              PsJson(0));
    EXPECT_FALSE(await(BS::isDiagTrackEnabled()));
}

// Services that kept their start type: the policy alone was applied, and that is said.
TEST_F(Telemetry, ServicesThatKeptTheirStartTypeAreNamed) {
    services(QStringLiteral("Automatic"));
    try {
        await(BS::setDiagTrack(false));
        ADD_FAILURE() << "services still starting were taken for disabled";
    } catch (const BS::SettingWriteError& e) {
        // Services come before the policy in these lists, in the order the switch reports them.
        // The outer parentheses keep the comma of the braced list from splitting the macro's
        // arguments.
        EXPECT_EQ(e.failed(), (QStringList{QStringLiteral("DiagTrack"), QStringLiteral("dmwappushservice")}));
        EXPECT_EQ(e.confirmed(), QStringList{QStringLiteral("AllowTelemetry")});
    }
}

TEST_F(Telemetry, ARefusedServiceStepIsNamed) {
    services(QStringLiteral("Disabled"));
    // Get-Service still answers Disabled for this service, so the refused stop alone must be
    // enough to name it as failed.
    ps->cmdletFails(QStringLiteral("Stop-Service"), QStringLiteral("dmwappushservice"),
                    QStringLiteral("Impossible d'arrêter le service."));
    // No value name is given, so the refusal covers the whole policy key. Together with the
    // refused stop, it leaves DiagTrack as the one confirmed part.
    ps->refuseRegistryWrite(QStringLiteral("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection"));
    try {
        await(BS::setDiagTrack(false));
        ADD_FAILURE() << "a refused step was taken for done";
    } catch (const BS::SettingWriteError& e) {
        EXPECT_EQ(e.failed(),
                  (QStringList{QStringLiteral("dmwappushservice"), QStringLiteral("AllowTelemetry")}));
        EXPECT_EQ(e.confirmed(), QStringList{QStringLiteral("DiagTrack")});
    }
}

// Turning telemetry back on: the start types were set, but Windows would not start the services.
TEST_F(Telemetry, ServicesThatCouldNotStartAreNotTurnedOn) {
    // The start type reads back as wanted, so the refused start is the one thing that can make the
    // call return false.
    services(QStringLiteral("Automatic"));
    ps->cmdletFails(QStringLiteral("Start-Service"), {},
                    QStringLiteral("Impossible de démarrer le service."));
    EXPECT_FALSE(await(BS::setDiagTrack(true)));
    // One attempt for each of the two services: the first refusal does not stop the second from
    // being tried.
    EXPECT_EQ(ps->callsOf(QStringLiteral("Start-Service")).size(), 2);
}

// --- Power plans ---

class ProductPlan : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skip in the base's SetUp ends that function only, so this one must leave by itself
        // before it uses ps.
        if (IsSkipped()) return;
        // The ledger is reached through static calls and so outlives a fixture. Marks left by an
        // earlier test would be counted by the checks on appliedIds().
        VantrelOptimizationLedger::reset();
        BoxStore::setHome(ps->home().documents() + QStringLiteral("/Vantrel"));
        // By default the plan is already in the list, so a run finds it and goes straight to its
        // values. Tests that need it missing give a later answer to the same command, which takes
        // the place of this one.
        ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/list$"),
                   {QStringLiteral("GUID du mode de gestion de l'alimentation : ") + kPlan +
                    QStringLiteral("  (Vantrel Performance)")});
    }
    void TearDown() override {
        VantrelOptimizationLedger::reset();
        EngineTest::TearDown();
    }
    const QString kPlan = QStringLiteral("5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d");
};

TEST_F(ProductPlan, EveryValueAcceptedIsAppliedAndMarksTheLedger) {
    const BS::VantrelPlanResult r = await(BS::setVantrelPerformancePlan());
    EXPECT_EQ(r.outcome, BS::VantrelPlanResult::Outcome::Applied) << r.message().toStdString();
    EXPECT_EQ(r.planId, kPlan);
    EXPECT_EQ(r.confirmed, BS::_vantrelPlanValueLabels());
    // One call for /list, 46 for the values and one for /setactive. The 46 are 23 settings written
    // twice, for mains and for battery. A plan found in the list is neither duplicated nor
    // renamed, so no other call is expected.
    EXPECT_EQ(ps->callsOf(QStringLiteral("powercfg")).size(), 1 + 46 + 1);
    for (const QString& id : VantrelOptimizationLedger::markedIds())
        EXPECT_TRUE(VantrelOptimizationLedger::isApplied(id)) << id.toStdString();
    EXPECT_TRUE(VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_plan:SUB_SLEEP/HYBRIDSLEEP")));
}

// The fault this mends: all 46 value writes refused while the activation succeeded was "applied", with
// every value in the ledger.
TEST_F(ProductPlan, EveryValueRefusedIsPartialAndMarksNothing) {
    // The bracket matches both /setacvalueindex and /setdcvalueindex, but not /setactive, so the
    // activation still succeeds. That makes the outcome Partial and not Failed.
    ps->toolFails(QStringLiteral("powercfg"), QStringLiteral("^/set[ad]cvalueindex "), 1,
                  {QStringLiteral("Accès refusé.")});
    const BS::VantrelPlanResult r = await(BS::setVantrelPerformancePlan());
    EXPECT_EQ(r.outcome, BS::VantrelPlanResult::Outcome::Partial);
    EXPECT_THAT(r.confirmed, IsEmpty());
    EXPECT_EQ(r.failed, BS::_vantrelPlanValueLabels());
    // The 46 refused writes are told as 23 settings, because the mains and battery sides of one
    // setting count together for the reader.
    EXPECT_EQ(r.message(),
              QStringLiteral("Plan Vantrel Performance partiellement appliqué : plan activé, mais "
                             "Windows n'a accepté aucun de ses 23 réglages"));
    EXPECT_THAT(VantrelOptimizationLedger::appliedIds(), IsEmpty());
}

TEST_F(ProductPlan, OneRefusedValueIsNamedAndLeftOutOfTheLedger) {
    // The \S+ passes over the plan's identifier, and the rule takes the battery side alone. The
    // label then says "(sur batterie)", and the setting stays out of the ledger although its mains
    // side was accepted: a mark needs both sides.
    ps->toolFails(QStringLiteral("powercfg"), QStringLiteral("^/setdcvalueindex \\S+ SUB_SLEEP HYBRIDSLEEP "),
                  1, {QStringLiteral("Paramètres non valides.")});
    const BS::VantrelPlanResult r = await(BS::setVantrelPerformancePlan());
    EXPECT_EQ(r.outcome, BS::VantrelPlanResult::Outcome::Partial);
    EXPECT_EQ(r.failed, QStringList{QStringLiteral("veille hybride (sur batterie)")});
    // The mark for the plan as a whole needs every value, while the other settings, such as
    // STANDBYIDLE, keep their own marks.
    EXPECT_FALSE(VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_power_plan")));
    EXPECT_FALSE(VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_plan:SUB_SLEEP/HYBRIDSLEEP")));
    EXPECT_TRUE(VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_plan:SUB_SLEEP/STANDBYIDLE")));
}

TEST_F(ProductPlan, ARefusedActivationIsNotApplied) {
    ps->toolFails(QStringLiteral("powercfg"), QStringLiteral("^/setactive"), 5,
                  {QStringLiteral("Accès refusé.")});
    const BS::VantrelPlanResult r = await(BS::setVantrelPerformancePlan());
    // The values were accepted, but in a plan that is not in force, so nothing may be marked. The
    // exit code 5 is carried into the message.
    EXPECT_EQ(r.outcome, BS::VantrelPlanResult::Outcome::Failed);
    EXPECT_EQ(
        r.message(),
        QStringLiteral(
            "Plan Vantrel Performance non appliqué : activation refusée (powercfg /setactive : code 5)"));
    EXPECT_THAT(VantrelOptimizationLedger::appliedIds(), IsEmpty());
}

// A list that could not be read is no sign that the plan is missing: no second plan is made.
TEST_F(ProductPlan, AListThatCannotBeReadMakesNoPlan) {
    ps->toolFails(QStringLiteral("powercfg"), QStringLiteral("^/list$"), 1,
                  {QStringLiteral("Accès refusé.")});
    const BS::VantrelPlanResult r = await(BS::setVantrelPerformancePlan());
    EXPECT_EQ(r.outcome, BS::VantrelPlanResult::Outcome::Failed);
    EXPECT_EQ(r.message(), QStringLiteral("Plan Vantrel Performance non appliqué : powercfg /list : code 1"));
    // Comparing the whole list of calls shows that the run stopped at the reading: no duplicate,
    // no value and no activation followed.
    EXPECT_EQ(ps->callsOf(QStringLiteral("powercfg")), QStringList{QStringLiteral("powercfg /list")});
}

TEST_F(ProductPlan, AMissingPlanIsMadeNamedAndApplied) {
    // Takes the place of the fixture's answer, so the run has to make the plan. The identifier in
    // the reply to /duplicatescheme is the one expected later in planId.
    ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/list$"), {});
    ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/duplicatescheme"),
               {QStringLiteral("GUID du mode de gestion de l'alimentation : ") + kPlan +
                QStringLiteral("  (Performances élevées)")});
    // The name alone is refused; the values and the activation go through, which is why the
    // outcome is Partial with a single failed part.
    ps->toolFails(QStringLiteral("powercfg"), QStringLiteral("^/changename"), 1,
                  {QStringLiteral("Accès refusé.")});
    const BS::VantrelPlanResult r = await(BS::setVantrelPerformancePlan());
    // Unnamed, it would not be found again: made a second time at the next run.
    EXPECT_EQ(r.outcome, BS::VantrelPlanResult::Outcome::Partial);
    EXPECT_EQ(r.failed, QStringList{QStringLiteral("nom du plan")});
    EXPECT_EQ(r.planId, kPlan);
}

// One or more of the plan's steps refused: what the user reads, and what the ledger records.
struct PlanRefusal {
    std::string name;
    std::function<void(RealPowerShell&)> refuse;
    BS::VantrelPlanResult::Outcome outcome;
    QString message;
    // Compared with the number of marks in the ledger. A setting counts once, and only with both
    // its sides accepted in a plan that was activated.
    int confirmedValues;  // the values the ledger records
};

// GoogleTest finds this by the parameter's namespace and prints the case's name. Without it, a
// failure would show the struct's raw bytes.
void PrintTo(const PlanRefusal& c, std::ostream* os) {
    *os << c.name;
}

// The same identifier as the fixture's kPlan, repeated here because planMade is a free function
// and cannot read a member of the fixture.
const QString kMadePlan = QStringLiteral("5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d");

// powercfg /list names no product plan, so one is made.
void planMissing(RealPowerShell& ps) {
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/list$"), {});
}

// Makes the run go through the plan's creation, the one path on which /changename is called. A
// case that refuses the name has to start from here.
void planMade(RealPowerShell& ps) {
    planMissing(ps);
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/duplicatescheme"),
              {QStringLiteral("GUID du mode de gestion de l'alimentation : ") + kMadePlan +
               QStringLiteral("  (Performances élevées)")});
}

// Derives from ProductPlan for its SetUp: a clean ledger and a plan already in powercfg's list,
// which a case may then take away.
class ProductPlanRefused : public ProductPlan, public ::testing::WithParamInterface<PlanRefusal> {};

TEST_P(ProductPlanRefused, SaysWhatFailedAndRecordsOnlyWhatWasAccepted) {
    const PlanRefusal& c = GetParam();
    c.refuse(*ps);
    const BS::VantrelPlanResult r = await(BS::setVantrelPerformancePlan());
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.message(), c.message);
    EXPECT_EQ(VantrelOptimizationLedger::appliedIds().size(), c.confirmedValues);
    // Whatever was refused, the plan as a whole is not recorded as applied, even in the case where
    // 22 settings are.
    EXPECT_FALSE(VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_power_plan")));
}

const auto kPartial = BS::VantrelPlanResult::Outcome::Partial;
const auto kFailed = BS::VantrelPlanResult::Outcome::Failed;

// The cases refuse the mains values, the values with the name, the creation in two ways, the
// activation, and a single battery value. The message is compared in full, so a change of wording
// in the application has to be made here too.
INSTANTIATE_TEST_SUITE_P(
    Steps, ProductPlanRefused,
    ::testing::Values(
        // Every value accepted on battery: the plan is not without its values, they are wrong on mains.
        PlanRefusal{
            "EveryMainsValue",
            [](RealPowerShell& ps) {
                // All 23 settings fail on mains. The message names the first three and counts the
                // rest, 3 + 20 = 23, and the ledger stays empty because no setting has both sides.
                ps.toolFails(QStringLiteral("powercfg"), QStringLiteral("^/setacvalueindex "), 1,
                             {QStringLiteral("Accès refusé.")});
            },
            kPartial,
            QStringLiteral("Plan Vantrel Performance partiellement appliqué : échec pour état minimal "
                           "du processeur (sur secteur), état maximal du processeur (sur secteur), "
                           "mode turbo du processeur (sur secteur) et 20 autre(s)"),
            0},
        PlanRefusal{"EveryValueAndTheName",
                    [](RealPowerShell& ps) {
                        // The plan must be made in this run for its name to be refused; with the
                        // plan in the list there would be no naming step and the message would
                        // lack "ni son nom".
                        planMade(ps);
                        ps.toolFails(QStringLiteral("powercfg"), QStringLiteral("^/changename"), 1, {});
                        ps.toolFails(QStringLiteral("powercfg"), QStringLiteral("^/set[ad]cvalueindex "), 1,
                                     {});
                    },
                    kPartial,
                    QStringLiteral("Plan Vantrel Performance partiellement appliqué : plan activé, mais "
                                   "Windows n'a accepté aucun de ses 23 réglages ni son nom"),
                    0},
        PlanRefusal{
            "Duplicate",
            [](RealPowerShell& ps) {
                planMissing(ps);
                ps.toolFails(QStringLiteral("powercfg"), QStringLiteral("^/duplicatescheme"), 1,
                             {QStringLiteral("Accès refusé.")});
            },
            kFailed,
            QStringLiteral("Plan Vantrel Performance non appliqué : powercfg /duplicatescheme : code 1"), 0},
        // Read as "code 0", which says nothing of what went wrong.
        PlanRefusal{
            "DuplicateWithoutIdentifier",
            [](RealPowerShell& ps) {
                planMissing(ps);
                ToolRule noPlan;
                noPlan.command = QStringLiteral("powercfg");
                noPlan.match = QStringLiteral("^/duplicatescheme");
                // The command gives text without an identifier, and no failing exit code is set,
                // so the missing identifier is the only sign that no plan was made.
                noPlan.out = {QStringLiteral("Paramètre non valide.")};
                ps.on(noPlan);
            },
            kFailed,
            QStringLiteral("Plan Vantrel Performance non appliqué : powercfg /duplicatescheme n'a donné "
                           "aucun identifiant de plan"),
            0},
        // Values accepted in a plan that is not active are no optimisation in force.
        PlanRefusal{"ActivationAfterAValue",
                    [](RealPowerShell& ps) {
                        // Two refusals at once: the activation's decides the outcome and the
                        // message, and the refused disk value is not mentioned.
                        ps.toolFails(QStringLiteral("powercfg"),
                                     QStringLiteral("^/setdcvalueindex \\S+ SUB_DISK "), 1, {});
                        ps.toolFails(QStringLiteral("powercfg"), QStringLiteral("^/setactive"), 1, {});
                    },
                    kFailed,
                    QStringLiteral("Plan Vantrel Performance non appliqué : activation refusée (powercfg "
                                   "/setactive : code 1)"),
                    0},
        PlanRefusal{
            "OneBatteryValue",
            [](RealPowerShell& ps) {
                // One battery write out of 46 fails. Its setting loses its mark and the others
                // keep theirs, so 23 - 1 = 22.
                ps.toolFails(QStringLiteral("powercfg"),
                             QStringLiteral("^/setdcvalueindex \\S+ SUB_VIDEO VIDEOIDLE "), 1,
                             {QStringLiteral("Paramètres non valides.")});
            },
            kPartial,
            QStringLiteral("Plan Vantrel Performance partiellement appliqué : échec pour extinction de "
                           "l'écran (sur batterie)"),
            22}),
    [](const auto& info) { return info.param.name; });

TEST_F(OptimiserEngine, APlanActivatedByItsIdentifierIsTheOnePowercfgAccepted) {
    EXPECT_TRUE(await(BS::setPowerPlanByGuid(kActiveScheme)));
    // The identifier is the one accepted just before, so the false comes from powercfg's exit code
    // and not from the identifier's form.
    ps->toolFails(QStringLiteral("powercfg"), QStringLiteral("^/setactive"), 1,
                  {QStringLiteral("Le mode de gestion de l'alimentation n'existe pas.")});
    EXPECT_FALSE(await(BS::setPowerPlanByGuid(kActiveScheme)));
}

// --- The timer's requests: ntdll's answer, through the prelude's stand-in (the reading is native) ---

TEST_F(OptimiserEngine, ATimerRequestIsConfirmedOnlyByNtdllsStatus) {
    // The query's answer is a status followed by three periods in units of 100 ns: 156250 is
    // 15.625 ms and 5000 is 0.5 ms. The set request's answer is a status and the period, and the
    // match text requires the arguments 5000 and True.
    ps->answer(QStringLiteral("NtQueryTimerResolution"), {}, {QStringLiteral("0 156250 5000 5000")});
    ps->answer(QStringLiteral("NtSetTimerResolution"), QStringLiteral("^5000 True$"),
               {QStringLiteral("0 5000")});
    EXPECT_EQ(await(BS::setTimerResolutionRaw(5000)),
              std::make_optional(TimerResolutionInfo{156250, 5000, 5000, std::nullopt}));
    // Refused (STATUS_ACCESS_DENIED): the reading that follows says the period is in force, but the
    // request was not made.
    ps->answer(QStringLiteral("NtSetTimerResolution"), QStringLiteral("^5000 True$"),
               {QStringLiteral("-1073741790 0")});
    // -1073741790 is 0xC0000022 read as a signed 32-bit number. The query still answers 5000, so a
    // check of the period alone would take the request for granted; the empty result shows that
    // the status decides.
    EXPECT_EQ(await(BS::setTimerResolutionRaw(5000)), std::nullopt);
}

}  // namespace optimiser_families
}  // namespace vantrel::testing
