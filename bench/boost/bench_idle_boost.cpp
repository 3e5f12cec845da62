// What an idle boost screen costs while it is shown: the programs its five-second refresh starts, per
// minute, and the processor time of those children and of this process, as a share of one core. The
// screen is the application's own (every tab module, the live readings), with the Windows paths on and
// PowerShell 7 standing in for Windows PowerShell, so that it starts and runs on its tick what it
// starts and runs on Windows. The stand-in defines the CIM classes the readings ask for as small
// functions (kStandIns) and turns tiered compilation off, as the temperatures' bench does (see there
// why); `Add-Type` compiles for real, the ntdll call it then makes fails on Linux.
//
// Each tab of the list is selected in turn; the figures count from `settle` seconds after its selection
// (the opening's one-time loads and the warm-up of the other tabs' data behind them) for `seconds`
// seconds. Aim: 0 starts per minute on the overview and on every tab that reads nothing on its own.
//
// Run: build/linux/bin/bench_idle_boost [seconds=60] [settle=15] [tabs=0,17]
//      (VANTREL_PWSH names PowerShell 7; default: where scripts/setup.sh installs it)
#include "app/common/async.h"
#include "app/platform/child_process.h"
#include "app/platform/process_launcher.h"
#include "app/platform/windows_facilities.h"
#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/tabs/boost_tab_modules.h"
#include "app/services/boost/runner.h"
#include "bench/support/bench_host.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using namespace vantrel;
using namespace std::chrono_literals;

#ifdef VANTREL_BENCH_PWSH
const char* const kDefaultPwsh = VANTREL_BENCH_PWSH;
#else
const char* const kDefaultPwsh = "";
#endif

// Every start counted, then done by the real launcher; the programs' names are kept for the report.
class IdleCountingLauncher final : public ProcessLauncher {
public:
    IdleCountingLauncher() { ProcessLauncher::install(this); }
    ~IdleCountingLauncher() override { ProcessLauncher::install(nullptr); }
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options) override {
        ++starts[program];
        // What each PowerShell ran, for the report: its script without the runner's common prefix.
        const qsizetype encoded = arguments.indexOf(QStringLiteral("-EncodedCommand"));
        if (encoded >= 0 && encoded + 1 < arguments.size()) {
            const QByteArray utf16 = QByteArray::fromBase64(arguments[encoded + 1].toLatin1());
            QString body =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
            for (const char* preference : {"SilentlyContinue", "Stop", "Continue"}) {
                const QString prefix =
                    BoostService::_buildPsScript(QString(), QString::fromLatin1(preference));
                if (body.startsWith(prefix)) body = body.mid(prefix.size());
            }
            lastScripts.append(body.simplified().left(120));
        } else {
            lastScripts.append(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')).left(100));
        }
        return _real.run(std::move(program), std::move(arguments), std::move(options));
    }
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory) override {
        ++starts[program];
        return _real.startDetached(program, arguments, workingDirectory);
    }
    std::map<QString, int> starts;
    QStringList lastScripts;

private:
    QProcessLauncher _real;
};

class IdleCountingStarter final : public ChildProcessStarter {
public:
    IdleCountingStarter() : _real(ChildProcessStarter::current()) { ChildProcessStarter::install(this); }
    ~IdleCountingStarter() override { ChildProcessStarter::install(nullptr); }
    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString program, QStringList arguments,
                                                     ChildOutput output) override {
        ++starts[program];
        return _real.start(std::move(program), std::move(arguments), output);
    }
    std::map<QString, int> starts;

private:
    ChildProcessStarter& _real;
};

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuOf(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor time of the live descendants of this process, from /proc (utime and stime, fields 14
// and 15 of each stat file; the parent is field 4).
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
    return cpuOf(RUSAGE_CHILDREN) + liveDescendantsCpu();
}

// How many descendants of this process are alive (from /proc, as above).
int liveDescendants() {
    std::map<int, int> parents;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (!ok) continue;
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = file.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1) parents[pid] = fields[1].toInt();
    }
    const int self = int(getpid());
    int count = 0;
    for (const auto& [pid, parent] : parents) {
        for (int up = parent; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up == self) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// The CIM classes the boost screen's readings ask for, answered as a PC with one fixed drive.
const char* const kStandIns = R"PS(
function Get-CimInstance {
  [CmdletBinding()] param([Parameter(Position = 0)][string]$ClassName, [string]$Filter, [string]$Namespace)
  switch ($ClassName) {
    'Win32_Processor' { [pscustomobject]@{ LoadPercentage = 7; Name = 'Processeur' } }
    'Win32_OperatingSystem' { [pscustomobject]@{ TotalVisibleMemorySize = 16777216; FreePhysicalMemory = 8388608; LastBootUpTime = (Get-Date).AddHours(-5) } }
    'Win32_LogicalDisk' { [pscustomobject]@{ DeviceID = 'C:'; Size = 511000000000; FreeSpace = 200000000000 } }
  }
}
)PS";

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

void runFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

std::map<QString, int> minus(std::map<QString, int> after, const std::map<QString, int>& before) {
    for (const auto& [program, count] : before) after[program] -= count;
    return after;
}

void measureTab(BoostScreen& screen, IdleCountingLauncher& launcher, IdleCountingStarter& starter, int tab,
                std::chrono::seconds settle, std::chrono::seconds span) {
    fireAndForget(screen._selectTab(tab), "[Bench]");
    // The offscreen platform may leave the application inactive, where the refresh waits; a user looking
    // at the screen has it active.
    screen.didChangeAppLifecycleState(Qt::ApplicationActive);
    runFor(settle);
    // What the opening and the selection started (one-time loads) ends before the count begins, so that
    // its processor time is not taken for the refresh's.
    for (int waited = 0; liveDescendants() > 0 && waited < 120; ++waited) runFor(1s);
    const auto launched0 = launcher.starts;
    launcher.lastScripts.clear();
    const auto started0 = starter.starts;
    const double children0 = childrenCpu();
    const double own0 = cpuOf(RUSAGE_SELF);
    runFor(span);
    const double wall = double(std::chrono::milliseconds(span).count()) / 1000.0;
    const double children = childrenCpu() - children0;
    const double own = cpuOf(RUSAGE_SELF) - own0;
    std::map<QString, int> programs = minus(launcher.starts, launched0);
    for (const auto& [program, count] : minus(starter.starts, started0)) programs[program] += count;
    int starts = 0;
    QString names;
    for (const auto& [program, count] : programs) {
        if (count <= 0) continue;
        starts += count;
        names += QStringLiteral(" %1 x%2").arg(QFileInfo(program).fileName()).arg(count);
    }
    std::printf(
        "tab %2d, %5.1f s: %3d process starts = %5.1f per minute;%s children %6.2f s of processor = "
        "%6.2f "
        "%% of a core; this process %5.2f %%\n",
        tab, wall, starts, 60.0 * starts / wall,
        starts ? qPrintable(QStringLiteral(" (") + names.trimmed() + QStringLiteral(")")) : "", children,
        100.0 * children / wall, 100.0 * own / wall);
    for (const QString& script : launcher.lastScripts) std::printf("    ran: %s\n", qPrintable(script));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto span = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 60);
    const auto settle = std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 15);
    QList<int> tabs{kOverviewTab, kLowLatencyTab};
    if (argc > 3) {
        tabs.clear();
        for (const QString& tab : QString::fromUtf8(argv[3]).split(QLatin1Char(','), Qt::SkipEmptyParts))
            tabs.append(tab.toInt());
    }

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

    IdleCountingLauncher launcher;
    IdleCountingStarter starter;
    {
        bench::BenchEnvironment env;
        BoostScreen screen(BoostScreen::Args{kOverviewTab, std::nullopt, {}}, env,
                           BoostModuleList{boosttabs::boostTabModules()});
        screen.resize(1100, 720);
        screen.show();
        for (const int tab : tabs) measureTab(screen, launcher, starter, tab, settle, span);
    }
    runFor(1s);
    platform::overrideWindowsFacilitiesForTests(std::nullopt);
    getloadavg(load, 3);
    std::printf("load average at the end %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    return 0;
}
