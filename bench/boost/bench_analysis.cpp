// The security analysis of tab 19 starts up to nine PowerShell runs: the six scanners of the scan all
// at once, and the quick check's three probes one after the other beside them. With every start
// costing 300 ms the whole analysis should last about three or four starts, not nine. Also: how long
// opening tab 19 takes once an analysis found 80 findings.
//
// Run: build/linux/bin/bench_analysis [runs]   (uses the offscreen platform when no display is set)
#include "app/platform/process_launcher.h"
#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/tabs/safety/safety_module.h"
#include "app/services/conflict_detection_service.h"
#include "bench/support/bench_host.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using namespace vantrel;

constexpr std::chrono::milliseconds kStartCost{300};

// Charges every PowerShell start its cost and finds nothing, so every probe of the quick check runs.
class CostlyLauncher final : public ProcessLauncher {
public:
    QCoro::Task<ProcessResult> run(QString, QStringList, ProcessOptions) override {
        ++starts;
        maxAtOnce = std::max(maxAtOnce, ++running);
        co_await QCoro::sleepFor(kStartCost);
        --running;
        co_return ProcessResult{0, {}, {}, false, false};
    }
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }
    int starts = 0;
    int running = 0;
    int maxAtOnce = 0;
};

// Both operations at once, as the tab runs them.
QCoro::Task<> fullAnalysis() {
    const ConflictDetectionService service;
    auto quick = service.quickCheck();
    auto scan = service.scan();
    co_await std::move(quick);
    co_await std::move(scan);
}

QList<DetectedConflict> findings(int count) {
    QList<DetectedConflict> out;
    for (int i = 0; i < count; ++i) {
        DetectedConflict c;
        c.id = QStringLiteral("check_%1").arg(i);
        c.name = QStringLiteral("Réglage modifié numéro %1").arg(i);
        c.category = QStringLiteral("tweak");
        c.description =
            QStringLiteral("Réservation CPU multimédia modifiée (MMCSS) par un outil d'optimisation.");
        c.recommendation = QStringLiteral("Vantrel ajustera. Sauvegarde recommandée.");
        c.severity = ConflictSeverity(i % 3);
        c.evidence = QStringLiteral("SystemResponsiveness = %1").arg(i);
        c.origin = i % 7 == 0 ? PriorOptOrigin::Vantrel : PriorOptOrigin::ThirdParty;
        out << c;
    }
    return out;
}

QCoro::Task<PriorOptimizationVerdict> someReasons() {
    PriorOptimizationVerdict v;
    v.reasons = {
        {QStringLiteral("tool_hone"), QStringLiteral("Outil détecté : Hone (optimiseur gaming)"),
         PriorOptOrigin::ThirdParty},
        {QStringLiteral("vantrel_power_plan"),
         QStringLiteral("Plan d'alimentation Vantrel Performance déjà créé"), PriorOptOrigin::Vantrel}};
    co_return v;
}

// 80 unless VANTREL_BENCH_FINDINGS says otherwise (0 shows what the tab costs without findings).
int findingCount() {
    bool set = false;
    const int n = qEnvironmentVariableIntValue("VANTREL_BENCH_FINDINGS", &set);
    return set ? n : 80;
}

QCoro::Task<ConflictScan> eightyFindings() {
    ConflictScan scan;
    scan.conflicts = findings(findingCount());
    scan.readings = 7;
    co_return scan;
}

QCoro::Task<PcConfigInfo> noConfig() {
    co_return PcConfigInfo{};
}
QCoro::Task<QList<RamModuleInfo>> noModules() {
    co_return QList<RamModuleInfo>{};
}
QCoro::Task<SystemInfoCombined> noSystemInfo() {
    co_return SystemInfoCombined{};
}

// Flags the first paint of the analysis tab's view.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// CPU time of the UI thread: on a shared machine the wall clock also counts the other processes.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    CostlyLauncher launcher;
    ProcessLauncher::install(&launcher);
    std::vector<double> analyses;
    for (int i = 0; i < runs; ++i) {
        launcher.starts = 0;
        launcher.maxAtOnce = 0;
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(fullAnalysis());
        analyses.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    ProcessLauncher::install(nullptr);
    const double analysisMs = median(analyses);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf(
        "full analysis: %d PowerShell starts at %lld ms each, at most %d at once; median %.0f ms over %d "
        "runs "
        "(%.1f starts' worth; %lld ms one after another)\n",
        launcher.starts, static_cast<long long>(kStartCost.count()), launcher.maxAtOnce, analysisMs, runs,
        analysisMs / double(kStartCost.count()),
        static_cast<long long>(launcher.starts * kStartCost.count()));

    // Tab 19 with the results of an analysis that found 80 items.
    bench::BenchEnvironment env;
    boosttabs::SafetyModule* module = nullptr;
    const BoostModuleFactory factory = [&module](const BoostModuleContext& context) {
        boosttabs::SafetyServices services;
        services.quickCheck = [] { return someReasons(); };
        services.scan = [] { return eightyFindings(); };
        auto made = std::make_unique<boosttabs::SafetyModule>(context, services);
        module = made.get();
        return made;
    };
    BoostScreenProbes probes;
    probes.getPcConfig = [] { return noConfig(); };
    probes.getRamModules = [] { return noModules(); };
    probes.getSystemInfoCombined = [] { return noSystemInfo(); };
    BoostScreen screen(BoostScreen::Args{0, std::nullopt, {}}, env, BoostModuleList{{factory}}, probes);
    screen.resize(1100, 720);
    screen.show();
    QCoreApplication::processEvents();
    QCoro::waitFor(module->_runFullSecurityAnalysis());

    std::vector<double> builds;
    std::vector<double> frames;
    std::vector<double> cpu;
    for (int i = 0; i < std::max(runs, 20); ++i) {
        QCoro::waitFor(screen._selectTab(kOverviewTab));
        QCoreApplication::processEvents();
        const QList<QWidget*> before = screen.findChildren<QWidget*>(QStringLiteral("analyseTabList"));
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        QCoro::waitFor(screen._selectTab(kAnalyseTab));
        builds.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The view just built (the previous one may still wait for its deletion).
        QWidget* view = nullptr;
        for (QWidget* w : screen.findChildren<QWidget*>(QStringLiteral("analyseTabList")))
            if (!before.contains(w)) view = w;
        FirstPaint watcher;
        if (view) view->installEventFilter(&watcher);
        QElapsedTimer limit;
        limit.start();
        while (view && !watcher.painted && limit.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
        if (view) view->removeEventFilter(&watcher);
    }
    std::printf(
        "opening tab 19 with %d findings: view built in median %.1f ms; built, laid out and painted in "
        "median "
        "%.1f ms (worst %.1f ms) of wall time, %.1f ms of UI-thread CPU time, over %zu opens (aim: under 50 "
        "ms)\n",
        findingCount(), median(builds), median(frames), *std::max_element(frames.begin(), frames.end()),
        median(cpu), frames.size());
    return 0;
}
