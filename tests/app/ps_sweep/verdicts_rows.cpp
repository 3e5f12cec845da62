// The troubleshooter's diagnoses, one row per problem (the audio and microphone ones, which need the
// audio endpoints, are with the troubleshooter's other rows): a healthy verdict must come from every
// reading it rests on.
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_sweep/sweep.h"

#include <QDir>

namespace vantrel::testing::sweep {
namespace verdicts_rows {

// Runs the troubleshooter's diagnose() for one problem per row, in worlds where Windows' tools
// give healthy answers. Most setups start from servicesRunning() and add the readings that their
// problem needs, and diagnosis() sorts the result into failed, unread or done. servicesRunning()
// sets no match on its rule, so the same running, automatic answer serves whichever service is
// asked for.
void servicesRunning(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-Service");
    rule.json = QStringLiteral(R"({"Status":"Running","StartType":"Automatic"})");
    ps.on(rule);
}

// The per-user services (clipboard, notifications) are found by their prefix in Windows' whole list.
void perUserServicesRunning(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-Service");
    // Unlike the answer in servicesRunning(), this one carries names, because the caller has to
    // pick its service out of a list. Windows adds a suffix that changes from one session to the
    // next, here _5e2c1, so no exact name can be asked for.
    rule.json =
        QStringLiteral(R"([{"Name":"cbdhsvc_5e2c1","Status":"Running","StartType":"Automatic"},)"
                       R"({"Name":"WpnUserService_5e2c1","Status":"Running","StartType":"Automatic"}])");
    ps.on(rule);
}

void internetReachable(RealPowerShell& ps) {
    servicesRunning(ps);
    // The answer is the text of a boolean, as Test-Connection prints it in its quiet form.
    ps.answer(QStringLiteral("Test-Connection"), {}, {QStringLiteral("True")});
}

// The spooler running, its queue folder there and empty.
void printerIdle(RealPowerShell& ps) {
    servicesRunning(ps);
    // mkpath() makes the missing parents too and leaves the last folder empty, so the queue can be
    // listed and holds no job.
    QDir().mkpath(ps.systemRoot() + QStringLiteral("/System32/spool/PRINTERS"));
}

void firewallOn(RealPowerShell& ps) {
    servicesRunning(ps);
    // Each of the three profiles gets its own entry, all of them on, so no profile is left without
    // a reading.
    cmdletAnswers(ps, QStringLiteral("Get-NetFirewallProfile"), {},
                  QStringLiteral(R"([{"Name":"Domain","Enabled":true},{"Name":"Private","Enabled":true},)"
                                 R"({"Name":"Public","Enabled":true}])"));
}

// powercfg as an English Windows answers: standby available, after 30 minutes on mains, nothing in
// the way.
void sleepWorks(RealPowerShell& ps) {
    // Three rules answer the same tool and are told apart by their patterns: ^/a$ and ^/requests$
    // accept the bare switch only, while "^/query " leaves room for the arguments that follow.
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/a$"),
              {QStringLiteral("The following sleep states are available on this system:"),
               QStringLiteral("    Standby (S3)"), QStringLiteral("    Hibernate")});
    // The AC index 0x00000708 is 1800 seconds, the 30 minutes on mains; the DC index 0x00000384 is
    // 900 seconds, or 15 minutes. The minimum, maximum and increment lines hold hexadecimal
    // numbers too, so the right line has to be chosen, not the first number met.
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/query "),
              {QStringLiteral("    Power Setting GUID: 29f6c1db-86da-48c5-9fdb-f2b67b1f44da  (Sleep after)"),
               QStringLiteral("      Minimum Possible Setting: 0x00000000"),
               QStringLiteral("      Maximum Possible Setting: 0xffffffff"),
               QStringLiteral("      Possible Settings increment: 0x00000001"),
               QStringLiteral("      Possible Settings units: Seconds"),
               QStringLiteral("    Current AC Power Setting Index: 0x00000708"),
               QStringLiteral("    Current DC Power Setting Index: 0x00000384")});
    // Each heading is followed by "None."; an entry in its place would be a request that keeps the
    // machine awake.
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/requests$"),
              {QStringLiteral("DISPLAY:"), QStringLiteral("None."), QString(), QStringLiteral("SYSTEM:"),
               QStringLiteral("None."), QString(), QStringLiteral("AWAYMODE:"), QStringLiteral("None.")});
}

// Defender's services running, its policy value there and not set to switch it off.
void defenderOn(RealPowerShell& ps) {
    servicesRunning(ps);
    // A 0 that is present makes the reading succeed with a value; a 1 here would be the policy
    // that turns the antivirus off.
    ps.setValue(QStringLiteral("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows Defender"),
                QStringLiteral("DisableAntiSpyware"), 0);
}

void clockSynchronised(RealPowerShell& ps) {
    servicesRunning(ps);
    // The source is a time server, as after a successful synchronisation; a clock left to itself
    // would name the local clock there.
    ps.answer(QStringLiteral("w32tm"), QStringLiteral("/query /status"),
              {QStringLiteral("Leap Indicator: 0(no warning)"),
               QStringLiteral("Stratum: 4 (secondary reference - syncd by (S)NTP)"),
               QStringLiteral("Source: time.windows.com,0x9")});
}

// The problem's name is captured by value because the returned function runs after this one has
// ended.
std::function<Outcome(RealPowerShell&)> diagnosis(QString problem) {
    return [problem](RealPowerShell&) {
        try {
            const DiagnoseResult r = await(TroubleshootService::diagnose(problem));
            // Tested before completeness, so a problem that was found fails the row even when
            // other readings are missing.
            if (r.hasProblem) return Outcome::failed("problem found: " + text(r.summary));
            // A result without a problem is not yet a healthy one: if it is incomplete or stands
            // for a failed diagnosis, the row is unread and its summary says why.
            if (r.incomplete || TroubleshootService::isDiagnoseFailure(r))
                return Outcome::unread(text(r.summary));
            return Outcome::done(text(r.summary));
        } catch (const std::exception& e) {
            return Outcome::unread(e.what());
        }
    };
}

// The rows all carry the label "diagnose" and differ by their first string. Those that share a
// setup still give diagnose() a different problem.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, Sweep,
    ::testing::Values(
        Row{"DiagnoseXbox", "diagnose", servicesRunning, diagnosis(QStringLiteral("xbox_games"))},
        Row{"DiagnoseSearch", "diagnose", servicesRunning, diagnosis(QStringLiteral("search"))},
        Row{"DiagnoseNetwork", "diagnose", internetReachable, diagnosis(QStringLiteral("network"))},
        Row{"DiagnoseWindowsUpdate", "diagnose", servicesRunning,
            diagnosis(QStringLiteral("windows_update"))},
        Row{"DiagnosePrinter", "diagnose", printerIdle, diagnosis(QStringLiteral("printer"))},
        Row{"DiagnoseController", "diagnose", servicesRunning, diagnosis(QStringLiteral("controller"))},
        Row{"DiagnoseBluetooth", "diagnose", servicesRunning, diagnosis(QStringLiteral("bluetooth"))},
        Row{"DiagnoseClipboard", "diagnose", perUserServicesRunning, diagnosis(QStringLiteral("clipboard"))},
        Row{"DiagnoseNotifications", "diagnose", perUserServicesRunning,
            diagnosis(QStringLiteral("notifications"))},
        Row{"DiagnoseLauncher", "diagnose", firewallOn, diagnosis(QStringLiteral("launcher"))},
        Row{"DiagnoseSleep", "diagnose", sleepWorks, diagnosis(QStringLiteral("sleep"))},
        Row{"DiagnoseDefender", "diagnose", defenderOn, diagnosis(QStringLiteral("defender"))},
        Row{"DiagnoseTime", "diagnose", clockSynchronised, diagnosis(QStringLiteral("time"))}),
    rowName);

}  // namespace verdicts_rows
}  // namespace vantrel::testing::sweep
