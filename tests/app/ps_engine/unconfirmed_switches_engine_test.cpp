// Elevated switches that Windows did not confirm, under a real PowerShell 7: the write answers "not
// confirmed", yet some of its steps may have landed (the core parking values written but the plan not
// activated, a value written whose reading back was refused). What the caller gives the screen must
// then make it read the setting again, so that the switch shows what Windows holds, never the state from
// before the write.
#include "app/screens/boost/tweak_writes.h"
#include "app/services/boost/tweaks.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <functional>
#include <ostream>
#include <string>

namespace vantrel::testing {
namespace unconfirmed_switches {

namespace BS = BoostService;

const QString kScheme = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");
const QString kParkingDefaults = QStringLiteral(
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerSettings\\54533251-82be-4824-96c1-47b60b740d00\\"
    "0cc5b647-c1df-4637-891a-dec35c318583\\DefaultPowerSchemeValues\\381b4222-f694-41f0-9685-ff5bb260df2e");
const QString kSystemProfile =
    QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile");
const QString kMsiKey = QStringLiteral(
    "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_10DE&DEV_2786\\4&1A2B3C4D&0&0008\\Device "
    "Parameters\\Interrupt Management\\MessageSignaledInterruptProperties");

void activeScheme(RealPowerShell& ps) {
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme"),
              {QStringLiteral("GUID du mode de gestion de l'alimentation : ") + kScheme +
               QStringLiteral("  (Utilisation normale)")});
}

void oneAdapter(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-WmiObject");
    rule.match = QStringLiteral("Win32_VideoController");
    rule.json = QStringLiteral(
        R"({"Name":"NVIDIA GeForce RTX 4070","PNPDeviceID":"PCI\\VEN_10DE&DEV_2786\\4&1A2B3C4D&0&0008"})");
    ps.on(rule);
}

struct UnconfirmedSwitch {
    std::string name;
    std::function<void(RealPowerShell&)> world;  // the state before the write, and the refusal
    std::function<QCoro::Task<bool>()> write;
    std::function<QCoro::Task<bool>()> read;
    bool before;  // what the reading says before the write
    bool after;   // and what Windows holds afterwards
};

void PrintTo(const UnconfirmedSwitch& c, std::ostream* os) {
    *os << c.name;
}

class UnconfirmedSwitchWrite : public EngineTest, public ::testing::WithParamInterface<UnconfirmedSwitch> {};

// The screen keeps the state it showed unless the outcome says it may have changed; that state must be
// what Windows holds.
TEST_P(UnconfirmedSwitchWrite, LeavesTheScreenShowingWhatWindowsHolds) {
    const UnconfirmedSwitch& c = GetParam();
    c.world(*ps);
    ASSERT_EQ(await(c.read()), c.before);
    const boosttabs::WriteOutcome outcome = await(boosttabs::applied(c.write()));
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.failure, boosttabs::kActionNotApplied);
    const bool held = await(c.read());
    EXPECT_EQ(held, c.after);
    const bool shown = outcome.mayHaveChanged ? held : c.before;
    EXPECT_EQ(shown, held) << "the switch shows a state Windows no longer holds";
}

INSTANTIATE_TEST_SUITE_P(
    Families, UnconfirmedSwitchWrite,
    ::testing::Values(
        // Every value written, the activation refused: parking reads off.
        UnconfirmedSwitch{"CoreParkingActivationRefused",
                          [](RealPowerShell& ps) {
                              activeScheme(ps);
                              ps.toolFails(QStringLiteral("powercfg"), QStringLiteral("^/setactive"), 1,
                                           {QStringLiteral("Accès refusé.")});
                          },
                          [] { return BS::setCoreParking(false); }, &BS::isCoreParkingEnabled, true, false},
        UnconfirmedSwitch{"CoreParkingMainsValueRefused",
                          [](RealPowerShell& ps) {
                              activeScheme(ps);
                              ps.toolFails(QStringLiteral("powercfg"), QStringLiteral("^/setacvalueindex"), 1,
                                           {QStringLiteral("Accès refusé.")});
                          },
                          [] { return BS::setCoreParking(false); }, &BS::isCoreParkingEnabled, true, false},
        UnconfirmedSwitch{"CoreParkingDefaultsRefused",
                          [](RealPowerShell& ps) {
                              activeScheme(ps);
                              ps.addKey(kParkingDefaults);
                              ps.refuseRegistryWrite(kParkingDefaults, QStringLiteral("DCSettingIndex"));
                          },
                          [] { return BS::setCoreParking(false); }, &BS::isCoreParkingEnabled, true, false},
        // Written, but the reading back that confirms it was refused.
        UnconfirmedSwitch{"NetworkThrottlingReadBackRefused",
                          [](RealPowerShell& ps) {
                              ps.setValue(kSystemProfile, QStringLiteral("NetworkThrottlingIndex"), 10);
                              ps.cmdletFails(QStringLiteral("Get-ItemProperty"),
                                             QStringLiteral("-Name NetworkThrottlingIndex"),
                                             QStringLiteral("Accès refusé."));
                          },
                          [] { return BS::setNetworkThrottling(true); }, &BS::isNetworkThrottlingDisabled,
                          false, true},
        UnconfirmedSwitch{"MsiModeReadBackRefused",
                          [](RealPowerShell& ps) {
                              oneAdapter(ps);
                              ps.cmdletFails(QStringLiteral("Get-ItemProperty"),
                                             QStringLiteral("-Name MSISupported"),
                                             QStringLiteral("Accès refusé."));
                          },
                          [] { return BS::setMsiMode(true); }, &BS::isMsiModeEnabled, false, true},
        // Nothing ran: the reading again shows the same state.
        UnconfirmedSwitch{"MsiModePromptDeclined",
                          [](RealPowerShell& ps) {
                              oneAdapter(ps);
                              ps.declineElevation();
                          },
                          [] { return BS::setMsiMode(true); }, &BS::isMsiModeEnabled, false, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace unconfirmed_switches
}  // namespace vantrel::testing
