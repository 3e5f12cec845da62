// How long the boost screen takes to show its first frame while its readings are still running
// (PowerShell takes seconds on a real PC, so the frame must never wait for it), and what one
// five-second refresh costs on the UI thread.
//
// Run: build/bin/bench_boost [runs]   (uses the offscreen platform when no display is set)
#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/tabs/boost_tab_modules.h"
#include "bench/support/bench_host.h"

#include <QApplication>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace vantrel;

// What the engine gives a screen: every tab module of the application.
BoostModuleList applicationTabs() {
    return {boosttabs::boostTabModules()};
}

// Readings that do not answer while the frame is measured.
class Never : public QObject {
    Q_OBJECT
signals:
    void fired();
};

Never* never() {
    static Never instance;
    return &instance;
}

QCoro::Task<PcConfigInfo> pendingConfig() {
    co_await qCoro(never(), &Never::fired);
    co_return PcConfigInfo{};
}
QCoro::Task<QList<RamModuleInfo>> pendingModules() {
    co_await qCoro(never(), &Never::fired);
    co_return QList<RamModuleInfo>{};
}
QCoro::Task<SystemInfoCombined> pendingSystemInfo() {
    co_await qCoro(never(), &Never::fired);
    co_return SystemInfoCombined{};
}

// Flags the first paint of the screen.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

double firstFrameMs(bench::BenchEnvironment& env) {
    BoostScreenProbes probes;
    probes.getPcConfig = [] { return pendingConfig(); };
    probes.getRamModules = [] { return pendingModules(); };
    probes.getSystemInfoCombined = [] { return pendingSystemInfo(); };
    FirstPaint watcher;
    QElapsedTimer clock;
    clock.start();
    auto screen =
        std::make_unique<BoostScreen>(BoostScreen::Args{0, std::nullopt, {}}, env, applicationTabs(), probes);
    screen->installEventFilter(&watcher);
    screen->resize(1100, 720);
    screen->show();
    while (!watcher.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    screen.reset();
    QCoreApplication::processEvents();
    return ms;
}

double tickMs(bench::BenchEnvironment& env, int ticks) {
    BoostScreenProbes probes;
    probes.getPcConfig = [] { return pendingConfig(); };
    probes.getRamModules = [] { return pendingModules(); };
    // Readings that answer at once with a typical PC: the cost measured is the screen's own.
    probes.getSystemInfoCombined = []() -> QCoro::Task<SystemInfoCombined> {
        SystemInfoCombined info;
        info.processCount = 250;
        info.disks = {{QStringLiteral("C:"), 511LL << 30, 200LL << 30},
                      {QStringLiteral("D:"), 1LL << 40, 1LL << 39}};
        co_return info;
    };
    BoostScreen screen(BoostScreen::Args{0, std::nullopt, {}}, env, applicationTabs(), probes);
    screen.resize(1100, 720);
    screen.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < ticks; ++i) {
        screen._onRefreshTick();
        QCoreApplication::processEvents();
    }
    return double(clock.nsecsElapsed()) / 1e6 / ticks;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    bench::BenchEnvironment env;

    const double cold = firstFrameMs(env);
    std::vector<double> warm;
    for (int i = 0; i < runs; ++i) warm.push_back(firstFrameMs(env));
    std::sort(warm.begin(), warm.end());
    std::printf("boost screen first frame, readings pending (platform %s)\n",
                qPrintable(QGuiApplication::platformName()));
    std::printf("  first open in the process: %.1f ms\n", cold);
    std::printf("  next %d opens: min %.1f ms, median %.1f ms, max %.1f ms (budget 150 ms)\n", runs,
                warm.front(), warm[warm.size() / 2], warm.back());
    std::printf("five-second tick, UI-thread cost: %.3f ms per tick\n", tickMs(env, 200));
    return 0;
}

#include "bench_boost.moc"
