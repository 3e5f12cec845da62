// The temperatures tab without the sensor module, as on Windows: what its one-second refresh costs in
// processes started and processor time, with one PowerShell per reading (the sources without a reader,
// as before) and with the long-lived reader (the tab's real sources).
//
// PowerShell 7 stands in for Windows PowerShell: a folder whose "powershell" starts PowerShell 7 goes
// first on the PATH, and the Windows paths are turned on, so the tab composes and runs the scripts it
// runs on Windows. Before the script, the stand-in defines Windows' sensor cmdlets as small functions
// that answer as a PC with one thermal zone, one disk and no NVIDIA or AMD tool does (kStandIns): on
// Linux the cmdlets are missing, and looking for a missing command costs PowerShell 7 some 50 ms each
// time, which Windows, where they exist, never pays. What the cmdlets cost inside Windows (the WMI
// provider's work, in its own process) is not in these figures, in either way. Windows PowerShell runs
// on the .NET Framework, which compiles each method once, at its first call; PowerShell 7's .NET compiles
// the busy ones again in the background for minutes after its start (tiered compilation), which would
// count here as the reader's steady cost. The stand-in turns that off (DOTNET_TieredCompilation=0), as
// on Windows. The hardware monitor
// refuses its connection (a port that was free a moment ago).
//
// For each way: the starts of processes (every start through the launcher and the long-lived starter),
// per minute; the processor time of the children (ended ones, as the system counted them, and the live
// reader with its own children, from /proc), as a share of one core over the run; the same share from
// the first reading on (the reader's start left out: it happens once per opening of the tab); and this
// process's own share. Aim: 1 start per opening and at most 2 % of a core.
//
// Run: build/linux/bin/bench_temperature_reader [seconds=60] [secondsBefore=20]
//      (VANTREL_PWSH names PowerShell 7; default: where scripts/setup.sh installs it)
#include "app/common/async.h"
#include "app/platform/child_process.h"
#include "app/platform/process_launcher.h"
#include "app/platform/windows_facilities.h"
#include "app/screens/boost/tabs/temperatures/temperature_refresh.h"
#include "app/services/boost/power_readings.h"
#include "app/services/boost/temperatures.h"
#include "app/services/hwinfo_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

using namespace vantrel;
using namespace std::chrono_literals;

#ifdef VANTREL_BENCH_PWSH
const char* const kDefaultPwsh = VANTREL_BENCH_PWSH;
#else
const char* const kDefaultPwsh = "";
#endif

// Every start counted, then done by the real launcher.
class CountingLauncher final : public ProcessLauncher {
public:
    CountingLauncher() { ProcessLauncher::install(this); }
    ~CountingLauncher() override { ProcessLauncher::install(nullptr); }
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options) override {
        ++starts;
        return _real.run(std::move(program), std::move(arguments), std::move(options));
    }
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory) override {
        ++starts;
        return _real.startDetached(program, arguments, workingDirectory);
    }
    int starts = 0;

private:
    QProcessLauncher _real;
};

class CountingStarter final : public ChildProcessStarter {
public:
    CountingStarter() : _real(ChildProcessStarter::current()) { ChildProcessStarter::install(this); }
    ~CountingStarter() override { ChildProcessStarter::install(nullptr); }
    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString program, QStringList arguments,
                                                     ChildOutput output) override {
        ++starts;
        return _real.start(std::move(program), std::move(arguments), output);
    }
    int starts = 0;

private:
    ChildProcessStarter& _real;
};

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double ownCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double endedChildrenCpu() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor time of the live descendants of this process (the reader and what it started), from
// /proc: utime and stime, fields 14 and 15 of each stat file; the parent is field 4.
double liveDescendantsCpu() {
    struct Stat {
        int parent = 0;
        double cpu = 0.0;
    };
    std::map<int, Stat> all;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (!ok) continue;
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = file.readAll();
        // The command name is between parentheses and may hold blanks: fields count from its end.
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 13) continue;
        all[pid] = {fields[1].toInt(), (fields[11].toDouble() + fields[12].toDouble()) / tick};
    }
    const int self = int(getpid());
    double total = 0.0;
    for (const auto& [pid, stat] : all) {
        for (int up = stat.parent; up > 1; up = all.count(up) ? all[up].parent : 0) {
            if (up == self) {
                total += stat.cpu;
                break;
            }
        }
    }
    return total;
}

double childrenCpu() {
    return endedChildrenCpu() + liveDescendantsCpu();
}

// Windows' sensor cmdlets as the stand-in answers them (see the top of this file). Get-Command finds no
// tool: the PC has no NVIDIA or AMD tool to run.
const char* const kStandIns = R"PS(
function Get-CimInstance {
  [CmdletBinding()] param([string]$Namespace, [string]$ClassName)
  switch ($ClassName) {
    'MSAcpi_ThermalZoneTemperature' { [pscustomobject]@{ InstanceName = 'ACPI\ThermalZone\CPUZ_0'; CurrentTemperature = 3182 } }
    'MSFT_PhysicalDisk' { [pscustomobject]@{ FriendlyName = 'Samsung SSD 980'; Model = ''; DeviceId = '0' } }
    'Win32_PerfFormattedData_Counters_ThermalZoneInformation' { [pscustomobject]@{ Name = '\_TZ.TZ00'; Temperature = 301 } }
  }
}
function Invoke-CimMethod {
  [CmdletBinding()] param($InputObject, [string]$MethodName)
  [pscustomobject]@{ StorageReliabilityCounter = [pscustomobject]@{ Temperature = 38 } }
}
function Get-PhysicalDisk {
  [CmdletBinding()] param()
  [pscustomobject]@{ FriendlyName = 'Samsung SSD 980'; Model = ''; DeviceId = '0' }
}
function Get-StorageReliabilityCounter {
  [CmdletBinding()] param([Parameter(ValueFromPipeline)]$InputObject)
  process { [pscustomobject]@{ DeviceId = '0'; Temperature = 37 } }
}
function Get-Counter { [CmdletBinding()] param([string]$Counter) }
function Get-Command { [CmdletBinding()] param([Parameter(Position = 0)][string]$Name) }
)PS";

// The "powershell" of the PATH: PowerShell 7 itself (its .NET program, not the tool's launcher, which
// would stay between the application and the process it ends), the stand-ins defined, then the script
// of the last argument (-EncodedCommand's) run in the same scope.
bool writeStandIn(const QString& folder, const QString& pwsh) {
    QString start = QStringLiteral("exec '%1'").arg(pwsh);
    QDirIterator dlls(QFileInfo(pwsh).absolutePath() + QStringLiteral("/.store"),
                      {QStringLiteral("pwsh.dll")}, QDir::Files, QDirIterator::Subdirectories);
    while (dlls.hasNext()) {
        const QString dll = dlls.next();
        if (dll.contains(QStringLiteral("/unix/"))) start = QStringLiteral("exec dotnet '%1'").arg(dll);
    }
    const QString prelude = folder + QStringLiteral("/standins.ps1");
    QFile standIns(prelude);
    if (!standIns.open(QIODevice::WriteOnly) || standIns.write(kStandIns) < 0) return false;
    standIns.close();
    QFile script(folder + QStringLiteral("/powershell"));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write(
        QStringLiteral("#!/bin/sh\n"
                       "export DOTNET_TieredCompilation=0\n"
                       "for last; do :; done\n"
                       "%1 -NoProfile -NonInteractive -Command \". '%2'; "
                       "\\$s = [Text.Encoding]::Unicode.GetString([Convert]::FromBase64String('$last')); "
                       ". ([scriptblock]::Create(\\$s))\"\n")
            .arg(start, prelude)
            .toUtf8());
    script.close();
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

quint16 refusingPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

void runFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the loop until `done` or the limit; true when done.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit.count()) runFor(20ms);
    return done();
}

struct Figures {
    int starts = 0;
    double wallSeconds = 0.0;
    double childCpu = 0.0;   // over the whole run
    double steadyCpu = 0.0;  // from the first reading on
    double steadySeconds = 0.0;
    double lateCpu = 0.0;  // over the second half of the steady part
    double lateSeconds = 0.0;
    double ownCpu = 0.0;
    int loads = 0;
    bool read = false;
};

Figures measure(const char* name, TemperatureRefreshSources sources, std::chrono::seconds span) {
    CountingLauncher launcher;
    CountingStarter starter;
    sources.monitorModule = false;
    int loads = 0;
    bool read = false;
    TemperatureRefresh refresh([] { return true; }, sources, TemperatureRefreshTimings{1000ms, 12000ms});
    QObject::connect(&refresh, &TemperatureRefresh::changed, &refresh, [&refresh, &loads, &read] {
        if (refresh.temperaturesLoading()) return;
        ++loads;
        read = read || !refresh.temperaturesUnread();
    });

    const double children0 = childrenCpu();
    const double own0 = ownCpu();
    QElapsedTimer wall;
    wall.start();
    // As the tab opens: one load at once, then the refresh every second.
    refresh._startTemperaturesAutoRefresh();
    fireAndForget(refresh._loadTemperatures(), "[Bench]");
    waitFor([&refresh] { return refresh.temperaturesInitialised() && !refresh.temperaturesLoading(); }, 60s);
    const double steadyChildren0 = childrenCpu();
    QElapsedTimer steady;
    steady.start();

    // The second half alone: what the reader costs once its first readings are behind it.
    const qint64 left = std::chrono::milliseconds(span).count() - wall.elapsed();
    if (left > 0) runFor(std::chrono::milliseconds(left / 2));
    const double lateChildren0 = childrenCpu();
    QElapsedTimer late;
    late.start();
    if (left > 0) runFor(std::chrono::milliseconds(left - left / 2));
    const double steadyChildren1 = childrenCpu();
    Figures f;
    f.lateSeconds = double(late.elapsed()) / 1000.0;
    f.lateCpu = steadyChildren1 - lateChildren0;
    f.steadySeconds = double(steady.elapsed()) / 1000.0;
    f.steadyCpu = steadyChildren1 - steadyChildren0;
    refresh._stopTemperaturesAutoRefresh();
    // What is still running ends (the reader is killed, a one-shot run in flight finishes).
    waitFor([&refresh] { return !refresh.temperaturesLoading(); }, 30s);
    runFor(1500ms);
    f.wallSeconds = double(wall.elapsed()) / 1000.0;
    f.childCpu = childrenCpu() - children0;
    f.ownCpu = ownCpu() - own0;
    f.starts = launcher.starts + starter.starts;
    f.loads = loads;
    f.read = read;
    std::printf(
        "%-28s %5.1f s, %3d loads (%s), %4d process starts = %6.1f per minute; children %6.2f s of "
        "processor = %6.2f %% of a core; from the first reading on %6.2f %% (%5.1f s), its second "
        "half %6.2f %% (%5.1f s); this process %5.2f %%\n",
        name, f.wallSeconds, f.loads, f.read ? "read" : "never read", f.starts,
        60.0 * f.starts / f.wallSeconds, f.childCpu, 100.0 * f.childCpu / f.wallSeconds,
        f.steadySeconds > 0 ? 100.0 * f.steadyCpu / f.steadySeconds : 0.0, f.steadySeconds,
        f.lateSeconds > 0 ? 100.0 * f.lateCpu / f.lateSeconds : 0.0, f.lateSeconds,
        100.0 * f.ownCpu / f.wallSeconds);
    std::fflush(stdout);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int span = argc > 1 ? std::atoi(argv[1]) : 60;
    const int spanBefore = argc > 2 ? std::atoi(argv[2]) : 20;

    QString pwsh = qEnvironmentVariable("VANTREL_PWSH");
    if (pwsh.isEmpty()) pwsh = QString::fromUtf8(kDefaultPwsh);
    if (!QFileInfo(pwsh).isExecutable()) {
        std::fprintf(stderr, "No PowerShell 7 at '%s': set VANTREL_PWSH (scripts/setup.sh installs it).\n",
                     qPrintable(pwsh));
        return 2;
    }
    QTemporaryDir bin;
    if (!bin.isValid() || !writeStandIn(bin.path(), pwsh)) {
        std::fprintf(stderr, "No folder for the stand-in.\n");
        return 2;
    }
    qputenv("PATH", (bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
    platform::overrideWindowsFacilitiesForTests(true);

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("PowerShell 7 standing in for Windows PowerShell: %s; load average %.1f %.1f %.1f\n",
                qPrintable(pwsh), load[0], load[1], load[2]);

    BoostService::SensorSources read;
    read.monitor = HwinfoService(refusingPort(), HwinfoLimits{300ms, 300ms, 300ms, 300ms});

    // Before: the same sources without the reader, one PowerShell per reading.
    TemperatureRefreshSources before;
    before.temperatures = [read] { return BoostService::readAllTemperatures(read); };
    before.powerReadings = [read] { return BoostService::readComponentPowerReadings(read); };
    if (spanBefore > 0) measure("one PowerShell per reading", before, std::chrono::seconds(spanBefore));
    if (span > 0)
        measure("long-lived reader", TemperatureRefreshSources::real(read), std::chrono::seconds(span));
    platform::overrideWindowsFacilitiesForTests(std::nullopt);
    return 0;
}
