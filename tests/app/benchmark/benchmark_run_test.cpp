/*
 * Runs the whole benchmark on small workloads against scripted Windows programs, then checks the
 * returned result, the progress reported and what the history holds. What a test arranges
 * (options, launcher answers, a Windows override, files in the home) has to be in place before
 * run(), which blocks until the benchmark coroutine ends. The scene opener and the progress
 * callback write to one shared event list, so their relative order can be checked. The last tests
 * leave the run aside and call the telemetry sampler, its two probes and their parsers directly.
 */
#include "app/services/benchmark/benchmark_run.h"

#include "app/services/benchmark/benchmark_history.h"
#include "app/services/benchmark/benchmark_scores.h"
#include "app/services/boost/probes.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/scoped_env.h"
#include "tests/support/small_workloads.h"
#include "tests/support/temp_home.h"
#include "tests/support/windows_facilities_override.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace vantrel::BenchmarkService {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::FakeProcessLauncher;

// A run on small workloads in a home of its own, every Windows program answered by the fake launcher.
class BenchmarkRun : public testing::TempHomeTest {
protected:
    // Points every usual temporary-folder variable into the test's home, because which one is
    // honoured depends on the platform. The WinSAT store and the program folder go there too, so a
    // test controls WinSAT's figures by writing a file under DataStore.
    void SetUp() override {
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.set(name, home.temp());
        options.sizes = smallWorkloadSizes();
        // Two logical processors keep the multi-core step small and its thread count known: the
        // saved result is expected to report 1 thread used, whatever machine runs the test.
        options.logicalProcessors = 2;
        options.winSatDataStore = home.root() + QStringLiteral("/DataStore");
        options.programFolder = home.root() + QStringLiteral("/program");
    }
    // The scene opener as the benchmark tab gives it: it shows the scene, then completes the slot.
    static QCoro::Task<> showScene(OneShotCompleter<GpuVisualMetrics> slot, GpuVisualMetrics metrics,
                                   std::vector<QString>* events) {
        // The event list comes in as a pointer and the slot by value because a coroutine keeps its
        // parameters in its own frame. This function can therefore resume after the lambda that
        // called it has returned.
        events->push_back(QStringLiteral("scene shown"));
        // The short sleep makes the scene finish later than the call that opened it, so the run
        // really has to wait for the slot instead of finding it already filled.
        co_await QCoro::sleepFor(5ms);
        slot.complete(metrics);
        events->push_back(QStringLiteral("scene closed"));
    }

    // Blocks until the run is over and passes its exception on to the caller. Metrics left at the
    // default stand for a scene that measured nothing, which sends the GPU step to its fallbacks.
    BenchmarkResult run(GpuVisualMetrics scene = kNoGpuVisualMetrics) {
        OneShotCompleter<GpuVisualMetrics> slot;
        // The lambda holds a copy of the completer, and completing that copy fills the value
        // handed to the run below. It is a plain function returning a coroutine, not a coroutine
        // itself, so nothing depends on its captures once it has returned.
        auto opener = [this, slot, scene]() {
            ++sceneOpened;
            return showScene(slot, scene, &events);
        };
        auto progress = [this](const QString& text, double fraction) {
            events.push_back(text);
            fractions.push_back(fraction);
        };
        return await(runFullBenchmark(slot.value(), opener, progress, options));
    }

    // Reads the history back through the service, so a test compares what was stored rather than
    // the object the run returned.
    QList<BenchmarkResult> history() { return await(loadHistory()); }

    testing::ScopedEnv env;
    FakeProcessLauncher launcher;
    BenchmarkRunOptions options;
    // Progress texts and the scene's two markers in the order they happened; it stays readable
    // after a run that threw.
    std::vector<QString> events;
    std::vector<double> fractions;
    int sceneOpened = 0;
};

// Checks the full sequence: two opening steps, three passes of four workloads, then the scene and
// the scores. That makes 18 progress calls, plus the scene's two markers, for 20 events.
TEST_F(BenchmarkRun, ReportsEveryStepAndOpensTheSceneOnceBetweenThem) {
    const BenchmarkResult result = run();

    std::vector<QString> expected{QStringLiteral("Initialisation..."),
                                  QStringLiteral("Mesure des performances en cours...")};
    // The four workloads are repeated inside each pass, not each workload three times in a row.
    // The scene comes after all three passes.
    for (int p = 1; p <= 3; ++p) {
        const QString label = QStringLiteral("Pass %1/3").arg(p);
        for (const char* step :
             {" • Test CPU", " • Test CPU multi-cœurs", " • Test mémoire", " • Test disque"})
            expected.push_back(label + QString::fromUtf8(step));
    }
    expected.push_back(QStringLiteral("Initialisation scène GPU..."));
    // Both scene markers stand between two progress texts: the run announces the scene, waits for
    // it to close and only then reports the next step.
    expected.push_back(QStringLiteral("scene shown"));
    expected.push_back(QStringLiteral("scene closed"));
    expected.push_back(QStringLiteral("Scène GPU cinématique + DX12 benchmark..."));
    expected.push_back(QStringLiteral("Calcul des scores finaux..."));
    expected.push_back(QStringLiteral("Benchmark terminé"));
    EXPECT_EQ(events, expected);
    EXPECT_EQ(sceneOpened, 1);

    // Each pass has a stretch of its own: the bar never goes back when the next pass starts.
    const std::vector<double> expectedFractions{0.02, 0.06, 0.08, 0.12, 0.18, 0.24, 0.26, 0.30, 0.36,
                                                0.42, 0.44, 0.48, 0.54, 0.60, 0.62, 0.65, 0.95, 1.0};
    // The sizes must match before the loop, which indexes both vectors. A pass spans 0.18 of the
    // bar: the first starts at 0.08, the second at 0.26 and the third at 0.44.
    ASSERT_EQ(fractions.size(), expectedFractions.size());
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        EXPECT_NEAR(fractions[i], expectedFractions[i], 1e-12) << i;
        if (i > 0) {
            EXPECT_GT(fractions[i], fractions[i - 1]) << i;
        }
    }
    EXPECT_FALSE(result.id.isEmpty());
}

// Frames the processor drew rank no graphics card: the result names who drew them, and the history keeps
// the name, so no later upload takes the result for a graphics card's.
TEST_F(BenchmarkRun, ASceneDrawnInSoftwareNamesItsRenderer) {
    // The fields are average, highest and lowest rate, frame count, frame time in milliseconds,
    // stutter share and the software renderer's name, which is empty when a graphics card drew the
    // scene.
    GpuVisualMetrics scene{60, 60, 60, 1800, 16.7, 0, {}};
    scene.softwareRenderer = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    const BenchmarkResult result = run(scene);
    EXPECT_EQ(result.softwareRenderer, scene.softwareRenderer);
    // A software scene still counts as a measured GPU, so the result is complete. It is the
    // renderer's name that keeps it from being published.
    EXPECT_FALSE(result.isPartial());
    EXPECT_FALSE(result.isPublishable());
    // No rank among real machines, overall or of the GPU; the processor's own stays.
    EXPECT_EQ(result.overallPercentile, 0.0);
    EXPECT_EQ(result.gpuPercentile, 0.0);
    EXPECT_GE(result.cpuPercentile, 1);
    ASSERT_FALSE(history().isEmpty());
    EXPECT_EQ(history().first().softwareRenderer, scene.softwareRenderer);
}

// Follows one complete run from the scene's metrics to the stored copy. The names and the
// comparison address stay empty, since the run itself fills none of them.
TEST_F(BenchmarkRun, SavesTheUnnamedResultItReturns) {
    const SystemTime before = nowMicros();
    const BenchmarkResult result = run(GpuVisualMetrics{120, 160, 90, 3600, 8.33, 2, {}});

    // The id is the creation time in whole milliseconds since the epoch, cut down rather than
    // rounded: a result created at 1,234.9 ms would get the id 1234.
    EXPECT_EQ(result.id, QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             result.createdAt.time_since_epoch())
                                             .count()));
    EXPECT_GE(result.createdAt, before);
    // Even a run on workloads this small counts as at least one second.
    EXPECT_GE(result.durationSeconds, 1);
    EXPECT_TRUE(result.benchmarkName.isEmpty());
    EXPECT_TRUE(result.machineName.isEmpty());
    EXPECT_TRUE(result.ownerName.isEmpty());
    EXPECT_TRUE(result.compareUrl.isEmpty());
    EXPECT_EQ(result.cpuThreadsUsed, 1);
    EXPECT_GT(result.cpuSingleThread, 0);
    EXPECT_GT(result.cpuMultiThread, 0);
    EXPECT_GT(result.ramBandwidthMBs, 0);
    EXPECT_GT(result.diskReadMBs, 0);
    EXPECT_EQ(result.gpuScore, 8120);
    // A default MeasuredParts means that every part was measured; the tests below switch off a
    // single field to describe what is missing.
    EXPECT_EQ(result.measured, MeasuredParts{});
    EXPECT_TRUE(result.softwareRenderer.isEmpty());
    // Unless the system served the disk read from its cache (Wine does whatever the flags ask), which
    // keeps a result home.
    EXPECT_EQ(result.isPublishable(), !result.diskReadFromCache);
    EXPECT_DOUBLE_EQ(result.gpuFpsAvg, 120);
    EXPECT_EQ(result.gpu3dFrames, 3600);
    EXPECT_EQ(result.gpuStutterPercent, std::optional<double>(2.0));
    EXPECT_EQ(result.totalScore, result.cumulativeScore());
    EXPECT_DOUBLE_EQ(result.maxCpuTemp, 0);
    EXPECT_DOUBLE_EQ(result.maxGpuTemp, 0);
    // A ranked part lies between 1 and 99, both included. That leaves 0 free to mean that there is
    // no rank, as for a scene drawn in software.
    for (const double percentile : {result.overallPercentile, result.cpuPercentile, result.gpuPercentile,
                                    result.ramPercentile, result.diskPercentile}) {
        EXPECT_GE(percentile, 1);
        EXPECT_LE(percentile, 99);
    }
    EXPECT_GE(result.stabilityIndex, 40);
    EXPECT_LE(result.stabilityIndex, 100);

    const QList<BenchmarkResult> saved = history();
    ASSERT_EQ(saved.size(), 1);
    // Compares the whole result, so a field that the history fails to write or read back shows up
    // here when its value differs from the default.
    EXPECT_EQ(saved[0], result);
}

// Nothing measured the GPU: the floor score is kept, marked as no reading, and the history keeps the mark.
TEST_F(BenchmarkRun, WithoutWindowsNoProgramStartsAndTheGpuIsUnmeasured) {
    const testing::WindowsFacilitiesOverride windows{false};
    const BenchmarkResult result = run();
    // The launcher records every call, so the absence of WinSAT is checked over the whole run and
    // not just at the GPU step.
    for (const auto& call : launcher.calls())
        EXPECT_NE(call.program, QStringLiteral("winsat")) << "WinSAT is never started off Windows";
    // 100 is the floor score. The number alone can't tell a very slow card from an absent reading,
    // which is why the measured mark is checked beside it.
    EXPECT_EQ(result.gpuScore, 100);
    EXPECT_EQ(result.measured, MeasuredParts{.gpu = false});
    EXPECT_TRUE(result.isPartial());
    EXPECT_DOUBLE_EQ(result.gpuFpsAvg, 0);
    EXPECT_DOUBLE_EQ(result.peakCpuClockMhz, 0);
    const QList<BenchmarkResult> saved = history();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].measured, result.measured);
}

// A disk worker that fails in every pass (pieces of 0 bytes) measured no disk: the other parts stand.
TEST_F(BenchmarkRun, ADiskWorkerThatFailsEveryPassLeavesTheDiskUnmeasured) {
    // Unlike a failing memory workload, which ends the run with an exception, a failing disk
    // worker costs the result its disk part and nothing else.
    options.sizes.diskPieceBytes = 0;
    const BenchmarkResult result = run(GpuVisualMetrics{120, 160, 90, 3600, 8.33, 2, {}});
    EXPECT_EQ(result.measured, MeasuredParts{.disk = false});
    EXPECT_EQ(result.diskScore, 100);
    EXPECT_DOUBLE_EQ(result.diskReadMBs, 0);
    EXPECT_GT(result.cpuScore, 100);
    // The same scene scores 8120 in the complete run above, so losing the disk leaves the GPU
    // score untouched.
    EXPECT_EQ(result.gpuScore, 8120);
    const QList<BenchmarkResult> saved = history();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved[0].isPartial());
}

// WinSAT's disk figure alone is no measurement of a disk whose worker failed: blended in, it would leave
// 28 % of WinSAT's read as if it were the drive's.
TEST_F(BenchmarkRun, WinSatDoesNotStandInForAFailedDiskWorker) {
    const testing::WindowsFacilitiesOverride windows{true};
    // The file lands in the folder that SetUp gave as WinSAT's data store. Its disk figure of 9000
    // would leave 9000 x 0.28 = 2520 MB/s if it were blended with a failed worker's 0.
    home.file(QStringLiteral("DataStore/formal.xml"),
              "<WinSAT><WinSPR/><CpuScore>9</CpuScore><MemoryScore>50000</MemoryScore><DiskScore>9000</"
              "DiskScore></WinSAT>");
    options.sizes.diskPieceBytes = 0;
    const BenchmarkResult result = run(GpuVisualMetrics{60, 60, 60, 1800, 16.7, 0, {}});
    EXPECT_FALSE(result.measured.disk);
    EXPECT_DOUBLE_EQ(result.diskReadMBs, 0);
    EXPECT_EQ(result.diskScore, 100);
}

// With no scene metrics, the run asks WinSAT's dwm assessment for a frame rate. The figures
// derived from that answer count towards the score but stay out of the recorded result.
TEST_F(BenchmarkRun, AnEmptySceneFallsBackToWinSatAndRecordsOnlyMeasuredRates) {
    const testing::WindowsFacilitiesOverride windows{true};
    launcher.on(
        [](const FakeProcessLauncher::Call& c) {
            // value(0) gives an empty string when a call has no arguments, so a bare winsat call
            // simply doesn't match instead of reading past the list.
            return c.program == QLatin1String("winsat") && c.arguments.value(0) == QLatin1String("dwm");
        },
        [](const FakeProcessLauncher::Call&) {
            return testing::output("> Average FPS: 59.80\n> Frames: 600\n");
        });
    const BenchmarkResult result = run(kNoGpuVisualMetrics);

    EXPECT_DOUBLE_EQ(result.gpuFpsAvg, 59.8);
    EXPECT_EQ(result.gpu3dFrames, 600);
    EXPECT_DOUBLE_EQ(result.gpuFpsMax, 0) << "1.25 x the average is no measured rate";
    EXPECT_DOUBLE_EQ(result.gpuFpsMin, 0);
    // The frame time is recorded because it follows from the measured average alone: 1000 / 59.8
    // is about 16.72 ms.
    EXPECT_NEAR(result.gpuFrameTimeMs, 1000 / 59.8, 1e-9);
    // WinSAT counts frames but times no interval between them: no stutter share, not a 0 %.
    EXPECT_EQ(result.gpuStutterPercent, std::nullopt);
    EXPECT_EQ(history().value(0).gpuStutterPercent, std::nullopt);
    // The score still counts the filled-in rates.
    EXPECT_EQ(result.gpuScore, _computeGpuScore({59.8, 74.75, 38.87, 600, 1000 / 59.8, 0, {}}, std::nullopt));
}

TEST_F(BenchmarkRun, TheComputeLoopIsScoredButNeverRecordedAsFrames) {
    const testing::WindowsFacilitiesOverride windows{true};
    // With no scene and no WinSAT, the PowerShell compute loop is what remains. Its script is
    // recognised by a fragment of its text, and its answer of 250.5 lifts the score above the
    // floor.
    launcher.failToStart(QStringLiteral("winsat"));
    launcher.onScript(QStringLiteral("CreateRunspacePool"), QByteArray("250.5"));
    const BenchmarkResult result = run(kNoGpuVisualMetrics);
    EXPECT_GT(result.gpuScore, 100);
    EXPECT_TRUE(result.measured.gpu) << "the loop answered";
    // The loop draws no frames, so its figure must not appear as a rate, a frame count or a frame
    // time.
    EXPECT_DOUBLE_EQ(result.gpuFpsAvg, 0);
    EXPECT_EQ(result.gpu3dFrames, 0);
    EXPECT_DOUBLE_EQ(result.gpuFrameTimeMs, 0);
}

// The memory's size and speed that Windows did not give are kept with why, in the reading's own words,
// and the history gives the cause back; a figure that was read has none.
struct RamUnreadCase {
    const char* name;
    std::function<void(FakeProcessLauncher&)> answer;
    // Size and speed can fail separately: a case may have the size read while the speed is still
    // missing.
    bool sizeRead;
    const char* sizeCause;  // "" where the size was read
    const char* speedCause;
};

// BenchmarkRun is already a gtest test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class BenchmarkRamUnread : public BenchmarkRun, public ::testing::WithParamInterface<RamUnreadCase> {};

TEST_P(BenchmarkRamUnread, KeepsWhyTheMemoryWentUnread) {
    const testing::WindowsFacilitiesOverride windows{true};
    launcher.onScript(BoostService::kCpuUsageScript, QByteArray("35.5"));
    GetParam().answer(launcher);
    const BenchmarkResult result = run(GpuVisualMetrics{60, 60, 60, 1800, 16.7, 0, {}});
    // The speed is 0 in all the cases, while the size is positive just where the case says it was
    // read. The causes are compared as exact text.
    EXPECT_EQ(result.ramInstalledGb > 0, GetParam().sizeRead);
    EXPECT_EQ(result.ramFrequencyMhz, 0);
    EXPECT_EQ(result.ramInstalledUnread, QString::fromUtf8(GetParam().sizeCause));
    EXPECT_EQ(result.ramFrequencyUnread, QString::fromUtf8(GetParam().speedCause));
    const QList<BenchmarkResult> stored = history();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().ramInstalledUnread, result.ramInstalledUnread);
    EXPECT_EQ(stored.first().ramFrequencyUnread, result.ramFrequencyUnread);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, BenchmarkRamUnread,
    ::testing::Values(
        // As under Wine: its PowerShell ends without running a script.
        RamUnreadCase{"powerShellRunsNothing",
                      [](FakeProcessLauncher& l) { l.setPowerShellRunsNothing(true); }, false,
                      "PowerShell s'est terminé sans exécuter le script.",
                      "PowerShell s'est terminé sans exécuter le script."},
        RamUnreadCase{"powerShellMissing",
                      [](FakeProcessLauncher& l) { l.failToStart(QStringLiteral("powershell")); }, false,
                      "PowerShell n'a pas pu être lancé (le programme est introuvable)",
                      "PowerShell n'a pas pu être lancé (le programme est introuvable)"},
        RamUnreadCase{"modulesRefused",
                      [](FakeProcessLauncher& l) {
                          // A callable answer is used here because the case needs an exit code of
                          // 1 and an error text, which the expected cause then quotes after its
                          // own prefix.
                          l.onScript(BoostService::kRamModulesScript, [](const FakeProcessLauncher::Call&) {
                              return ProcessResult{1, {}, QByteArray("Accès refusé"), false, false};
                          });
                          // The usage reading gives total and free memory in KiB. With no module
                          // list, the size still comes from this total: 16,777,216 KiB is 16 GiB.
                          l.onScript(BoostService::kRamUsageScript, QByteArray("16777216,4000000"));
                      },
                      true, "", "la lecture a échoué : Accès refusé"},
        RamUnreadCase{"noModuleDescribed",
                      [](FakeProcessLauncher& l) {
                          // The script succeeds but lists nothing, which has a cause of its own,
                          // distinct from a script that failed.
                          l.onScript(BoostService::kRamModulesScript, QByteArray(""));
                          l.onScript(BoostService::kRamUsageScript, QByteArray("16777216,4000000"));
                      },
                      true, "", "Windows n'a décrit aucune barrette mémoire"},
        RamUnreadCase{"modulesWithoutSpeed",
                      [](FakeProcessLauncher& l) {
                          // The second field is the speed and the third the size in bytes. A speed
                          // of 0 counts as not given, while the 8,589,934,592 bytes still yield a
                          // size of 8 GiB.
                          l.onScript(BoostService::kRamModulesScript,
                                     QByteArray("K|||0|||8589934592|||26|||8|||A0|||P\r\n"));
                      },
                      true, "", "Windows n'a pas donné la vitesse des barrettes mémoire"}),
    [](const auto& info) { return std::string(info.param.name); });

// Scripts an answer for each reading at once and checks that every figure reaches its own field of
// the result.
TEST_F(BenchmarkRun, BlendsWinSatAndReadsMemoryAndTelemetry) {
    const testing::WindowsFacilitiesOverride windows{true};
    home.file(QStringLiteral("DataStore/formal.xml"),
              "<WinSAT><WinSPR/><CpuScore>9</CpuScore><MemoryScore>50000</MemoryScore><DiskScore>9000</"
              "DiskScore></WinSAT>");
    // Two modules of 8 GiB give the 16.0 expected below, and their speeds are averaged: (3200 +
    // 2400) / 2 = 2800. The usage total of 16,000,000 KiB would give about 15.3, so the module
    // list takes precedence for the size.
    launcher.onScript(
        BoostService::kRamModulesScript,
        QByteArray("K|||3200|||8589934592|||26|||8|||A0|||P\r\nK|||2400|||8589934592|||26|||8|||B0|||P\r\n"));
    launcher.onScript(BoostService::kCpuUsageScript, QByteArray("35.5"));
    launcher.onScript(BoostService::kRamUsageScript, QByteArray("16000000,4000000"));
    launcher.onScript(QStringLiteral("CurrentClockSpeed"), QByteArray("3600|||144\r\n"));
    launcher.onScript(QStringLiteral("Utilization Percentage"), QByteArray("12,5\r\n"));
    const BenchmarkResult result = run(GpuVisualMetrics{60, 60, 60, 1800, 16.7, 0, {}});

    EXPECT_DOUBLE_EQ(result.ramInstalledGb, 16.0);
    EXPECT_EQ(result.ramFrequencyMhz, 2800);
    EXPECT_DOUBLE_EQ(result.maxCpuUsage, 35.5);
    // Memory in use is the total less the free part: (16,000,000 - 4,000,000) / 16,000,000 = 75 %.
    EXPECT_DOUBLE_EQ(result.maxRamUsage, 75.0);
    EXPECT_DOUBLE_EQ(result.peakCpuClockMhz, 3600);
    EXPECT_DOUBLE_EQ(result.peakGpuClockMhz, 144);
    EXPECT_DOUBLE_EQ(result.maxGpuUsage, 12.5);
    // A quarter of the bandwidth is WinSAT's 50,000, whatever the small passes measured.
    EXPECT_GT(result.ramBandwidthMBs, 12'500);
    // WinSAT's share alone is 9000 x 0.28 = 2520, so anything above it has to come from the
    // drive's own measured read.
    EXPECT_GT(result.diskReadMBs, 9000 * 0.28);
}

TEST_F(BenchmarkRun, AFailingSaveFailsTheRunAndSavesNothing) {
    // A plain file takes the place of the folder that the history needs, so the save can't
    // succeed.
    home.file(QStringLiteral("Documents/Vantrel"), "not a folder");
    EXPECT_THROW(run(), std::runtime_error);
    // The last text is the score step: the run announces its end only once the save has gone
    // through. The file that blocked the save must also still be there, not replaced by a folder.
    EXPECT_EQ(events.back(), QStringLiteral("Calcul des scores finaux..."));
    EXPECT_TRUE(QFileInfo(home.documents() + QStringLiteral("/Vantrel")).isFile());
}

TEST_F(BenchmarkRun, AMemoryWorkloadThatFailsEndsTheRunBeforeAnySave) {
    // A buffer of 1000 bytes makes the memory workload throw. That happens during the passes,
    // before the scene's turn, so the scene stays unopened and the history empty.
    options.sizes.ramBufferBytes = 1000;
    EXPECT_THROW(run(), std::invalid_argument);
    EXPECT_EQ(sceneOpened, 0);
    EXPECT_TRUE(history().isEmpty());
}

// The memory test peaks past a gigabyte by design: whichever way a run ends, what it took goes back once.
struct EndingCase {
    const char* name;
    // Receives both the options and the home, since one ending is brought about by a workload size
    // and another by a file in the way.
    std::function<void(BenchmarkRunOptions&, testing::TempHome&)> arrange;
    bool fails;
};

class BenchmarkRunEnding : public BenchmarkRun, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(BenchmarkRunEnding, GivesBackWhatItTookOnce) {
    // The count is atomic so that it holds whichever thread gives the memory back. Expecting
    // exactly 1 catches both an ending that forgets to and one that does it twice.
    std::atomic<int> givenBack{0};
    options.giveBack = [&givenBack](const platform::MemoryFootprint&) { ++givenBack; };
    GetParam().arrange(options, home);
    if (GetParam().fails)
        EXPECT_ANY_THROW(run());
    else
        EXPECT_NO_THROW(run());
    EXPECT_EQ(givenBack.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, BenchmarkRunEnding,
    ::testing::Values(EndingCase{"Completed", [](BenchmarkRunOptions&, testing::TempHome&) {}, false},
                      EndingCase{"SaveRefused",
                                 [](BenchmarkRunOptions&, testing::TempHome& home) {
                                     home.file(QStringLiteral("Documents/Vantrel"), "not a folder");
                                 },
                                 true},
                      EndingCase{"MemoryWorkloadFailed",
                                 [](BenchmarkRunOptions& options, testing::TempHome&) {
                                     options.sizes.ramBufferBytes = 1000;
                                 },
                                 true}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// --- Telemetry ---
class Telemetry : public ::testing::Test {
protected:
    // The probes are Windows readings, so Windows is declared present for every test of this
    // fixture.
    testing::WindowsFacilitiesOverride windows{true};
    FakeProcessLauncher launcher;
};

// Checks how the probes are launched, not what they return, so no answer is scripted and both
// results are dropped. Awaiting one before the other fixes the order of the recorded calls.
TEST_F(Telemetry, ProbeCommandLinesWaitTenSecondsAtMost) {
    (void)await(_readCpuGpuClock());
    (void)await(_readGpuUtilization());
    // Stops the test here if a call is missing, because the lines below index the list.
    ASSERT_EQ(launcher.calls().size(), 2u);
    EXPECT_EQ(launcher.calls()[0].program, QStringLiteral("powershell"));
    EXPECT_TRUE(launcher.calls()[0].commandText().endsWith(kCpuGpuClockScript));
    EXPECT_TRUE(launcher.calls()[1].commandText().endsWith(kGpuUtilizationScript));
    for (const auto& call : launcher.calls()) EXPECT_EQ(call.options.timeoutMs, 10'000);
}

TEST_F(Telemetry, ASampleRaisesOnlyWhatItReadsHigher) {
    launcher.onScript(BoostService::kCpuUsageScript, QByteArray("35.5"));
    launcher.onScript(BoostService::kRamUsageScript, QByteArray("1000,500"));
    launcher.onScript(QStringLiteral("CurrentClockSpeed"), QByteArray("3600|||60"));
    launcher.onScript(QStringLiteral("Utilization Percentage"), QByteArray("7.5"));
    // The fields are processor, GPU and memory use, then processor and GPU clock. GPU use rises
    // from 5 to 7.5 and memory from 10 to (1000 - 500) / 1000 = 50 %, while 35.5, 3600 and 60 stay
    // below their maxima.
    const TelemetryMaxima maxima = await(sampleTelemetry(TelemetryMaxima{50, 5, 10, 4000, 144}));
    EXPECT_EQ(maxima, (TelemetryMaxima{50, 7.5, 50, 4000, 144}));
}

// A probe that can't start must neither throw out of the sampler nor count as a reading of 0.
TEST_F(Telemetry, FailedReadingsLeaveTheMaximaAsTheyWere) {
    launcher.failToStart(QStringLiteral("powershell"));
    const TelemetryMaxima before{50, 5, 10, 4000, 144};
    EXPECT_EQ(await(sampleTelemetry(before)), before);
}

// A figure that does not parse is no sample: it must not read as a clock of 0.
struct ClockCase {
    const char* name;
    const char* output;
    // The two halves are optional separately, so one bad figure doesn't discard the other. An
    // empty sample means that neither was read.
    ClockSample sample;
};
class ClockOutput : public ::testing::TestWithParam<ClockCase> {};
TEST_P(ClockOutput, SplitsOnTheMarker) {
    EXPECT_EQ(_parseCpuGpuClock(QString::fromUtf8(GetParam().output)), GetParam().sample);
}
// Spaces and line ends around a figure are ignored, and a decimal comma reads as a point. Without
// the marker even a valid 4200 is dropped, since nothing tells which clock it belongs to.
INSTANTIATE_TEST_SUITE_P(Outputs, ClockOutput,
                         ::testing::Values(ClockCase{"Both", "3600|||144\r\n", {3600, 144}},
                                           ClockCase{"Spaces", " 4200 ||| 59.94 ", {4200, 59.94}},
                                           ClockCase{"DecimalComma", "4200|||59,94", {4200, 59.94}},
                                           ClockCase{"SecondMissing", "4200|||", {4200, std::nullopt}},
                                           ClockCase{"FirstJunk", "n/a|||144", {std::nullopt, 144}},
                                           ClockCase{"NoMarker", "4200", {}}, ClockCase{"Empty", "", {}},
                                           ClockCase{"Garbage", "x|||y|||z", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UtilizationCase {
    const char* name;
    const char* output;
    // Empty when the output is no number, which is different from 0, the valid reading of an idle
    // GPU.
    std::optional<double> value;
};
class UtilizationOutput : public ::testing::TestWithParam<UtilizationCase> {};
TEST_P(UtilizationOutput, ReadsOneNumber) {
    EXPECT_EQ(_parseGpuUtilization(QString::fromUtf8(GetParam().output)), GetParam().value);
}
// Counter output may follow the system's language, so 12,5 and 12.5 must read alike, while an
// error message must give no value.
INSTANTIATE_TEST_SUITE_P(
    Outputs, UtilizationOutput,
    ::testing::Values(UtilizationCase{"Dot", "12.5\r\n", 12.5},
                      UtilizationCase{"FrenchComma", "12,5\r\n", 12.5}, UtilizationCase{"Zero", "0", 0},
                      UtilizationCase{"Empty", "", std::nullopt},
                      UtilizationCase{"Error", "Get-Counter : introuvable", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::BenchmarkService
