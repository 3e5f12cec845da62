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
    const auto [cpu, refresh] = await(Bench::_readCpuGpuClock());
    EXPECT_DOUBLE_EQ(cpu, 4200);
    EXPECT_DOUBLE_EQ(refresh, 144);
}

TEST_F(BenchmarkScripts, ClockProbeWithoutAVideoControllerGivesZeros) {
    cmdlet("Get-CimInstance", "Win32_Processor", R"([{"CurrentClockSpeed":3600}])");
    const auto [cpu, refresh] = await(Bench::_readCpuGpuClock());
    EXPECT_DOUBLE_EQ(cpu, 0);
    EXPECT_DOUBLE_EQ(refresh, 0);
}

TEST_F(BenchmarkScripts, UtilizationIsTheMeanOfTheBusyEngines) {
    cmdlet("Get-Counter", "GPU Engine",
           R"({"CounterSamples":[{"CookedValue":10.0},{"CookedValue":0},{"CookedValue":20.6}]})");
    EXPECT_DOUBLE_EQ(await(Bench::_readGpuUtilization()), 15.3);
}

TEST_F(BenchmarkScripts, UtilizationWithoutCountersIsZero) {
    ToolRule failing;
    failing.command = QStringLiteral("Get-Counter");
    failing.error = QStringLiteral("Le compteur spécifié est introuvable.");
    ps->on(failing);
    EXPECT_DOUBLE_EQ(await(Bench::_readGpuUtilization()), 0);
}

}  // namespace
}  // namespace vantrel::testing
