// The benchmark's telemetry scripts under PowerShell 7, answered by the shadowed cmdlets.
#include "app/services/benchmark/benchmark_run.h"
#include "tests/app/ps_engine/engine_fixture.h"

namespace vantrel::testing {
namespace {

namespace Bench = BenchmarkService;

class BenchmarkScripts : public EngineTest {};

TEST_F(BenchmarkScripts, ClockProbeGivesTheHighestClockAndRefreshRate) {
    cmdlet("Get-CimInstance", "Win32_Processor",
           R"([{"CurrentClockSpeed":3600},{"CurrentClockSpeed":4200}])");
    cmdlet("Get-CimInstance", "Win32_VideoController",
           R"([{"CurrentRefreshRate":60},{"CurrentRefreshRate":144}])");
    EXPECT_EQ(await(Bench::_readCpuGpuClock()), (Bench::ClockSample{4200, 144}));
}

// A PC without a video controller still has a processor clock; neither figure reads as 0.
TEST_F(BenchmarkScripts, ClockProbeWithoutAVideoControllerKeepsTheProcessorClock) {
    cmdlet("Get-CimInstance", "Win32_Processor", R"([{"CurrentClockSpeed":3600}])");
    EXPECT_EQ(await(Bench::_readCpuGpuClock()), (Bench::ClockSample{3600, std::nullopt}));
}

TEST_F(BenchmarkScripts, UtilizationIsTheMeanOfTheBusyEngines) {
    cmdlet("Get-Counter", "GPU Engine",
           R"({"CounterSamples":[{"CookedValue":10.0},{"CookedValue":0},{"CookedValue":20.6}]})");
    EXPECT_EQ(await(Bench::_readGpuUtilization()), 15.3);
}

TEST_F(BenchmarkScripts, UtilizationOfIdleEnginesIsZero) {
    cmdlet("Get-Counter", "GPU Engine", R"({"CounterSamples":[{"CookedValue":0},{"CookedValue":0}]})");
    EXPECT_EQ(await(Bench::_readGpuUtilization()), 0.0);
}

// Counters that could not be read are no sample, not an idle GPU.
TEST_F(BenchmarkScripts, UtilizationWithoutCountersIsNoSample) {
    ToolRule failing;
    failing.command = QStringLiteral("Get-Counter");
    failing.error = QStringLiteral("Le compteur spécifié est introuvable.");
    ps->on(failing);
    EXPECT_EQ(await(Bench::_readGpuUtilization()), std::nullopt);
}

// A memory reading that left out the free memory is no sample: taken for 0 free, it would record the
// memory as full in the run's result.
TEST_F(BenchmarkScripts, AMemoryReadingWithoutItsFreePartIsNoSample) {
    cmdlet("Get-CimInstance", "Win32_OperatingSystem", R"({"TotalVisibleMemorySize":16777216})");
    const Bench::TelemetryMaxima before{50, 5, 10, 4000, 144};
    EXPECT_EQ(await(Bench::sampleTelemetry(before)).ramUsage, 10);
    cmdlet("Get-CimInstance", "Win32_OperatingSystem",
           R"({"TotalVisibleMemorySize":16777216,"FreePhysicalMemory":4194304})");
    EXPECT_EQ(await(Bench::sampleTelemetry(before)).ramUsage, 75);
}

}  // namespace
}  // namespace vantrel::testing
