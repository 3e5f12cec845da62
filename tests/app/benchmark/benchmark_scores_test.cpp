/*
 * Checks the benchmark's scoring arithmetic against fixed expected numbers. A row struct holds the
 * inputs and the expected result, a parameterized fixture hands one row at a time to the function
 * under test, and a lambda turns the row into the test's name. The averages and the WinSAT blend
 * have plain tests instead. Scores are compared exactly, so changing a weight or a rounding step
 * means recomputing the rows; the percentile and stability rows allow 0.005.
 */
#include "app/services/benchmark/benchmark_scores.h"

#include <gtest/gtest.h>

namespace vantrel::BenchmarkService {
namespace {

// Two modules of 8 × 1024³ bytes must add up to exactly 16.0 in the memory rows.
constexpr std::int64_t kGiB = 1073741824LL;

struct CpuCase {
    const char* name;
    std::int64_t single, multi, threads, score;
};
class CpuScore : public ::testing::TestWithParam<CpuCase> {};
TEST_P(CpuScore, Computes) {
    EXPECT_EQ(_computeCpuScore(GetParam().single, GetParam().multi, GetParam().threads), GetParam().score);
}
// GoogleTest needs these names unique within the suite and free of spaces. Zero threads must still
// give a score, 360, rather than fail on a division.
INSTANTIATE_TEST_SUITE_P(Cases, CpuScore,
                         ::testing::Values(CpuCase{"Nothing", 0, 0, 1, 670},
                                           CpuCase{"SevenWorkers", 1'000'000, 7'000'000, 7, 1248},
                                           CpuCase{"Measured", 12'000'000, 80'000'000, 7, 2086},
                                           CpuCase{"ZeroThreadsScaleHalf", 1000, 1000, 0, 360}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RamCase {
    const char* name;
    double bandwidth, latency;
    std::int64_t score;
};
class RamScore : public ::testing::TestWithParam<RamCase> {};
TEST_P(RamScore, Computes) {
    EXPECT_EQ(_computeRamScore(GetParam().bandwidth, GetParam().latency), GetParam().score);
}
INSTANTIATE_TEST_SUITE_P(Cases, RamScore,
                         ::testing::Values(RamCase{"Fast", 20000, 80, 9737}, RamCase{"Nothing", 0, 0, 100},
                                           RamCase{"Typical", 9000, 90, 7554}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DiskCase {
    const char* name;
    double read, write;
    std::int64_t iops, score;
};
class DiskScore : public ::testing::TestWithParam<DiskCase> {};
TEST_P(DiskScore, Computes) {
    EXPECT_EQ(_computeDiskScore(GetParam().read, GetParam().write, GetParam().iops), GetParam().score);
}
// Nvme outscores Ssd with a quarter of its IOPS, so the rows pin how transfer rates weigh against
// IOPS.
INSTANTIATE_TEST_SUITE_P(Cases, DiskScore,
                         ::testing::Values(DiskCase{"Ssd", 1500, 1200, 20000, 3059},
                                           DiskCase{"Nothing", 0, 0, 0, 100},
                                           DiskCase{"Nvme", 2000, 1800, 5000, 3325}),
                         [](const auto& info) { return std::string(info.param.name); });

struct GpuCase {
    const char* name;
    GpuVisualMetrics measurement;
    std::optional<Dx12Result> dx12;
    std::int64_t score;
};
class GpuScore : public ::testing::TestWithParam<GpuCase> {};
TEST_P(GpuScore, Computes) {
    EXPECT_EQ(_computeGpuScore(GetParam().measurement, GetParam().dx12), GetParam().score);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, GpuScore,
    ::testing::Values(GpuCase{"Scene", {120, 160, 90, 3600, 8.33, 2, {}}, std::nullopt, 8120},
                      GpuCase{"SceneAndDx12", {120, 160, 90, 3600, 8.33, 2, {}}, Dx12Result{5000, {}}, 7366},
                      GpuCase{"Nothing", {}, std::nullopt, 100},
                      GpuCase{"Dx12Alone", {}, Dx12Result{5000, {}}, 6960},
                      GpuCase{"Dx12WithoutFigure", {}, Dx12Result{0, {}}, 100},
                      GpuCase{"FilledWinSatLine", {60, 75, 39, 300, 1000.0 / 60, 0, {}}, std::nullopt, 5088}),
    [](const auto& info) { return std::string(info.param.name); });

struct PercentileCase {
    const char* name;
    double score, reference, percentile;
};
class Percentile : public ::testing::TestWithParam<PercentileCase> {};
TEST_P(Percentile, FollowsTheCurve) {
    EXPECT_NEAR(_percentileFromScore(GetParam().score, GetParam().reference), GetParam().percentile, 0.005);
}
// The rows fit 100 / (1 + e^(−6 × (score / reference − 1))), held between 1 and 99. Half the
// reference gives 100 / (1 + e^3) = 4.74; double gives 99.75, cut to 99. A reference of 0 must
// give 1 instead of dividing by it.
INSTANTIATE_TEST_SUITE_P(Cases, Percentile,
                         ::testing::Values(PercentileCase{"AtReference", 3800, 3800, 50},
                                           PercentileCase{"DoubleClamped", 7600, 3800, 99},
                                           PercentileCase{"Half", 1900, 3800, 4.74},
                                           PercentileCase{"NoScore", 0, 3800, 1},
                                           PercentileCase{"NoReference", 3800, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StabilityCase {
    const char* name;
    QList<std::int64_t> values;
    double index;
};
class Stability : public ::testing::TestWithParam<StabilityCase> {};
TEST_P(Stability, PenalisesSpread) {
    EXPECT_NEAR(_computeStabilityIndex(GetParam().values), GetParam().index, 0.005);
}
// The rows fit 100 minus 8 times the spread in percent of the mean, using the population
// deviation. Slight: √(200 / 3) = 8.165, or 0.8165 %, gives 93.47. WideClamped would fall below
// zero and stops at 40, yet a zero mean gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, Stability,
                         ::testing::Values(StabilityCase{"Steady", {1000, 1000, 1000}, 100},
                                           StabilityCase{"Slight", {1000, 1010, 990}, 93.47},
                                           StabilityCase{"WideClamped", {1000, 1200, 800}, 40},
                                           StabilityCase{"Single", {1000}, 100},
                                           StabilityCase{"None", {}, 100},
                                           StabilityCase{"ZeroMean", {0, 0}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BenchmarkAverages, RoundIntegersAndKeepReals) {
    EXPECT_EQ(_avgInt({}), 0);
    EXPECT_EQ(_avgInt({1, 2}), 2);  // 1.5 rounds away from zero
    EXPECT_EQ(_avgInt({10, 11, 11}), 11);
    EXPECT_DOUBLE_EQ(_avgDouble({}), 0.0);
    EXPECT_DOUBLE_EQ(_avgDouble({1.0, 2.0}), 1.5);
}

struct WorkerCase {
    int processors, workers;
};
class WorkerCount : public ::testing::TestWithParam<WorkerCase> {};
TEST_P(WorkerCount, KeepsProcessorsBack) {
    EXPECT_EQ(_workerCount(GetParam().processors), GetParam().workers);
}
// One processor is held back from 2 to 8, two from 9 to 16 and three at 17 and 32. The count stays
// at 29 for 64, and 0 or 1 processors still give one worker.
INSTANTIATE_TEST_SUITE_P(Cases, WorkerCount,
                         ::testing::Values(WorkerCase{1, 1}, WorkerCase{2, 1}, WorkerCase{4, 3},
                                           WorkerCase{8, 7}, WorkerCase{9, 7}, WorkerCase{12, 10},
                                           WorkerCase{16, 14}, WorkerCase{17, 14}, WorkerCase{32, 29},
                                           WorkerCase{64, 29}, WorkerCase{0, 1}),
                         [](const auto& info) {
                             return "Processors" + std::to_string(info.param.processors);
                         });

RamModuleInfo module(int speed, std::int64_t capacity) {
    RamModuleInfo m;
    m.speedMhz = speed;
    m.capacityBytes = capacity;
    return m;
}

struct ModuleCase {
    const char* name;
    QList<RamModuleInfo> modules;
    InstalledMemory memory;
};
class MemoryModules : public ::testing::TestWithParam<ModuleCase> {};
TEST_P(MemoryModules, WeighSpeedByCapacity) {
    EXPECT_EQ(_installedMemory(GetParam().modules), GetParam().memory);
}
// Unequal: (3600 × 16 + 3000 × 8) / 24 = 3400. A module without a speed still weighs in as 0,
// halving 3200 to 1600. Without capacities there are no weights, so the plain mean of the nonzero
// speeds is used: (3200 + 2400) / 2 = 2800.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryModules,
    ::testing::Values(
        ModuleCase{"TwoSpeeds", {module(3200, 8 * kGiB), module(2400, 8 * kGiB)}, {16.0, 2800}},
        ModuleCase{"OneWithoutSpeed", {module(3200, 8 * kGiB), module(0, 8 * kGiB)}, {16.0, 1600}},
        ModuleCase{"NoCapacities", {module(3200, 0), module(2400, 0), module(0, 0)}, {0.0, 2800}},
        ModuleCase{"Unequal", {module(3600, 16 * kGiB), module(3000, 8 * kGiB)}, {24.0, 3400}},
        ModuleCase{"None", {}, {0.0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WinSatBlend, MixesEachFigureAsDocumented) {
    const PassFigures pass{10'000'000, 60'000'000, 20000.0, 80.0, 1500.0, 1000.0, 20000};
    // The last argument is the worker count, which scales the single processor figure of 9.2 up
    // for the multi-thread blend.
    const PassFigures blended = _blendWinSat(pass, WinSatMetrics{9.2, 30000.0, 500.0}, 7);
    EXPECT_EQ(blended.single, 7'000'003);              // round(10e6 × 0.7 + round(9.2) × 0.3) = 7e6 + 2.7
    EXPECT_EQ(blended.multi, 42'000'014);              // round(7 × 0.75 × 9.2) = 48, × 0.3 = 14.4
    EXPECT_DOUBLE_EQ(blended.ramThroughput, 22500.0);  // 15000 + 7500
    // The WinSAT values carry no latency, so the pass's own passes through unchanged.
    EXPECT_DOUBLE_EQ(blended.ramLatency, 80.0);
    EXPECT_DOUBLE_EQ(blended.diskRead, 1220.0);  // 1080 + 140
    // 1000 × 0.72 + 360 × 0.28, where 360 is 0.72 of the 500 read figure. The sum is not exact in
    // binary, hence the tolerance.
    EXPECT_NEAR(blended.diskWrite, 820.8, 1e-9);
    EXPECT_EQ(blended.diskIops, 18320);  // round(14400 + 14000 × 0.28)
}

}  // namespace
}  // namespace vantrel::BenchmarkService
