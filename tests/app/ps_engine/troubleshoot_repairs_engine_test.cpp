// The troubleshooter's fixed repairs under a real PowerShell 7, each run as it would on Windows (elevated
// steps in place), on its main path and with Windows refusing one of its steps: the user reads the
// repair's message only when every step ran, otherwise a "not applied" message naming what failed.
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace vantrel::testing {
namespace troubleshoot_repairs {

using TS = TroubleshootService;
using ::testing::HasSubstr;

const QString kDefenderKey = QStringLiteral("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows Defender");
// Holds the consent that the microphone repair changes from Deny to Allow.
const QString kMicKey = QStringLiteral(
    "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone");

// A service as a diagnosis would report it when healthy. The key is used for the first two fields
// alike, as these tests need no separate display name.
ServiceCheckResult running(const char* key) {
    return {QString::fromLatin1(key), QString::fromLatin1(key), QStringLiteral("Running"),
            QStringLiteral("Automatic")};
}

// Builds by hand the diagnosis that a repair starts from, so no diagnose run is needed. The data
// map is what makes a repair choose its steps, for example fwStatus or policyDisabled.
DiagnoseResult withData(QVariantMap data, QList<ServiceCheckResult> services = {}) {
    DiagnoseResult d;
    // Set for every case, since a repair is asked for only after a problem was found.
    d.hasProblem = true;
    d.data = std::move(data);
    d.services = std::move(services);
    return d;
}

// One repair with its starting diagnosis, the state or refusal to set up, and what must be true
// afterwards. arrange and check may both be empty functions and are tested before use.
struct RepairCase {
    const char* name;
    const char* problem;
    DiagnoseResult diagnosis;
    std::function<void(EngineTest&, RealPowerShell&)> arrange;
    bool applied;
    const char* text;  // in the message: the repair's own when applied, else what failed
    std::function<void(RealPowerShell&)> check;  // what the repair left (may be empty)
};

// The using declarations republish the fixture's helpers as public, so that the table's lambdas,
// which are not members, can create files through it.
class Repair : public EngineTest, public ::testing::WithParamInterface<RepairCase> {
public:
    using EngineTest::file;
    using EngineTest::folder;
};

// Runs one repair and checks three things: whether the message counts as a failure, what it says,
// and what the repair left behind.
TEST_P(Repair, SaysDoneOnlyWhenEveryStepRan) {
    const RepairCase& c = GetParam();
    // The fixed waits return at once.
    ps->answer(QStringLiteral("Start-Sleep"), {}, {});
    // Passes the fixture as EngineTest&, because RepairCase is declared before Repair. Cases that
    // need its files cast it back.
    if (c.arrange) c.arrange(*this, *ps);
    const QString message = await(TS::fix(QString::fromLatin1(c.problem), c.diagnosis));
    // The two flags are opposites: a case with applied false must give a message that isFixFailure
    // recognises.
    EXPECT_EQ(TS::isFixFailure(message), !c.applied) << message.toStdString();
    EXPECT_THAT(message.toStdString(), HasSubstr(c.text));
    if (c.check) c.check(*ps);
}

// An empty function, for repairs that need no setup. The test skips it; calling it would throw
// std::bad_function_call.
const auto kNothing = std::function<void(EngineTest&, RealPowerShell&)>();

// Most repairs come as a pair, one where every step runs and one where a step is refused. The
// refused cases also check, where it matters, which later steps ran and which did not.
INSTANTIATE_TEST_SUITE_P(
    FixedSteps, Repair,
    ::
        testing::Values(RepairCase{"Search", "search", withData({}), kNothing, true,
                                   "Service Windows Search réactivé.",
                                   [](RealPowerShell& ps) {
                                       // The message alone could be printed without doing
                                       // anything, so the command is counted too.
                                       EXPECT_EQ(ps.callsOf(QStringLiteral("Start-Service")).size(), 1);
                                   }},
                        RepairCase{"SearchRefused",
                                   "search",
                                   withData({}),
                                   [](EngineTest&, RealPowerShell& ps) {
                                       // Only starting WSearch fails. The expected text is taken
                                       // from the end of Windows' message, which shows that the
                                       // reason reaches the user. SearchPromptDeclined below has
                                       // no such message and expects the application's own words.
                                       ps.cmdletFails(
                                           QStringLiteral("Start-Service"), QStringLiteral("WSearch"),
                                           QStringLiteral(
                                               "Service 'Windows Search (WSearch)' cannot be started due "
                                               "to the following error: Access is denied"));
                                   },
                                   false,
                                   "Access is denied",
                                   {}},
                        RepairCase{"SearchPromptDeclined",
                                   "search",
                                   withData({}),
                                   [](EngineTest&, RealPowerShell& ps) { ps.declineElevation(); },
                                   false,
                                   "l'autorisation administrateur a été refusée",
                                   {}},
                        RepairCase{"WindowsUpdate", "windows_update", withData({}), kNothing, true,
                                   "Services Windows Update réactivés.",
                                   [](RealPowerShell& ps) {
                                       // The repair covers three services, so a success with fewer
                                       // starts would be a false one.
                                       EXPECT_EQ(ps.callsOf(QStringLiteral("Start-Service")).size(), 3);
                                   }},
                        RepairCase{"WindowsUpdateRefused", "windows_update", withData({}),
                                   [](EngineTest&, RealPowerShell& ps) {
                                       // The refusal comes at the stop, before anything has been
                                       // changed by a start.
                                       ps.cmdletFails(
                                           QStringLiteral("Stop-Service"), QStringLiteral("wuauserv"),
                                           QStringLiteral(
                                               "Service 'Windows Update (wuauserv)' cannot be stopped."));
                                   },
                                   false, "cannot be stopped",
                                   [](RealPowerShell& ps) {
                                       // A service that could not be stopped ends the repair
                                       // there: no start may follow. Compare
                                       // WindowsUpdateBitsRefused, where the failure comes later
                                       // and a service has to be brought back.
                                       EXPECT_TRUE(ps.callsOf(QStringLiteral("Start-Service")).isEmpty());
                                   }},
                        RepairCase{"Printer", "printer", withData({}),
                                   [](EngineTest& t, RealPowerShell&) {
                                       // The cast is valid because the test passes its own
                                       // fixture, which derives from Repair. Used with another
                                       // fixture it would be undefined behaviour. The path is
                                       // relative to the harness's folder.
                                       static_cast<Repair&>(t).file(
                                           QStringLiteral("Windows/System32/spool/PRINTERS/FP00001.SPL"),
                                           "job");
                                   },
                                   true, "Spooler redémarré et file d'impression vidée.",
                                   [](RealPowerShell& ps) {
                                       // The same job file seen through systemRoot(). It must be
                                       // gone, as the message claims that the queue was emptied.
                                       EXPECT_FALSE(QFileInfo::exists(
                                           ps.systemRoot() +
                                           QStringLiteral("/System32/spool/PRINTERS/FP00001.SPL")));
                                   }},
                        RepairCase{"PrinterQueueRefused", "printer", withData({}),
                                   [](EngineTest& t, RealPowerShell& ps) {
                                       static_cast<Repair&>(t).file(
                                           QStringLiteral("Windows/System32/spool/PRINTERS/FP00001.SPL"),
                                           "job");
                                       // Blocks changes under the queue folder, so clearing it
                                       // fails while the spooler itself can still be started
                                       // again.
                                       ps.refusePathChange(QStringLiteral("spool/PRINTERS"));
                                   },
                                   false, "is denied. Le service «\u00A0Spooler\u00A0» a été redémarré.",
                                   [](RealPowerShell& ps) {
                                       // Printing works again, the queue still holds its jobs.
                                       EXPECT_EQ(ps.callsOf(QStringLiteral("Start-Service")),
                                                 QStringList{QStringLiteral("Start-Service -Name Spooler "
                                                                            "-ErrorAction Stop")});
                                   }},
                        RepairCase{
                            "PrinterQueueRefusedAndSpoolerLeftStopped",
                            "printer",
                            withData({}),
                            [](EngineTest& t, RealPowerShell& ps) {
                                // The job gives the repair something to delete. Without it, the
                                // refusal below might never be met.
                                static_cast<Repair&>(t).file(
                                    QStringLiteral("Windows/System32/spool/PRINTERS/FP00001.SPL"), "job");
                                // The first of two failures: the queue can't be cleared, which is
                                // where the repair proper stops.
                                ps.refusePathChange(QStringLiteral("spool/PRINTERS"));
                                // The second failure hits the restart that should put things back.
                                // The message must then say "est resté arrêté" with Windows'
                                // reason, and not "a été redémarré" as in the case before.
                                ps.cmdletFails(QStringLiteral("Start-Service"), QStringLiteral("Spooler"),
                                               QStringLiteral("Service 'Print Spooler (Spooler)' cannot be "
                                                              "started due to the following error: Access is "
                                                              "denied"));
                            },
                            false,
                            "Le service «\u00A0Spooler\u00A0» est resté arrêté : Service 'Print Spooler "
                            "(Spooler)' cannot be started",
                            {}},
                        RepairCase{
                            "WindowsUpdateBitsRefused", "windows_update", withData({}),
                            [](EngineTest&, RealPowerShell& ps) {
                                // BITS alone refuses to start. The repair fails, yet the message
                                // must add that wuauserv was restarted, so the user knows what
                                // state was left.
                                ps.cmdletFails(QStringLiteral("Start-Service"), QStringLiteral("BITS"),
                                               QStringLiteral("Service 'Background Intelligent Transfer "
                                                              "Service (BITS)' cannot be started."));
                            },
                            false, "cannot be started. Le service «\u00A0wuauserv\u00A0» a été redémarré.",
                            [](RealPowerShell& ps) {
                                // Checks the last call only: whatever was tried before, the repair
                                // must end by starting wuauserv again.
                                EXPECT_EQ(ps.callsOf(QStringLiteral("Start-Service")).last(),
                                          QStringLiteral("Start-Service -Name wuauserv "
                                                         "-ErrorAction Stop"));
                            }},
                        RepairCase{"ClipboardLeftStopped",
                                   "clipboard",
                                   withData({}, {running("cbdhsvc_5e2c1")}),
                                   [](EngineTest&, RealPowerShell& ps) {
                                       // The name with its suffix comes from the diagnosis passed
                                       // in, not from a fixed constant. The rule fails that same
                                       // name, and the message must repeat it in full.
                                       ps.cmdletFails(QStringLiteral("Start-Service"),
                                                      QStringLiteral("cbdhsvc_5e2c1"),
                                                      QStringLiteral("Service 'Clipboard User Service' "
                                                                     "cannot be started."));
                                   },
                                   false,
                                   "Le service «\u00A0cbdhsvc_5e2c1\u00A0» est resté arrêté",
                                   {}},
                        RepairCase{"NetworkReset", "network",
                                   withData({{QStringLiteral("connectivity"), QStringLiteral("fail")}}),
                                   kNothing, true, "DNS vidé + Winsock réinitialisé",
                                   [](RealPowerShell& ps) {
                                       // Two netsh commands make up a full reset. The case below
                                       // shows the count when the first one fails.
                                       EXPECT_EQ(ps.callsOf(QStringLiteral("netsh")).size(), 2);
                                   }},
                        RepairCase{"NetworkResetRefused", "network",
                                   withData({{QStringLiteral("connectivity"), QStringLiteral("fail")}}),
                                   [](EngineTest&, RealPowerShell& ps) {
                                       // Fails only the netsh call that mentions winsock. The
                                       // diagnosis is the same as in NetworkReset, so the refusal
                                       // is the one difference.
                                       ps.toolFails(QStringLiteral("netsh"), QStringLiteral("winsock"), 1,
                                                    {QStringLiteral(
                                                        "The requested operation requires elevation (Run as "
                                                        "administrator).")});
                                   },
                                   false, "la commande a échoué",
                                   [](RealPowerShell& ps) {
                                       // One call instead of two: the winsock reset comes first,
                                       // and its failure keeps the second netsh command from
                                       // running.
                                       EXPECT_EQ(ps.callsOf(QStringLiteral("netsh")).size(), 1);
                                   }},
                        RepairCase{"FirewallProfiles", "launcher",
                                   withData(
                                       {{QStringLiteral("fwStatus"), QStringLiteral("DISABLED:Public")}}),
                                   kNothing, true, "Service pare-feu réactivé + profils restaurés.",
                                   [](RealPowerShell& ps) {
                                       // One command is enough for the profiles. They are touched
                                       // because fwStatus in the diagnosis reports Public as
                                       // disabled.
                                       EXPECT_EQ(ps.callsOf(QStringLiteral("Set-NetFirewallProfile")).size(),
                                                 1);
                                   }},
                        RepairCase{
                            "FirewallProfilesRefused",
                            "launcher",
                            withData({{QStringLiteral("fwStatus"), QStringLiteral("DISABLED:Public")}}),
                            [](EngineTest&, RealPowerShell& ps) {
                                // The first step, on the service, succeeds. The expected "étape 2
                                // sur 2" shows that the message numbers the step that failed and
                                // names it, so the user can tell how far the repair went.
                                ps.cmdletFails(QStringLiteral("Set-NetFirewallProfile"), {},
                                               QStringLiteral("Access is denied."));
                            },
                            false,
                            "l'étape 2 sur 2 (réactivation des profils du pare-feu) a échoué",
                            {}},
                        RepairCase{"DefenderPolicy",
                                   "defender", withData({{QStringLiteral("policyDisabled"), true}}, {running("WinDefend")}),
                                   [](EngineTest&, RealPowerShell& ps) {
                                       // Puts in place the policy that the diagnosis reports
                                       // through policyDisabled, so there is a real value to
                                       // delete.
                                       ps.setValue(kDefenderKey, QStringLiteral("DisableAntiSpyware"), 1);
                                   },
                                   true,
                                   "Clé de registre supprimée.",
                                   [](RealPowerShell& ps) {
                                       // The value itself must be absent. Setting it to 0 would
                                       // not satisfy this check.
                                       EXPECT_FALSE(
                                           ps.value(kDefenderKey, QStringLiteral("DisableAntiSpyware"))
                                               .has_value());
                                   }},
                        RepairCase{"DefenderPolicyRefused",
                                   "defender", withData({{QStringLiteral("policyDisabled"), true}}, {running("WinDefend")}),
                                   [](EngineTest&, RealPowerShell& ps) {
                                       ps.setValue(kDefenderKey, QStringLiteral("DisableAntiSpyware"), 1);
                                       // Refuses changes to this one value. It is set just above,
                                       // before the refusal applies, so that the repair finds
                                       // something it cannot remove.
                                       ps.refuseRegistryWrite(kDefenderKey,
                                                              QStringLiteral("DisableAntiSpyware"));
                                   },
                                   false, "Requested registry access is not allowed",
                                   [](RealPowerShell& ps) {
                                       // Confirms that the refusal really held: the policy is
                                       // still there, so a message saying it was deleted would be
                                       // untrue.
                                       EXPECT_TRUE(
                                           ps.value(kDefenderKey, QStringLiteral("DisableAntiSpyware"))
                                               .has_value());
                                   }},
                        RepairCase{
                            "TimeResync", "time", withData({}), kNothing, true, "Horloge resynchronisée",
                            [](RealPowerShell& ps) {
                                // One w32tm call is the whole use of the tool here; a hidden
                                // second try would be counted.
                                EXPECT_EQ(ps.callsOf(QStringLiteral("w32tm")).size(), 1);
                            }},
                        RepairCase{"TimeResyncRefused",
                                   "time",
                                   withData({}),
                                   [](EngineTest&, RealPowerShell& ps) {
                                       // The tool ends with code 1 after printing a plain
                                       // sentence. The repair must go by that code and report that
                                       // the command failed, not that the clock was
                                       // resynchronised.
                                       ps.toolFails(
                                           QStringLiteral("w32tm"), QStringLiteral("/resync"), 1,
                                           {QStringLiteral(
                                               "The computer did not resync because no time data was "
                                               "available.")});
                                   },
                                   false,
                                   "la commande a échoué",
                                   {}},
                        RepairCase{
                            "Audio", "audio", withData({}), kNothing, true, "Services audio redémarrés.",
                            [](RealPowerShell& ps) {
                                // Two audio services are started again, which is why the success
                                // message is in the plural.
                                EXPECT_EQ(ps.callsOf(QStringLiteral("Start-Service")).size(), 2);
                            }},
                        RepairCase{"AudioRefused",
                                   "audio",
                                   withData({}),
                                   [](EngineTest&, RealPowerShell& ps) {
                                       // Only AudioSrv refuses to start. One of the two services
                                       // failing is enough for the repair to count as not applied.
                                       ps.cmdletFails(
                                           QStringLiteral("Start-Service"), QStringLiteral("AudioSrv"),
                                           QStringLiteral(
                                               "Service 'Windows Audio (AudioSrv)' cannot be started."));
                                   },
                                   false,
                                   "cannot be started",
                                   {}},
                        RepairCase{"MicrophoneAccess", "microphone",
                                   withData({{QStringLiteral("micBlocked"), true}}, {running("AudioSrv")}),
                                   [](EngineTest&, RealPowerShell& ps) {
                                       // Starts from Deny, matching micBlocked in the diagnosis,
                                       // so that the Allow checked afterwards can only come from
                                       // the repair.
                                       ps.setValue(kMicKey, QStringLiteral("Value"), "Deny");
                                   },
                                   true, "Accès au microphone réautorisé.",
                                   [](RealPowerShell& ps) {
                                       // Compares optionals, so a missing value fails as well as a
                                       // wrong one: the repair must write Allow, not just delete
                                       // Deny.
                                       EXPECT_EQ(ps.value(kMicKey, QStringLiteral("Value")),
                                                 std::make_optional(PsJson("Allow")));
                                   }},
                        RepairCase{"MicrophoneAccessRefused", "microphone",
                                   withData({{QStringLiteral("micBlocked"), true}}, {running("AudioSrv")}),
                                   [](EngineTest&, RealPowerShell& ps) {
                                       ps.setValue(kMicKey, QStringLiteral("Value"), "Deny");
                                       // Added after Deny has been stored. The repair can then see
                                       // the value but not change it.
                                       ps.refuseRegistryWrite(kMicKey, QStringLiteral("Value"));
                                   },
                                   false, "la commande a échoué",
                                   [](RealPowerShell& ps) {
                                       // The old value must be intact. A failed write that left it
                                       // empty or removed would be a change the user was not told
                                       // about.
                                       EXPECT_EQ(ps.value(kMicKey, QStringLiteral("Value")),
                                                 std::make_optional(PsJson("Deny")));
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace troubleshoot_repairs
}  // namespace vantrel::testing
