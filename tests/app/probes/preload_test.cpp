/*
 * Checks that the warm-up of the boost screen's data launches its readings together and in a fixed
 * order, and that their failures stay inside it. A launcher put in place of the real one records
 * each decoded script and counts the runs in flight; the tests await the warm-up, then read those
 * records.
 */
#include "app/platform/process_launcher.h"
#include "app/services/boost/power_plans.h"
#include "app/services/boost/probes.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/startup_entries.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace vantrel::BoostService {
namespace {

using testing::await;

// Answers every PowerShell run after a short delay, so runs that start together overlap; records the
// order in which scripts started and how many ran at once.
class SlowLauncher final : public ProcessLauncher {
public:
    // Installed for the object's lifetime. The destructor installs null rather than an earlier
    // launcher, so two of these must not overlap.
    SlowLauncher() { ProcessLauncher::install(this); }
    ~SlowLauncher() override { ProcessLauncher::install(nullptr); }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions) override {
        // Thrown before anything is recorded, and inside a coroutine, so the caller meets it when
        // it awaits the task.
        if (failing) throw ProcessStartError(program, QStringLiteral("absent"));
        // The script as its reading composed it, without the runner's completion wrap.
        const QString full = testing::FakeProcessLauncher::decodeEncodedCommand(arguments);
        const std::optional<RecordedScript> split = _splitCompletionRecord(full);
        started << (split ? split->script : full);
        // Counted before the first suspension: a second run starting during the 20 ms sleep of the
        // first makes running 2 and peak 2, while runs made one after another would leave peak at
        // 1.
        peak = std::max(peak, ++running);
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        --running;
        co_return ProcessResult{0, {}, {}, false, false};
    }
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }

    QStringList started;
    int running = 0;
    int peak = 0;
    bool failing = false;
};

TEST(Preload, StartsTheFourteenReadingsAtOnceInTheirOrder) {
    SlowLauncher launcher;
    EXPECT_NO_THROW(await(preloadBoostModeData()));

    using Is = std::function<bool(const QString&)>;
    // Matching the end of the script tolerates whatever the runner puts in front of it.
    const auto endsWith = [](QString script) -> Is {
        return [script](const QString& s) { return s.endsWith(script); };
    };
    const auto reads = [](const char* value) -> Is {
        return [value](const QString& s) { return s.contains(QLatin1String(value)); };
    };
    const std::vector<std::pair<const char*, Is>> order{
        {"getPcConfig", endsWith(kBoardScript)},
        {"getRamUsage", endsWith(kRamUsageScript)},
        {"getCpuUsage", endsWith(kCpuUsageScript)},
        {"getDiskUsage", endsWith(kDiskUsageScript)},
        {"getSystemUptime", endsWith(kBootSecondsScript)},
        {"getProcessCount", endsWith(kProcessCountScript)},
        {"getRamModules", endsWith(kRamModulesScript)},
        {"getNetworkInfo", endsWith(kNetworkInfoScript)},
        {"getStartupEntries", endsWith(kStartupEntriesScript)},
        {"getCurrentPowerPlan", endsWith(kActiveSchemeScript)},
        {"isGameModeEnabled", reads("'AutoGameModeEnabled'")},
        {"areBackgroundAppsEnabled", reads("'GlobalUserDisabled'")},
        {"isTransparencyEnabled", reads("'EnableTransparency'")},
        {"isAnimationEnabled", reads("'MinAnimate'")},
    };
    // ASSERT, because the loop below indexes the list and a shorter one would be read out of
    // bounds. More runs than fourteen are accepted, but the first fourteen must match by position.
    ASSERT_GE(launcher.started.size(), 14);
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_TRUE(order[i].second(launcher.started[int(i)])) << i << ": " << order[i].first;
    }
    EXPECT_GE(launcher.peak, 14) << "every reading runs at the same time";
    EXPECT_EQ(launcher.running, 0) << "the warm-up ends only after every reading";
}

TEST(Preload, SwallowsEveryFailure) {
    SlowLauncher launcher;
    // Every launch now throws, and none of those errors may come out of the await.
    launcher.failing = true;
    EXPECT_NO_THROW(await(preloadBoostModeData()));
}

}  // namespace
}  // namespace vantrel::BoostService
