/*
 * Checks how the GPU benchmark gets its figures from the rendered scene, from WinSAT, from a
 * PowerShell compute loop and from the DX12 helper. Text parsers are tested first on fixed
 * outputs, then the whole chain runs against a fake launcher that records each call. A scene with
 * frames is taken as it is; otherwise WinSAT's desktop and Direct3D runs are merged, and the
 * compute loop steps in when they give no average. Two readings travel side by side: the scored
 * one may hold estimates, the measured one keeps what was really reported.
 */
#include "app/services/benchmark/benchmark_gpu.h"

#include "app/platform/windows_facilities.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"
#include "tests/support/windows_facilities_override.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vantrel::BenchmarkService {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::FakeProcessLauncher;

// --- Frame rates in WinSAT's output ---
struct FpsCase {
    const char* name;
    // Raw program output, line ends included, since WinSAT's text may come with either \n or \r\n.
    const char* output;
    // Whether the callback is expected at all; an output without any frame figure must not trigger
    // it.
    bool called;
    // The four figures are the average, highest and lowest rate, then the frame count; 0 means not
    // known.
    FpsReading scored;
    FpsReading measured;
};
class WinSatFps : public ::testing::TestWithParam<FpsCase> {};
TEST_P(WinSatFps, ReadsLinesAndFillsGapsForTheScoreOnly) {
    // The count is needed because both readings stay at their defaults when the callback never
    // comes, which looks the same as a callback with empty readings.
    int calls = 0;
    FpsReading scored, measured;
    _parseWinSatFps(QString::fromUtf8(GetParam().output), [&](const FpsReading& s, const FpsReading& m) {
        ++calls;
        scored = s;
        measured = m;
    });
    EXPECT_EQ(calls, GetParam().called ? 1 : 0);
    EXPECT_EQ(scored, GetParam().scored);
    EXPECT_EQ(measured, GetParam().measured);
}
// Gaps in the scored reading are filled from the average: 60 fps gives a highest of 75 (x 1.25), a
// lowest of 39 (x 0.65) and 300 frames (x 5). Repeated lines keep the largest average and peak and
// the smallest lowest rate above zero, so 20, 25 and 0 give 20; 55.5 x 5 = 277.5 frames rounds to
// 278. Without an average nothing is filled, as FramesAlone shows.
INSTANTIATE_TEST_SUITE_P(
    Outputs, WinSatFps,
    ::testing::Values(FpsCase{"EveryFigure",
                              "Average FPS: 59.80\nMax FPS: 75\nMin FPS: 31.5\nFrames: 600\n",
                              true,
                              {59.8, 75, 31.5, 600},
                              {59.8, 75, 31.5, 600}},
                      FpsCase{"BareRate", "> Rendering at 60 fps\n", true, {60, 75, 39, 300}, {60, 0, 0, 0}},
                      FpsCase{"NothingKnown",
                              "> Running: Desktop Window Manager Assessment\n> Run Time 00:00:10.53\n",
                              false,
                              {},
                              {}},
                      FpsCase{"LargestAverageSmallestLowest",
                              "avg fps 40\naverage fps: 55.5\npeak fps = 90\nmax fps 80\nlow fps: 20\nmin "
                              "fps: 25\nmin fps: 0\n",
                              true,
                              {55.5, 90, 20, 278},
                              {55.5, 90, 20, 0}},
                      FpsCase{"FramesAlone", "Total frames: 500\r\n", true, {0, 0, 0, 500}, {0, 0, 0, 500}},
                      FpsCase{"TrailingDot", "Average FPS: 60.\r\n", true, {60, 75, 39, 300}, {60, 0, 0, 0}},
                      FpsCase{"WindowsLineEnds",
                              "Average FPS: 30\r\nFrames: 90\r\n",
                              true,
                              {30, 37.5, 19.5, 90},
                              {30, 0, 0, 90}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(D3dScore, ReadsTheFirstScoreWord) {
    // Neither the 3 in Direct3D nor the later score of 3 may be taken for the figure.
    EXPECT_DOUBLE_EQ(_parseD3dScore(QStringLiteral("> Direct3D Score: 9.9\n> other score 3")), 9.9);
    // The word alone, with no number after it, counts as no score and gives 0.
    EXPECT_DOUBLE_EQ(_parseD3dScore(QStringLiteral("> Scores are below")), 0.0);
    EXPECT_DOUBLE_EQ(_parseD3dScore(QString()), 0.0);
}

// --- The DX12 helper's answer ---
struct Dx12Case {
    const char* name;
    const char* output;
    // An empty optional means the whole answer is rejected, whereas 0.0 means it is accepted but
    // carries no figure.
    std::optional<double> gflops;
};
class Dx12Output : public ::testing::TestWithParam<Dx12Case> {};
TEST_P(Dx12Output, KeepsOnlyASuccessfulWellTypedAnswer) {
    const std::optional<Dx12Result> result = _parseDx12Output(QString::fromUtf8(GetParam().output));
    // Stops here on a mismatch, so that the expected figure read below is known to hold a value.
    ASSERT_EQ(result.has_value(), GetParam().gflops.has_value());
    if (result) {
        EXPECT_DOUBLE_EQ(result->computeGflops, *GetParam().gflops);
    }
}
// A missing or null figure reads as 0, but a field of the wrong type spoils the whole answer, even
// one that is not the figure itself, such as a text in vramTotalMb or a number in gpuName. The
// text "true" is not accepted for success.
INSTANTIATE_TEST_SUITE_P(
    Outputs, Dx12Output,
    ::testing::Values(
        Dx12Case{
            "Full",
            R"({"success":true,"gpuName":"RTX","vramTotalMb":8192,"vramUsedMb":512.5,"computeGflops":5000})",
            5000.0},
        Dx12Case{"Spaces", "  \n{\"success\":true,\"computeGflops\":12.5}\n", 12.5},
        Dx12Case{"NoFigure", R"({"success":true})", 0.0},
        Dx12Case{"NullFigure", R"({"success":true,"computeGflops":null})", 0.0},
        Dx12Case{"FigureAsText", R"({"success":true,"computeGflops":"5000"})", std::nullopt},
        Dx12Case{"VramAsText", R"({"success":true,"vramTotalMb":"8 Go","computeGflops":10})", std::nullopt},
        Dx12Case{"NameNotText", R"({"success":true,"gpuName":3,"computeGflops":10})", std::nullopt},
        Dx12Case{"NoSuccess", R"({"success":false,"computeGflops":5000})", std::nullopt},
        Dx12Case{"SuccessAsText", R"({"success":"true","computeGflops":5000})", std::nullopt},
        Dx12Case{"Empty", "  ", std::nullopt}, Dx12Case{"NotJson", "Erreur D3D12", std::nullopt},
        Dx12Case{"Array", "[1,2]", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Windows programs, answered by the fake launcher ---
class GpuSources : public testing::TempHomeTest {
protected:
    // Makes the code under test believe Windows programs are available, so these tests do not
    // depend on the system they run on.
    testing::WindowsFacilitiesOverride windows{true};

    static bool isWinSat(const FakeProcessLauncher::Call& call, const char* mode) {
        // value(0) gives an empty string when there are no arguments, so such a call simply does
        // not match.
        return call.program == QLatin1String("winsat") && call.arguments.value(0) == QLatin1String(mode);
    }
    // The lambdas keep the bare pointers, so both texts must outlive the launcher's use of them;
    // string literals and the parameter tables do.
    void winSatAnswers(const char* mode, const char* output) {
        launcher.on([mode](const FakeProcessLauncher::Call& c) { return isWinSat(c, mode); },
                    [output](const FakeProcessLauncher::Call&) { return testing::output(output); });
    }
    void winSatFails(const char* mode) {
        // The return type is spelled out because a lambda that only throws would otherwise be
        // deduced as returning void.
        launcher.on([mode](const FakeProcessLauncher::Call& c) { return isWinSat(c, mode); },
                    [](const FakeProcessLauncher::Call&) -> ProcessResult {
                        throw ProcessStartError(QStringLiteral("winsat"), QStringLiteral("not found"));
                    });
    }
    FakeProcessLauncher launcher;
};

TEST_F(GpuSources, DesktopAndDirect3dCommandLines) {
    (void)await(_gpu3dStress());
    // At least two, because a run without any average goes on to the compute loop and may add a
    // call.
    ASSERT_GE(launcher.calls().size(), 2u);
    // The order is part of the check: the desktop assessment comes first and Direct3D second, each
    // with a limit of two minutes.
    const auto& dwm = launcher.calls()[0];
    EXPECT_EQ(dwm.program, QStringLiteral("winsat"));
    EXPECT_EQ(dwm.arguments.join(u' '), QStringLiteral("dwm -totalobj 200 -totaltex 150 -frames 500"));
    EXPECT_EQ(dwm.options.timeoutMs, 120'000);
    const auto& d3d = launcher.calls()[1];
    EXPECT_EQ(d3d.arguments.join(u' '),
              QStringLiteral("d3d -totalobj 300 -totaltex 200 -objs C(500) -objs T(500) -texw 256 -texh 256 "
                             "-frames 600 -noaliasing"));
    EXPECT_EQ(d3d.options.timeoutMs, 120'000);
}

TEST_F(GpuSources, Direct3dMergesIntoTheDesktopFigures) {
    winSatAnswers("dwm", "Average FPS: 50\nMax FPS: 70\nMin FPS: 30\nFrames: 500\n");
    winSatAnswers("d3d", "Average FPS: 45\nMax FPS: 90\nMin FPS: 25\nFrames: 600\n");
    const Gpu3dStress stress = await(_gpu3dStress());
    // The merge keeps the larger average (50 over 45), the larger peak (90 over 70) and the
    // smaller lowest rate (25 under 30), and adds the frames: 500 + 600 = 1100. Nothing is
    // estimated, so both readings agree.
    EXPECT_EQ(stress.scored, (FpsReading{50, 90, 25, 1100}));
    EXPECT_EQ(stress.measured, (FpsReading{50, 90, 25, 1100}));
    EXPECT_EQ(launcher.calls().size(), 2u) << "no compute loop once there is an average";
}

struct LiftCase {
    const char* name;
    const char* d3d;
    // Average after the Direct3D score has been turned into a rate and compared with the frame
    // rate.
    double scoredAverage;
    // Average as printed by WinSAT, which the score must never touch.
    double measuredAverage;
};
class Direct3dScoreLift : public GpuSources, public ::testing::WithParamInterface<LiftCase> {};
TEST_P(Direct3dScoreLift, RaisesTheScoredAverageOnly) {
    // With the desktop run out of the way, the averages can come from the Direct3D output alone.
    winSatFails("dwm");
    winSatAnswers("d3d", GetParam().d3d);
    const Gpu3dStress stress = await(_gpu3dStress());
    EXPECT_DOUBLE_EQ(stress.scored.average, GetParam().scoredAverage);
    EXPECT_DOUBLE_EQ(stress.measured.average, GetParam().measuredAverage);
}
// A score counts as eight frames per second a point and replaces a lower average: 10 gives 80,
// which lifts 40 but leaves 120 alone. With no rate printed, 6.5 gives 52 for the score and the
// measured average stays 0.
INSTANTIATE_TEST_SUITE_P(
    Outputs, Direct3dScoreLift,
    ::testing::Values(LiftCase{"Lifted", "Average FPS: 40\nDirect3D Score: 10\n", 80, 40},
                      LiftCase{"HighEnough", "Average FPS: 120\nD3D score 10\n", 120, 120},
                      LiftCase{"ScoreAlone", "> D3D Score: 6.5\n", 52, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpuSources, ComputeLoopStandsInForTheScoreButIsNoFrameRate) {
    winSatFails("dwm");
    winSatFails("d3d");
    // The launcher recognises the compute loop by a word of its script, as the program is just
    // powershell.
    launcher.onScript(QStringLiteral("CreateRunspacePool"), QByteArray("250.5\r\n"));
    const Gpu3dStress stress = await(_gpu3dStress());
    EXPECT_DOUBLE_EQ(stress.scored.average, 250.5);
    // The loop's figure is spread with factors of its own, not those used for WinSAT: 250.5 x 1.15
    // = 288.075, x 0.75 = 187.875, and x 3 = 751.5 frames, rounded to 752.
    EXPECT_DOUBLE_EQ(stress.scored.highest, 288.075);
    EXPECT_DOUBLE_EQ(stress.scored.lowest, 187.875);
    EXPECT_EQ(stress.scored.frames, 752);
    // The loop draws no frames, so nothing of it may appear as a measured rate.
    EXPECT_EQ(stress.measured, FpsReading{});

    const auto& compute = launcher.calls().back();
    EXPECT_EQ(compute.program, QStringLiteral("powershell"));
    EXPECT_TRUE(compute.arguments.contains(QStringLiteral("-Command")));
    // Only the end is compared, which leaves room for a preamble before the script.
    EXPECT_TRUE(compute.commandText().endsWith(kGpuComputeScript));
    EXPECT_EQ(compute.options.timeoutMs, 60'000);
}

TEST_F(GpuSources, EveryFailureGivesZeros) {
    winSatFails("dwm");
    winSatFails("d3d");
    // With both WinSAT runs failing too, no source is left, and the start errors must end as zeros
    // instead of reaching the caller.
    launcher.failToStart(QStringLiteral("powershell"));
    EXPECT_EQ(await(_gpu3dStress()), Gpu3dStress{});
    EXPECT_DOUBLE_EQ(await(_gpuComputeStress()), 0.0);
}

TEST_F(GpuSources, ComputeOutputThatIsNoNumberGivesZero) {
    // Parsing as a number is not enough of a test: -5 is a valid number and NaN is one for many
    // parsers, yet neither can be a compute rate.
    for (const char* output : {"", "Exception: runspace", "NaN", "-5"}) {
        launcher.onScript(QStringLiteral("CreateRunspacePool"), QByteArray(output));
        EXPECT_DOUBLE_EQ(await(_gpuComputeStress()), 0.0) << output;
    }
}

TEST_F(GpuSources, NothingStartsWithoutWindows) {
    // Lies over the fixture's own override for this body and is destroyed before it, so the two
    // unwind in reverse order.
    const testing::WindowsFacilitiesOverride off{false};
    EXPECT_EQ(await(_gpu3dStress()), Gpu3dStress{});
    EXPECT_FALSE(await(_runDx12Bench(home.root())).has_value());
    // Zeros alone would not prove the point, since failed programs give them too; the empty call
    // list does.
    EXPECT_TRUE(launcher.calls().empty());
}

// --- The scene's metrics, or the fallbacks ---
TEST_F(GpuSources, SceneMetricsWithFramesAreTakenAsTheyAre) {
    OneShotCompleter<GpuVisualMetrics> slot;
    const GpuVisualMetrics scene{143.2, 165, 98.5, 4296, 6.98, 1.5, {}};
    // Completed before the wait begins, so the answer is already there when the metrics are
    // resolved.
    slot.complete(scene);
    const GpuMeasurement measurement = await(_resolveGpuMetrics(slot.value()));
    EXPECT_EQ(measurement.scored, scene);
    EXPECT_EQ(measurement.measured, scene);
    // The scene timed its frames one by one, so its stutter figure is a real reading.
    EXPECT_TRUE(measurement.intervalsTimed);
    EXPECT_TRUE(launcher.calls().empty());
}

struct FallbackCase {
    const char* name;
    // What the scene hands over; it is unusable when either its average or its frame count is
    // zero.
    GpuVisualMetrics scene;
};
class SceneFallback : public GpuSources, public ::testing::WithParamInterface<FallbackCase> {};
TEST_P(SceneFallback, UsesWinSatWhenTheSceneGaveNoFrames) {
    winSatAnswers("dwm", "Average FPS: 50\nFrames: 500\n");
    OneShotCompleter<GpuVisualMetrics> slot;
    slot.complete(GetParam().scene);
    const GpuMeasurement measurement = await(_resolveGpuMetrics(slot.value()));
    // The frame time follows from the average: 1000 / 50 = 20 ms. The highest and lowest rates
    // were not printed and stay 0 here, while the scored line below fills them with 62.5 and 32.5.
    EXPECT_EQ(measurement.measured, (GpuVisualMetrics{50, 0, 0, 500, 20, 0, {}}));
    EXPECT_EQ(measurement.scored, (GpuVisualMetrics{50, 62.5, 32.5, 500, 20, 0, {}}));
    // WinSAT's 500 frames were counted, not timed one by one: their 0 % stutter is no reading.
    EXPECT_FALSE(measurement.intervalsTimed);
}
// The last two cases each lack one of the two figures, which shows that having the other is not
// sufficient.
INSTANTIATE_TEST_SUITE_P(Scenes, SceneFallback,
                         ::testing::Values(FallbackCase{"AllZero", kNoGpuVisualMetrics},
                                           FallbackCase{"AverageWithoutFrames", {60, 70, 50, 0, 16.7, 0, {}}},
                                           FallbackCase{"FramesWithoutAverage", {0, 0, 0, 12, 0, 0, {}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpuSources, ASceneThatNeverAnswersOrIsAbandonedFallsBack) {
    winSatAnswers("dwm", "Average FPS: 50\nFrames: 500\n");
    // Stays alive without ever completing, so only the 20 ms limit can end the wait.
    OneShotCompleter<GpuVisualMetrics> silent;
    EXPECT_DOUBLE_EQ(await(_resolveGpuMetrics(silent.value(), 20ms)).measured.averageFps, 50);

    // The temporary completer dies at the end of the statement in the braces, leaving a value that
    // nobody can complete any more.
    std::optional<OneShotValue<GpuVisualMetrics>> abandoned;
    { abandoned = OneShotCompleter<GpuVisualMetrics>().value(); }
    EXPECT_DOUBLE_EQ(await(_resolveGpuMetrics(*abandoned)).measured.averageFps, 50);
}

// --- The DX12 helper, beside the program only ---
TEST_F(GpuSources, Dx12HelperBesideTheProgramRunsForTwentyFourSeconds) {
    // The file only has to exist at this place; the launcher answers for it and never runs it.
    const QString exe = home.file(QStringLiteral("program/gpu_bench/VantrelGpuBench.exe"), "MZ");
    // The helper is started by its native path, so the rule must use the same separators to match.
    launcher.onProgram(QDir::toNativeSeparators(exe),
                       QByteArray(R"({"success":true,"computeGflops":812.5})"));
    const std::optional<Dx12Result> result = await(_runDx12Bench(home.root() + QStringLiteral("/program")));
    ASSERT_TRUE(result.has_value());
    EXPECT_DOUBLE_EQ(result->computeGflops, 812.5);
    ASSERT_EQ(launcher.calls().size(), 1u);
    EXPECT_EQ(launcher.calls()[0].program, QDir::toNativeSeparators(exe));
    EXPECT_EQ(launcher.calls()[0].arguments,
              (QStringList{QStringLiteral("--duration"), QStringLiteral("24")}));
    // The limit leaves 66 seconds beyond the 24 seconds of measuring for the start and the answer.
    EXPECT_EQ(launcher.calls()[0].options.timeoutMs, 90'000);
}

// The helper's adapter is what computed: Windows' software adapter computes on the processor.
TEST(Dx12Adapter, ASoftwareAdapterIsNamed) {
    const std::optional<Dx12Result> warp = _parseDx12Output(
        QStringLiteral(R"({"success":true,"gpuName":"Microsoft Basic Render Driver","computeGflops":3.5})"));
    ASSERT_TRUE(warp.has_value());
    // The field holds the adapter's name when it is a software one and stays empty for a graphics
    // card, so it serves as both flag and label.
    EXPECT_EQ(warp->softwareAdapter, QStringLiteral("Microsoft Basic Render Driver"));
    const std::optional<Dx12Result> card = _parseDx12Output(
        QStringLiteral(R"({"success":true,"gpuName":"NVIDIA GeForce RTX 3060","computeGflops":9000})"));
    ASSERT_TRUE(card.has_value());
    EXPECT_TRUE(card->softwareAdapter.isEmpty());
}

struct RendererCase {
    // Used as the test's name, where googletest accepts only letters, digits and underscores; the
    // renderer string itself would not do.
    const char* label;
    const char* name;
    bool software;
};

class SoftwareRenderers : public ::testing::TestWithParam<RendererCase> {};

TEST_P(SoftwareRenderers, AreToldApartFromGraphicsCards) {
    EXPECT_EQ(isSoftwareRenderer(QString::fromUtf8(GetParam().name)), GetParam().software);
}

// Names are matched without being fooled by parts of words: WARP is software, Warpath X100 is not.
// An empty name is not taken for software either.
INSTANTIATE_TEST_SUITE_P(
    Names, SoftwareRenderers,
    ::testing::Values(
        RendererCase{"llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        RendererCase{"softpipe", "softpipe", true}, RendererCase{"lavapipe", "Mesa lavapipe", true},
        RendererCase{
            "swiftShader",
            "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)",
            true},
        RendererCase{"basicRender", "Microsoft Basic Render Driver", true},
        RendererCase{"warp", "WARP", true}, RendererCase{"gdiGeneric", "GDI Generic", true},
        // Mesa's hardware drivers name LLVM too: only the software ones are software.
        RendererCase{"radeonsi", "AMD Radeon RX 6700 XT (radeonsi, navi22, LLVM 15.0.6, DRM 3.49)", false},
        RendererCase{"intel", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        RendererCase{"nvidia", "NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        RendererCase{"wordInside", "Warpath X100", false}, RendererCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(GpuSources, Dx12HelperInTheWorkingFolderIsNotStarted) {
    // A decoy: the helper lies under the working folder, while the program folder made below stays
    // empty.
    home.file(QStringLiteral("cwd/gpu_bench/VantrelGpuBench.exe"), "MZ");
    const QString before = QDir::currentPath();
    QDir::setCurrent(home.root() + QStringLiteral("/cwd"));
    QDir().mkpath(home.root() + QStringLiteral("/program"));
    const std::optional<QString> path = _gpuBenchExePath(home.root() + QStringLiteral("/program"));
    const std::optional<Dx12Result> result = await(_runDx12Bench(home.root() + QStringLiteral("/program")));
    // The working folder belongs to the whole process, so it is put back before the checks and
    // ahead of the temporary home's removal.
    QDir::setCurrent(before);
    EXPECT_FALSE(path.has_value());
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(launcher.calls().empty());
}

// The helper first answers that it did not succeed, then cannot be started at all; both must end
// in an empty result and not in an exception.
TEST_F(GpuSources, Dx12HelperThatFailsGivesNothing) {
    const QString exe = home.file(QStringLiteral("program/gpu_bench/VantrelGpuBench.exe"), "MZ");
    launcher.onProgram(QDir::toNativeSeparators(exe), QByteArray(R"({"success":false})"));
    EXPECT_FALSE(await(_runDx12Bench(home.root() + QStringLiteral("/program"))).has_value());
    launcher.failToStart(QDir::toNativeSeparators(exe));
    EXPECT_FALSE(await(_runDx12Bench(home.root() + QStringLiteral("/program"))).has_value());
}

}  // namespace
}  // namespace vantrel::BenchmarkService
