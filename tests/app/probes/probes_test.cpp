/*
 * Runs the probes against a fake process launcher and checks the scripts they send, the readings
 * they build and what they do when PowerShell cannot start or ends with an error code. A test
 * first registers the output for a script, then awaits the probe, then looks at the result and at
 * the calls the launcher recorded. A start failure and a failed run reach the caller of a single
 * probe as two different exceptions. The PC configuration turns them into texts instead, and the
 * uptime answers a failed boot reading with a second script.
 */
#include "app/services/boost/probes.h"
#include "app/platform/process_launcher.h"
#include "app/services/boost/runner.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QDateTime>

#include <functional>

namespace vantrel::BoostService {
namespace {

using ::testing::HasSubstr;
using vantrel::testing::await;
using vantrel::testing::FakeProcessLauncher;

class ProbeTest : public ::testing::Test {
protected:
    // The probes take no launcher as an argument, yet their runs are recorded here, so this member
    // must exist before a probe is called. gtest builds a new fixture for each test, so answers
    // and recorded calls do not carry over.
    FakeProcessLauncher launcher;

    // The scripts PowerShell received, in order.
    QStringList scripts() const { return launcher.scripts(); }
};

// Each single probe runs one direct PowerShell process with its own script and reads its output.
TEST_F(ProbeTest, SingleProbesRunTheirScriptDirectly) {
    // Total and free memory in kibibytes, hence the factor 1024 in the expected value.
    launcher.onScript(kRamUsageScript, "16384,8192\r\n");
    const RamUsageInfo ram = await(getRamUsage());
    EXPECT_EQ(ram, (RamUsageInfo{16384LL * 1024, 8192LL * 1024}));
    ASSERT_EQ(launcher.calls().size(), 1u);
    const auto& call = launcher.calls().front();
    EXPECT_EQ(call.program, QStringLiteral("powershell"));
    // PowerShell takes the script as Base64 through this argument, which spares it from
    // command-line quoting. The checks below therefore search the text from call.script() and not
    // the raw arguments.
    EXPECT_TRUE(call.arguments.contains(QStringLiteral("-EncodedCommand")));
    EXPECT_THAT(call.script().toStdString(), HasSubstr("Win32_OperatingSystem"));
    EXPECT_THAT(call.script().toStdString(), HasSubstr("TotalVisibleMemorySize"));
}

TEST_F(ProbeTest, EachProbeParsesItsOwnOutput) {
    // The answers are registered together before the first probe runs, each under its own script,
    // so a probe that sent another one's script would get text in the wrong format.
    launcher.onScript(kRamModulesScript, "G.Skill|||3600|||8589934592|||26|||8|||BANK 1|||F4-3600\r\n");
    launcher.onScript(kCpuUsageScript, "41,5");
    launcher.onScript(kDiskUsageScript, "C:,100,40\r\n");
    launcher.onScript(kNetworkInfoScript, "ip=10.1.1.2\r\nadapter=Ethernet");
    launcher.onScript(kTopMemoryProcessesScript, "explorer|||2048|||77");
    launcher.onScript(kProcessCountScript, "311");

    const auto modules = await(getRamModules());
    ASSERT_EQ(modules.size(), 1);
    EXPECT_EQ(modules[0].manufacturer, QStringLiteral("G.Skill"));
    EXPECT_DOUBLE_EQ(await(getCpuUsage()), 41.5);
    // The fourth member is left to its default here, which must equal the flag the parser sets for
    // a drive whose sizes were read.
    EXPECT_EQ(await(getDiskUsage()), (QList<DiskUsageInfo>{{QStringLiteral("C:"), 100, 40}}));
    const auto net = await(getNetworkInfo());
    EXPECT_EQ(net.value(QStringLiteral("ip")), QStringLiteral("10.1.1.2"));
    EXPECT_FALSE(net.contains(QStringLiteral("gateway")));
    EXPECT_EQ(await(getTopMemoryProcesses()).size(), 1);
    EXPECT_EQ(await(getProcessCount()), 311);
    // Six probes, one process each: none of them starts a helper run or asks twice.
    EXPECT_EQ(launcher.calls().size(), 6u);
}

TEST_F(ProbeTest, ScriptsReadTheDocumentedWindowsSources) {
    // The fake runs no script, so a lost filter or sort would not show in any reading; the script
    // texts are checked directly instead.
    EXPECT_THAT(kRamModulesScript.toStdString(), HasSubstr("Win32_PhysicalMemory"));
    EXPECT_THAT(kRamModulesScript.toStdString(), HasSubstr("ConfiguredClockSpeed -gt 0"));
    // 3 is the Win32_LogicalDisk code for a local fixed disk, which keeps network, removable and
    // optical drives out.
    EXPECT_THAT(kDiskUsageScript.toStdString(), HasSubstr("DriveType=3"));
    // The sort has to come before the cut to 8: taken from an unsorted list, the first eight would
    // not be the largest.
    EXPECT_THAT(kTopMemoryProcessesScript.toStdString(), HasSubstr("Sort-Object WorkingSet64 -Descending"));
    EXPECT_THAT(kTopMemoryProcessesScript.toStdString(), HasSubstr("-First 8"));
    // Numbers PowerShell formats itself must not take the user's decimal comma.
    EXPECT_THAT(kCpuUsageScript.toStdString(), HasSubstr("InvariantCulture"));
}

// The boot time is sent as UTC Unix seconds, so uptime = now(UTC) - boot has no zone offset in it.
TEST_F(ProbeTest, BootTimeIsSentInTheClocksTimeBase) {
    // A bare [datetime]'1970-01-01' has no zone. Subtracted from a local boot time at UTC+2, it
    // would give a figure 7200 seconds too high and an uptime two hours too short.
    EXPECT_THAT(kBootSecondsScript.toStdString(), HasSubstr("[DateTimeOffset]"));
    EXPECT_THAT(kBootSecondsScript.toStdString(), HasSubstr("ToUnixTimeSeconds()"));
    EXPECT_THAT(kBootSecondsScript.toStdString(), ::testing::Not(HasSubstr("[datetime]'1970-01-01'")));
}

TEST_F(ProbeTest, PcConfigRunsThreeScriptsInOrder) {
    launcher.onScript(kBoardScript, "ROG STRIX B550-F");
    launcher.onScript(kCpuNameScript, "AMD Ryzen 7 5800X 8-Core Processor");
    launcher.onScript(kGpuScript, "  NVIDIA GeForce RTX 3070  ");
    EXPECT_EQ(await(getPcConfig()), (PcConfigInfo{QStringLiteral("ROG STRIX B550-F"),
                                                  QStringLiteral("AMD Ryzen 7 5800X 8-Core Processor"),
                                                  QStringLiteral("NVIDIA GeForce RTX 3070")}));
    ASSERT_EQ(scripts().size(), 3);
    // Compared by ending and not as a whole, so the text sent may have something in front of the
    // probe's own script.
    EXPECT_TRUE(scripts()[0].endsWith(kBoardScript));
    EXPECT_TRUE(scripts()[1].endsWith(kCpuNameScript));
    EXPECT_TRUE(scripts()[2].endsWith(kGpuScript));
}

TEST_F(ProbeTest, PcConfigEmptyValuesGetTheirUnknownTexts) {
    // Only the processor has an answer registered; the board and graphics runs come back with
    // nothing and get the unknown text.
    launcher.onScript(kCpuNameScript, "Intel(R) Core(TM) i5-12400F");
    EXPECT_EQ(await(getPcConfig()),
              (PcConfigInfo{QStringLiteral("Inconnue"), QStringLiteral("Intel(R) Core(TM) i5-12400F"),
                            QStringLiteral("Inconnue")}));
    launcher.onScript(kCpuNameScript, "");
    // The processor's text is the masculine "Inconnu", while the board and the graphics card get
    // the feminine "Inconnue". Both spellings must be kept.
    EXPECT_EQ(await(getPcConfig()).cpu, QStringLiteral("Inconnu"));
}

// A bare "Erreur" said neither what was not read nor why; then the start's cause was left out.
TEST_F(ProbeTest, PcConfigThatCannotRunSaysWhyInEveryPart) {
    launcher.failToStart(QStringLiteral("powershell"));
    const QString error = QStringLiteral(
        "Lecture impossible : PowerShell n'a pas pu être lancé (le programme est introuvable)");
    EXPECT_EQ(await(getPcConfig()), (PcConfigInfo{error, error, error}));
}

// Only a name Windows gave is a reading of the configuration; the texts in the place of one are not.
TEST(PcConfigReading, OnlyANameWindowsGaveIsAReading) {
    EXPECT_EQ(_configReading(QStringLiteral(" AMD Ryzen 5 5600X ")), QStringLiteral("AMD Ryzen 5 5600X"));
    for (const QString& standIn :
         {QStringLiteral("Lecture impossible : PowerShell n'a pas pu être lancé"), QStringLiteral("Inconnue"),
          QStringLiteral("Inconnu"), QStringLiteral("Erreur"), QStringLiteral("  ")})
        EXPECT_EQ(_configReading(standIn), std::nullopt) << standIn.toStdString();
}

TEST_F(ProbeTest, GpuScriptRanksDiscreteCardsFirst) {
    const std::string script = kGpuScript.toStdString();
    // The number in braces is the card's rank, the lowest being preferred. The generic
    // 'radeon|amd' also matches every name with "radeon pro" in it, so the narrower Radeon pattern
    // has to be tried before it. "AMD Radeon Graphics" fits only the generic one and gets 4,
    // behind a name no pattern knows, which gets 3.
    EXPECT_THAT(script, HasSubstr("'nvidia|geforce|rtx|gtx|quadro') { 0 }"));
    EXPECT_THAT(script, HasSubstr("'rx\\s*\\d{3,4}|radeon\\s+r[579x]\\s|radeon pro') { 1 }"));
    EXPECT_THAT(script, HasSubstr("'arc\\s+[a-z]\\d{3}') { 2 }"));
    EXPECT_THAT(script, HasSubstr("'radeon|amd') { 4 }"));
    EXPECT_THAT(script, HasSubstr("'intel.*iris|intel.*uhd|intel.*hd') { 5 }"));
    EXPECT_THAT(script, HasSubstr("else { 3 }"));
}

TEST_F(ProbeTest, OtherProbesPassAStartFailureOn) {
    launcher.failToStart(QStringLiteral("powershell"));
    // A single probe has no text to put an error in, so the exception reaches its caller, unlike
    // in the PC configuration above.
    EXPECT_THROW(await(getRamModules()), ProcessStartError);
    EXPECT_THROW(await(getRamUsage()), ProcessStartError);
}

// A run that failed is no reading, whatever it printed first: zeros, an empty list or "Inconnue" would
// be shown as what the PC has.
struct FailedProbeCase {
    const char* name;
    // Points at the probe's script constant, which the case does not own; it is read only in the
    // test body.
    const QString* script;
    QByteArray printed;  // what a reading that ran to its end would have parsed
    // Wraps the call in a function without a result, so probes that return different types fit in
    // one table.
    std::function<void()> read;
};

// ProbeTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FailedProbe : public ProbeTest, public ::testing::WithParamInterface<FailedProbeCase> {};

TEST_P(FailedProbe, RaisesTheRunsError) {
    const FailedProbeCase& c = GetParam();
    // One positive and one negative code, so a probe that took only codes above 0 for a failure
    // would not pass.
    for (const int exitCode : {1, -1}) {
        launcher.onScript(*c.script, [&c, exitCode](const FakeProcessLauncher::Call&) {
            // Some cases print a perfectly readable result, such as "16384,8192". A probe that
            // parsed before it looked at the exit code would return that and not throw.
            ProcessResult r = vantrel::testing::output(c.printed, exitCode);
            r.standardError = "Get-CimInstance : Classe non valide\r\n";
            return r;
        });
        EXPECT_THROW(c.read(), PsRunError) << "exit code " << exitCode;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, FailedProbe,
    ::testing::Values(
        FailedProbeCase{"ramUsage", &kRamUsageScript, "16384,8192", [] { await(getRamUsage()); }},
        FailedProbeCase{"ramModules", &kRamModulesScript, "", [] { await(getRamModules()); }},
        FailedProbeCase{"cpuUsage", &kCpuUsageScript, "0", [] { await(getCpuUsage()); }},
        FailedProbeCase{"diskUsage", &kDiskUsageScript, "", [] { await(getDiskUsage()); }},
        FailedProbeCase{"networkInfo", &kNetworkInfoScript, "", [] { await(getNetworkInfo()); }},
        FailedProbeCase{"topProcesses", &kTopMemoryProcessesScript, "",
                        [] { await(getTopMemoryProcesses()); }},
        FailedProbeCase{"processCount", &kProcessCountScript, "0", [] { await(getProcessCount()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed part is unread, never "Inconnu", and the parts that read are still shown.
TEST_F(ProbeTest, PcConfigWithAFailedRunSaysSoForThatPartOnly) {
    launcher.onScript(kBoardScript, "ROG STRIX B550-F");
    // Only the middle script ends with code 1. The probe must still go on to the graphics script
    // and put the code in the processor's text.
    launcher.onScript(kCpuNameScript, "", 1);
    launcher.onScript(kGpuScript, "NVIDIA GeForce RTX 3070");
    EXPECT_EQ(await(getPcConfig()), (PcConfigInfo{QStringLiteral("ROG STRIX B550-F"),
                                                  QStringLiteral("Lecture impossible : la lecture a échoué : "
                                                                 "PowerShell a terminé avec le code 1."),
                                                  QStringLiteral("NVIDIA GeForce RTX 3070")}));
}

// The boot time is the first choice; when its run failed the tick count still gives the uptime.
TEST_F(ProbeTest, UptimeFallsBackToTheTickCountWhenTheBootReadingFailed) {
    // The failed run prints a valid boot time on purpose. Had it been used, the uptime would be
    // about 100000 ms; 123456 shows that the tick count was taken.
    launcher.onScript(kBootSecondsScript, QByteArray::number(QDateTime::currentSecsSinceEpoch() - 100), 1);
    launcher.onScript(kTickCountScript, "123456");
    EXPECT_EQ(await(getSystemUptime()).count(), 123456);
}

TEST_F(ProbeTest, UptimeFromBootSeconds) {
    const qint64 boot = QDateTime::currentSecsSinceEpoch() - 100;
    launcher.onScript(kBootSecondsScript, QByteArray::number(boot));
    const auto uptime = await(getSystemUptime());
    // A boot 100 seconds ago is at least 100000 ms of uptime. The upper bound leaves a minute for
    // a slow machine.
    EXPECT_GE(uptime.count(), 100'000);
    EXPECT_LE(uptime.count(), 160'000);
    // A boot time that reads is enough: the tick count script is not run.
    EXPECT_EQ(launcher.calls().size(), 1u);
}

struct TickCase {
    const char* output;
    qint64 millis;
};
class UptimeFallback : public ProbeTest, public ::testing::WithParamInterface<TickCase> {};
TEST_P(UptimeFallback, FallsBackToTheTickCount) {
    // Here the boot script succeeds but prints nothing, which must lead to the tick count just as
    // a failed run does.
    launcher.onScript(kBootSecondsScript, "");
    launcher.onScript(kTickCountScript, GetParam().output);
    EXPECT_EQ(await(getSystemUptime()).count(), GetParam().millis);
    ASSERT_EQ(scripts().size(), 2);
    EXPECT_TRUE(scripts()[1].endsWith(kTickCountScript));
}
// A negative count is brought back by adding 2^32: -2147483648 + 4294967296 = 2147483648 ms. When
// the tick count does not read either, the uptime is 0.
INSTANTIATE_TEST_SUITE_P(Ticks, UptimeFallback,
                         ::testing::Values(TickCase{"123456", 123456}, TickCase{"junk", 0},
                                           // Past 24.9 days the signed 32-bit counter reads negative.
                                           TickCase{"-2147483648", 2147483648LL}));

}  // namespace
}  // namespace vantrel::BoostService
