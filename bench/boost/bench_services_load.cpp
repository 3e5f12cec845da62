// The services tab reads the state of its 26 catalogue rows on every load. Read one row at a time (one
// PowerShell start each, in sequence), the load costs 26 starts; read in one run, a single start. Both
// are timed here against a fake PowerShell that charges 200 ms per start.
//
// Run: build/linux/bin/bench_services_load [runs]
#include "app/platform/process_launcher.h"
#include "app/services/boost/windows_services.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace vantrel;

constexpr std::chrono::milliseconds kStartCost{200};

// Charges every start its cost and says every service runs.
class CostlyLauncher final : public ProcessLauncher {
public:
    QCoro::Task<ProcessResult> run(QString, QStringList, ProcessOptions) override {
        ++starts;
        co_await QCoro::sleepFor(kStartCost);
        co_return ProcessResult{0, QByteArray("Running"), {}, false, false};
    }
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }
    int starts = 0;
};

// What the tab's load did before: one reading per row, each awaited before the next.
QCoro::Task<> oneByOne(QStringList names) {
    for (const QString& name : names) (void)co_await BoostService::isServiceRunning(name);
}

QCoro::Task<> inOneRun(QStringList names) {
    (void)co_await BoostService::getServicesRunning(names);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Load>
void measure(const char* label, CostlyLauncher& launcher, const QStringList& names, int runs, Load load) {
    std::vector<double> times;
    int starts = 0;
    for (int i = 0; i < runs; ++i) {
        launcher.starts = 0;
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(load(names));
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        starts = launcher.starts;
    }
    std::printf("%s: %d PowerShell start%s per load, median %.0f ms over %d runs\n", label, starts,
                starts == 1 ? "" : "s", median(times), runs);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QStringList names;
    for (const WindowsFeatureInfo& row : BoostService::getToggleableFeatures()) names << row.serviceName;

    CostlyLauncher launcher;
    ProcessLauncher::install(&launcher);
    std::printf("services catalogue: %lld rows, %lld ms per PowerShell start\n",
                static_cast<long long>(names.size()), static_cast<long long>(kStartCost.count()));
    measure("one row at a time", launcher, names, runs, oneByOne);
    measure("one run for all rows", launcher, names, runs, inOneRun);
    ProcessLauncher::install(nullptr);
    return 0;
}
