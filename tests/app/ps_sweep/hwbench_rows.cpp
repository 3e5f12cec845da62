// The temperature module (its process check, stop and start), the benchmark (WinSAT's assessment, the
// telemetry, a whole run), the speed test and the icons of the library, the installed programs and the
// updates.
#include "app/common/one_shot.h"
#include "app/models/app_update_info.h"
#include "app/models/benchmark_result.h"
#include "app/models/gpu_visual_metrics.h"
#include "app/models/installed_app_info.h"
#include "app/services/benchmark/benchmark_run.h"
#include "app/services/benchmark/winsat_parser.h"
#include "app/services/boost/app_updates.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/installed_apps.h"
#include "app/services/boost/speedtest.h"
#include "app/services/hwinfo_service.h"
#include "app/services/icon_service.h"
#include "tests/app/ps_sweep/sweep.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/small_workloads.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel::testing::sweep {
namespace hwbench_rows {

namespace BS = BoostService;
using namespace std::chrono_literals;

const QString kMonitorProcess =
    QStringLiteral(R"({"Name":"LibreHardwareMonitor","Id":4242,"StartTime":"2026-12-17T08:00:00"})");

QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}

// --- The temperature module ---

// The monitor runs: Windows lists its one process.
void monitorRuns(RealPowerShell& ps) {
    cmdletAnswers(ps, QStringLiteral("Get-Process"), QStringLiteral("LibreHardwareMonitor"), kMonitorProcess);
}

// The pauses of the start sequence are not slept.
QCoro::Task<> noPause(std::chrono::milliseconds) {
    co_return;
}

// What the module's start needs of the application: the install root under this run's ProgramData, an
// administrators-only check that this platform cannot make (the folders pass), no pauses, the monitor's
// process in the process table (read in the process, no script to refuse), and afterwards the build's
// own settings again.
class ModuleSettings {
public:
    explicit ModuleSettings(RealPowerShell& ps) {
        env.set("ProgramData", ps.programData());
        HwinfoService::setFolderCheckForTesting([](const QString&) { return true; });
        HwinfoService::setPauseForTesting(noPause);
        HwinfoService::_setProcessLookupForTests([](const QString&) {
            return platform::ProcessTableCount{1, {}};
        });
    }
    ~ModuleSettings() {
        HwinfoService::setFolderCheckForTesting(std::nullopt);
        HwinfoService::setPauseForTesting(std::nullopt);
        HwinfoService::_setProcessLookupForTests({});
    }
    ModuleSettings(const ModuleSettings&) = delete;
    ModuleSettings& operator=(const ModuleSettings&) = delete;

private:
    ScopedEnv env;
};

// A monitor that is installed and runs but does not serve: the start sequence ends it and starts it
// afresh, and its server answers once the fresh start wrote its configuration.
void silentMonitor(RealPowerShell& ps) {
    monitorRuns(ps);
    writeFile(ps.programData() + QStringLiteral("/Vantrel/sensors/LibreHardwareMonitor.exe"), "MZ");
    cmdletAnswers(ps, QStringLiteral("Invoke-CimMethod"), QStringLiteral("Win32_Process"),
                  QStringLiteral(R"({"ProcessId":4343,"ReturnValue":0})"));
}

Outcome monitorStart(RealPowerShell& ps) {
    const ModuleSettings settings(ps);
    FakeWebService web(false);
    const QString config = ps.programData() + QStringLiteral("/Vantrel/sensors/LibreHardwareMonitor.config");
    web.on("GET", "/data.json", [config](const FakeWebService::Request&) {
        return QFileInfo::exists(config) ? FakeWebService::Reply::text(200, R"({"Children":[]})")
                                         : FakeWebService::Reply::text(404, "{}");
    });
    const HwinfoService monitor(quint16(web.port()), {300ms, 300ms, 300ms, 300ms});
    if (!await(monitor.launchInBackground())) return Outcome::failed("the monitor was not started");
    return Outcome::done("serving");
}

// The module's archive as the server holds it: the monitor's program one folder down, as it ships, and
// as large as the download expects an archive to be.
QByteArray moduleArchive() {
    return storedZip("LibreHardwareMonitor/LibreHardwareMonitor.exe", "MZ" + QByteArray(520'000, '\0'));
}

// Nothing installed and no monitor running: the install fetches the archive from a loopback server
// whose digest this run carries, and its elevated script unpacks it with this PowerShell's own cmdlet.
Outcome moduleInstall(RealPowerShell& ps) {
    const ModuleSettings settings(ps);
    FakeWebService web(false);
    web.on("GET", "/m.zip",
           FakeWebService::Reply::text(200, moduleArchive().toStdString(), "application/zip"));
    HwinfoService::ArchiveSource source;
    source.urls << web.baseUrl() + QStringLiteral("/m.zip");
    source.sha256 = BS::_sha256Hex(moduleArchive());
    source.allowHttp = true;
    HwinfoService::setArchiveSourceForTesting(source);
    const auto restore = qScopeGuard([] { HwinfoService::setArchiveSourceForTesting(std::nullopt); });
    QString said;
    const bool installed =
        await(HwinfoService::downloadAndInstall([&said](double, const QString& text) { said = text; }));
    return installed ? Outcome::done(text(said)) : Outcome::failed(text(said));
}

// The install's file steps record no call for the sweep to refuse: each is refused here by its path, on
// an earlier install's folder that lacks its program, and the install must fail naming Windows' words
// with no program left where the monitor is started from.
struct ModuleFileStep {
    const char* name;
    const char* refusedPath;
};

class ModuleInstallFiles : public ::testing::TestWithParam<ModuleFileStep> {};

TEST_P(ModuleInstallFiles, ARefusedFileStepFailsTheInstall) {
    VANTREL_REQUIRE_PWSH();
    RealPowerShell ps;
    platform::overrideWindowsFacilitiesForTests(true);
    const auto facilities = qScopeGuard([] { platform::overrideWindowsFacilitiesForTests(std::nullopt); });
    writeFile(ps.programData() + QStringLiteral("/Vantrel/sensors/Lib/old.dll"), "old");
    ps.refusePathChange(QString::fromLatin1(GetParam().refusedPath));
    const Outcome outcome = moduleInstall(ps);
    EXPECT_EQ(outcome.reads, Reads::Failed) << outcome.said;
    EXPECT_NE(outcome.said.find("denied"), std::string::npos) << outcome.said;
    EXPECT_FALSE(
        QFileInfo::exists(ps.programData() + QStringLiteral("/Vantrel/sensors/LibreHardwareMonitor.exe")));
}

INSTANTIATE_TEST_SUITE_P(
    TemperatureModule, ModuleInstallFiles,
    ::testing::Values(
        ModuleFileStep{"ArchiveCopy", "/Windows/Temp/vantrel-[0-9a-f]{32}/module\\.zip$"},
        ModuleFileStep{"EarlierInstallRemoval", "/ProgramData/Vantrel/sensors/Lib/old\\.dll$"},
        ModuleFileStep{"ProgramCopy", "/ProgramData/Vantrel/sensors/LibreHardwareMonitor\\.exe$"},
        ModuleFileStep{"ConfigurationWrite", "/ProgramData/Vantrel/sensors/LibreHardwareMonitor\\.config$"}),
    [](const ::testing::TestParamInfo<ModuleFileStep>& info) { return std::string(info.param.name); });

// --- WinSAT's assessment ---

QByteArray assessment(int cpu, int memory, int disk) {
    return QStringLiteral(
               "<WinSAT><WinSPR/><CpuScore>%1</CpuScore><MemoryScore>%2</MemoryScore>"
               "<DiskScore>%3</DiskScore></WinSAT>")
        .arg(cpu)
        .arg(memory)
        .arg(disk)
        .toUtf8();
}

QString dataStore(RealPowerShell& ps) {
    return ps.home().root() + QStringLiteral("/DataStore");
}

// The folder holds the assessment Windows made when it was installed; the formal run writes a new one.
void assessedBefore(RealPowerShell& ps) {
    QFile old(writeFile(dataStore(ps) + QStringLiteral("/old.Formal.Assessment (Initial).WinSAT.xml"),
                        assessment(5, 5, 5)));
    if (old.open(QIODevice::ReadWrite))
        old.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime);
    ToolRule winsat;
    winsat.command = QStringLiteral("winsat");
    winsat.match = QStringLiteral("^formal");
    winsat.writes = dataStore(ps) + QStringLiteral("/new.Formal.Assessment (Recent).WinSAT.xml");
    winsat.out = {QString::fromUtf8(assessment(9, 8, 7))};
    ps.on(winsat);
}

Outcome formalAssessment(RealPowerShell& ps) {
    const std::optional<WinSatMetrics> metrics = await(WinSatParser::runFormalAndParse(dataStore(ps)));
    if (!metrics) return Outcome::unread("no assessment of this run");
    return Outcome::done(std::to_string(metrics->cpuMetric) + " " + std::to_string(metrics->memoryMetric) +
                         " " + std::to_string(metrics->diskMetric));
}

// --- The benchmark's telemetry and a whole run ---

// A PC whose load, memory, clocks, refresh rate and GPU engines answer.
void busyMachine(RealPowerShell& ps) {
    const QString cim = QStringLiteral("Get-CimInstance");
    cmdletAnswers(ps, cim, QStringLiteral("Win32_Processor"),
                  QStringLiteral(R"({"LoadPercentage":37,"CurrentClockSpeed":4200})"));
    cmdletAnswers(ps, cim, QStringLiteral("Win32_OperatingSystem"),
                  QStringLiteral(R"({"TotalVisibleMemorySize":16777216,"FreePhysicalMemory":8388608})"));
    cmdletAnswers(ps, cim, QStringLiteral("Win32_VideoController"),
                  QStringLiteral(R"({"CurrentRefreshRate":144})"));
    cmdletAnswers(ps, QStringLiteral("Get-Counter"), QStringLiteral("GPU Engine"),
                  QStringLiteral(R"({"CounterSamples":[{"CookedValue":61.5},{"CookedValue":0}]})"));
}

// The maxima of one sample: a figure no reading raised stays 0, which the result and the upload take
// for no reading.
Outcome telemetry(RealPowerShell&) {
    const BenchmarkService::TelemetryMaxima m = await(BenchmarkService::sampleTelemetry({}));
    QStringList unread;
    if (m.cpuUsage <= 0) unread << QStringLiteral("cpu usage");
    if (m.ramUsage <= 0) unread << QStringLiteral("ram usage");
    if (m.cpuClockMhz <= 0) unread << QStringLiteral("cpu clock");
    if (m.refreshRateHz <= 0) unread << QStringLiteral("refresh rate");
    if (m.gpuUsage <= 0) unread << QStringLiteral("gpu usage");
    if (unread.isEmpty()) return Outcome::done(std::to_string(m.cpuUsage));
    return Outcome::partial("not read: " + text(unread.join(QStringLiteral(", "))));
}

// The whole run, its workloads at a test's size, WinSAT's assessment written by its formal run.
void benchedMachine(RealPowerShell& ps) {
    busyMachine(ps);
    cmdletAnswers(ps, QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PhysicalMemory"),
                  QStringLiteral(R"([{"Capacity":17179869184,"Speed":3200,"ConfiguredClockSpeed":3200}])"));
    assessedBefore(ps);
}

// The scene as the benchmark tab shows it: it draws its frames and gives them.
QCoro::Task<> showScene(OneShotCompleter<GpuVisualMetrics> slot) {
    slot.complete(GpuVisualMetrics{120, 160, 90, 3600, 8.33, 2, {}});
    co_return;
}

Outcome fullBenchmark(RealPowerShell& ps) {
    BenchmarkService::BenchmarkRunOptions options;
    options.sizes = BenchmarkService::smallWorkloadSizes();
    options.logicalProcessors = 2;
    options.winSatDataStore = dataStore(ps);
    options.programFolder = ps.home().root() + QStringLiteral("/program");
    OneShotCompleter<GpuVisualMetrics> slot;
    try {
        const BenchmarkResult result = await(BenchmarkService::runFullBenchmark(
            slot.value(), [slot] { return showScene(slot); }, [](const QString&, double) {}, options));
        if (result.isPartial()) return Outcome::partial("a part was not measured");
        // The figures the screen lists as not read on this PC.
        if (result.ramInstalledGb <= 0 || result.ramFrequencyMhz <= 0)
            return Outcome::partial("memory size or speed not read");
        return Outcome::done(std::to_string(result.totalScore));
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

// --- The speed test ---

// The measuring tool beside the program, which measures and gives its result.
void speedTool(RealPowerShell& ps) {
    writeFile(ps.home().root() + QStringLiteral("/program/tools/speedtest/speedtest"), "tool");
    ps.answer(QStringLiteral("speedtest"), {},
              {QStringLiteral(R"({"type":"testStart","server":{"name":"Orange","location":"Paris",)"
                              R"("country":"France"}})"),
               QStringLiteral(R"({"type":"result","ping":{"latency":12.5,"jitter":1.5},)"
                              R"("download":{"bandwidth":12500000},"upload":{"bandwidth":2500000},)"
                              R"("server":{"name":"Orange","location":"Paris","country":"France"}})")});
}

Outcome speedTest(RealPowerShell& ps) {
    BS::SpeedtestSettings settings;
    settings.silenceLimit = 10s;
    settings.programFolder = ps.home().root() + QStringLiteral("/program");
    BS::_setSpeedtestSettingsForTests(settings);
    Outcome outcome;
    try {
        const SpeedtestResult result =
            await(BS::runSpeedtest([](double, bool) {}, [](const QString&, double) {}));
        outcome = Outcome::done(text(result.server));
    } catch (const BS::SpeedtestError& e) {
        outcome = Outcome::failed(text(e.message()));
    }
    BS::_setSpeedtestSettingsForTests({});
    return outcome;
}

// --- Icons ---

const QByteArray kIconHead("\x00\x00\x01\x00....", 8);

QString gamePath(RealPowerShell& ps) {
    return ps.home().root() + QStringLiteral("/Games/Jeu/jeu.exe");
}

void game(RealPowerShell& ps) {
    writeFile(gamePath(ps), "MZ");
}

Outcome libraryIcon(RealPowerShell& ps) {
    IconService icons;
    const std::optional<QString> png = await(icons.extractIconToCache(gamePath(ps)));
    if (!png) return Outcome::failed("no icon made");
    return Outcome::done(text(*png));
}

// A program whose entry names its executable, which holds one icon.
void programWithIcon(RealPowerShell& ps) {
    game(ps);
    ps.answer(QStringLiteral("ExtractIconEx"), QStringLiteral("jeu\\.exe"), {QStringLiteral("1")});
}

// Every program asked for has its icon; the others show their placeholder, which the row names.
Outcome iconsOf(const QStringList& ids, const std::function<QCoro::Task<QHash<QString, QString>>()>& look) {
    try {
        const QHash<QString, QString> icons = await(look());
        QStringList missing;
        for (const QString& id : ids)
            if (!icons.contains(id)) missing << id;
        if (missing.isEmpty()) return Outcome::done(std::to_string(icons.size()));
        return Outcome::partial("no icon for " + text(missing.join(QStringLiteral(", "))));
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

Outcome programIcons(RealPowerShell& ps) {
    InstalledAppInfo app;
    app.id = QStringLiteral("Jeu|HKCU");
    app.name = QStringLiteral("Jeu");
    app.displayIcon = QLatin1Char('"') + gamePath(ps) + QStringLiteral("\",0");
    return iconsOf({app.id}, [app] { return BS::extractInstalledAppIcons({app}); });
}

// An upgrade whose program's uninstall entry names an icon file.
void upgradeWithIcon(RealPowerShell& ps) {
    const QString icon = writeFile(ps.home().root() + QStringLiteral("/Apps/firefox.ico"), kIconHead);
    const QString entry =
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Firefox");
    ps.setValue(entry, QStringLiteral("DisplayName"), "Mozilla Firefox");
    ps.setValue(entry, QStringLiteral("DisplayIcon"), icon.toStdString());
}

Outcome upgradeIcons(RealPowerShell&) {
    const AppUpdateInfo update{QStringLiteral("Mozilla Firefox"), QStringLiteral("Mozilla.Firefox"),
                               QStringLiteral("120.0"), QStringLiteral("121.0")};
    return iconsOf({update.id}, [update] { return BS::getUpdateIcons({update}); });
}

INSTANTIATE_TEST_SUITE_P(
    TemperatureModule, Sweep,
    ::testing::Values(Row{"MonitorStop", "stopBackground", monitorRuns,
                          writeRaises([] { return HwinfoService::stopBackground(); })},
                      Row{"MonitorStart", "launchInBackground", silentMonitor, monitorStart},
                      // Its own download folder and the administrators' folder of its elevated run.
                      Row{"ModuleInstall",
                          "downloadAndInstall",
                          noWorld,
                          moduleInstall,
                          {"vantrel-module-[A-Za-z0-9]{6}", "vantrel-[0-9a-f]{32}"}}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    Measures, Sweep,
    ::testing::Values(Row{"WinSatFormal", "runFormalAndParse", assessedBefore, formalAssessment},
                      Row{"SpeedTest", "runSpeedtest", speedTool, speedTest},
                      Row{"BenchmarkTelemetry", "sampleTelemetry", busyMachine, telemetry},
                      Row{"FullBenchmark", "runFullBenchmark", benchedMachine, fullBenchmark}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    Icons, Sweep,
    ::testing::Values(Row{"LibraryIcon", "extractIconToCache", game, libraryIcon},
                      Row{"ProgramIcons", "extractInstalledAppIcons", programWithIcon, programIcons},
                      Row{"UpgradeIcons", "getUpdateIcons", upgradeWithIcon, upgradeIcons}),
    rowName);

}  // namespace hwbench_rows
}  // namespace vantrel::testing::sweep
