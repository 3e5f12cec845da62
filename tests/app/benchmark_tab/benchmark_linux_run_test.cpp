// A benchmark started from tab 13 on Linux with the real engine (small workloads), the real GPU scene
// and the real upload to the fake web service: the Windows sources give nothing, and nothing shown
// claims they did.
#include "app/services/benchmark/benchmark_history.h"
#include "app/widgets/gpu_scene/gpu_cinematic_benchmark.h"
#include "tests/app/benchmark_tab/benchmark_tab_fixture.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/small_workloads.h"
#include "tests/support/temp_home.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace benchmark_linux_run_test {

using namespace std::chrono_literals;

class BenchmarkLinuxRun : public BenchmarkTabTest {
protected:
    TempHome home;
    FakeWebService web;

    static QCoro::Task<BenchmarkResult> smallRun(OneShotValue<GpuVisualMetrics> metrics,
                                                 BenchmarkService::SceneOpener opener,
                                                 BenchmarkService::BenchmarkProgress progress) {
        BenchmarkService::BenchmarkRunOptions options;
        options.sizes = BenchmarkService::smallWorkloadSizes();
        return BenchmarkService::runFullBenchmark(std::move(metrics), std::move(opener), std::move(progress),
                                                  options);
    }
    static QCoro::Task<GpuVisualMetrics> shortScene(QWidget* context) {
        return runGpuCinematicBenchmark(context, 1500ms);
    }
    static QCoro::Task<std::optional<QString>> named(QWidget*, QString, QColor, QString) {
        co_return QStringLiteral("Sous Linux");
    }
    QString telValue(const QString& label) const {
        for (QWidget* row : findAll(QStringLiteral("benchTelRow"))) {
            if (labelText(row->findChild<QLabel*>(QStringLiteral("benchTelLabel"))) == label)
                return labelText(row->findChild<QLabel*>(QStringLiteral("benchTelValue")));
        }
        return QStringLiteral("<none>");
    }
};

// Here the scene's frames are the processor's (QPainter without OpenGL offscreen, llvmpipe under Xvfb):
// the result says so, stays in the history and never reaches the web service.
TEST_F(BenchmarkLinuxRun, RealWorkloadsAndSceneAreNamedStoredAndKeptFromTheWebService) {
    web.on("POST", "/api/account.php?action=submit-benchmark",
           FakeWebService::Reply::json({{"compare_url", "https://vantrel.example/c/linux"}}));
    boosttabs::BenchmarkServices services = boosttabs::BenchmarkServices::live();
    services.runFullBenchmark = &smallRun;
    services.runGpuScene = &shortScene;
    services.promptName = &named;
    services.account = [] {
        return boosttabs::BenchmarkAccount{QString(), QString(), QStringLiteral("Thomas")};
    };
    openWith(services);
    click(QStringLiteral("benchRunCard"));
    ASSERT_TRUE(eventually([&] { return !module()->running(); }, 120000));
    ASSERT_TRUE(eventually([&] { return module()->detailOpen(); }, 30000));
    QTest::qWait(200);  // an upload started without waiting would have been made by now
    settle();

    EXPECT_EQ(screen->currentTab(), kBenchmarkHistoryTab);
    ASSERT_NE(find(QStringLiteral("benchDetail")), nullptr);
    const QList<BenchmarkResult> stored = await(BenchmarkService::loadHistory());
    ASSERT_EQ(stored.size(), 1);
    const BenchmarkResult& result = stored.first();
    EXPECT_EQ(result.benchmarkName, QStringLiteral("Sous Linux"));
    EXPECT_EQ(result.ownerName, QStringLiteral("Thomas"));
    EXPECT_GT(result.cpuSingleThread, 0);
    // The scene measured frames, drawn by the processor; the memory modules (a Windows reading) gave
    // nothing and say so.
    EXPECT_GT(result.gpu3dFrames + static_cast<std::int64_t>(result.gpuFpsAvg), 0);
    EXPECT_FALSE(result.softwareRenderer.isEmpty());
    EXPECT_FALSE(result.isPublishable());
    EXPECT_EQ(result.ramInstalledGb, 0.0);
    EXPECT_EQ(result.ramFrequencyMhz, 0);
    EXPECT_EQ(telValue(QStringLiteral("RAM installée")), QStringLiteral("non lu"));
    EXPECT_EQ(telValue(QStringLiteral("Fréquence RAM")), QStringLiteral("non lu"));
    // Why is said: here no Windows PowerShell to ask.
    EXPECT_TRUE(labelText(find(QStringLiteral("benchRamUnreadNote")))
                    .startsWith(QStringLiteral("RAM installée et fréquence non lues : ")));
    EXPECT_TRUE(web.requestsTo("/api/account.php", "submit-benchmark").empty());
    EXPECT_TRUE(result.compareUrl.isEmpty());
    EXPECT_TRUE(
        labelText(find(QStringLiteral("benchPartialNote")))
            .startsWith(QStringLiteral("GPU mesuré par un rendu logiciel (") + result.softwareRenderer))
        << labelText(find(QStringLiteral("benchPartialNote"))).toStdString();
    EXPECT_FALSE(find(QStringLiteral("benchWebButton"))->isEnabled());
}

}  // namespace benchmark_linux_run_test
}  // namespace vantrel::testing
