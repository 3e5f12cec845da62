// The five-second reading of the boost screen: the system's own calls, no program started. Each call the
// system refuses leaves its part unknown (the drives with Windows' words), never zero or "no drive", and
// the others are still read.
#include "app/services/boost/probes.h"
#include "app/services/boost/system_counter_calls.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::BoostService {
namespace {

using vantrel::testing::await;
using vantrel::testing::FakeProcessLauncher;
using namespace std::chrono_literals;

// A PC with 16 GiB of memory, half of it available, up for two hours, 287 processes, a system drive
// and a locked one.
class CombinedReading : public ::testing::Test {
protected:
    void SetUp() override {
        calls.physicalMemory = [] {
            return platform::PhysicalMemoryReading{platform::PhysicalMemory{16LL << 30, 8LL << 30}, {}};
        };
        calls.uptime = [] { return platform::UptimeReading{7200500ms, {}}; };
        calls.processCount = [] { return platform::ProcessTableCount{287, {}}; };
        calls.fixedVolumes = [] {
            return platform::FixedVolumesReading{
                QList<platform::VolumeSpace>{
                    {QStringLiteral("C:"), 511LL << 30, 200LL << 30, {}},
                    {QStringLiteral("D:"), std::nullopt, std::nullopt,
                     QStringLiteral("GetDiskFreeSpaceExW : Le périphérique n'est pas prêt.")}},
                {}};
        };
        calls.processorTimes = [this] { return platform::ProcessorTimesReading{times, {}}; };
        install();
    }
    void TearDown() override { _setSystemCounterCallsForTests(std::nullopt); }
    void install() { _setSystemCounterCallsForTests(calls); }

    FakeProcessLauncher launcher;
    SystemCounterCalls calls;
    platform::ProcessorTimes times{1000, 4000};
};

TEST_F(CombinedReading, ReadsEveryPartAndStartsNothing) {
    const SystemInfoCombined first = await(getSystemInfoCombined());
    // The load is measured between two readings: the first has none.
    EXPECT_EQ(first.cpuPercent, std::nullopt);
    EXPECT_EQ(first.ram, (RamUsageInfo{16LL << 30, 8LL << 30}));
    EXPECT_EQ(first.uptime, std::chrono::seconds(7200));
    EXPECT_EQ(first.processCount, 287);
    ASSERT_TRUE(first.disks.has_value());
    EXPECT_EQ(*first.disks, (QList<DiskUsageInfo>{{QStringLiteral("C:"), 511LL << 30, 200LL << 30, true},
                                                  {QStringLiteral("D:"), 0, 0, false}}));
    EXPECT_TRUE(first.disksFailure.isEmpty());

    // 3,000 units later, 750 of them idle: a quarter idle, three quarters busy.
    times = {1750, 7000};
    EXPECT_EQ(await(getSystemInfoCombined()).cpuPercent, 75.0);
    // Nothing passed: no load rather than an idle processor.
    EXPECT_EQ(await(getSystemInfoCombined()).cpuPercent, std::nullopt);
    EXPECT_TRUE(launcher.calls().empty());
}

// Each call refused in turn: its part is unknown, the others read.
struct RefusedCall {
    const char* name;
    std::function<void(SystemCounterCalls&)> refuse;
    std::function<bool(const SystemInfoCombined&)> partUnknown;
};
class CombinedRefusal : public CombinedReading, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(CombinedRefusal, LeavesItsPartUnknownAndReadsTheOthers) {
    GetParam().refuse(calls);
    install();
    (void)await(getSystemInfoCombined());
    times = {1750, 7000};
    const SystemInfoCombined info = await(getSystemInfoCombined());
    EXPECT_TRUE(GetParam().partUnknown(info));
    const std::string refused = GetParam().name;
    EXPECT_EQ(info.cpuPercent.has_value(), refused != "processorTimes");
    EXPECT_EQ(info.ram.has_value(), refused != "physicalMemory");
    EXPECT_EQ(info.uptime.has_value(), refused != "uptime");
    EXPECT_EQ(info.processCount.has_value(), refused != "processCount");
    EXPECT_EQ(info.disks.has_value(), refused != "fixedVolumes");
    EXPECT_TRUE(launcher.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CombinedRefusal,
    ::testing::Values(
        RefusedCall{"processorTimes",
                    [](SystemCounterCalls& c) {
                        c.processorTimes = [] {
                            return platform::ProcessorTimesReading{
                                std::nullopt, QStringLiteral("GetSystemTimes : Accès refusé.")};
                        };
                    },
                    [](const SystemInfoCombined& i) { return !i.cpuPercent; }},
        RefusedCall{"physicalMemory",
                    [](SystemCounterCalls& c) {
                        c.physicalMemory = [] {
                            return platform::PhysicalMemoryReading{
                                std::nullopt, QStringLiteral("GlobalMemoryStatusEx : Accès refusé.")};
                        };
                    },
                    [](const SystemInfoCombined& i) { return !i.ram; }},
        RefusedCall{"uptime",
                    [](SystemCounterCalls& c) {
                        c.uptime = [] {
                            return platform::UptimeReading{
                                std::nullopt, QStringLiteral("clock_gettime : Invalid argument")};
                        };
                    },
                    [](const SystemInfoCombined& i) { return !i.uptime; }},
        RefusedCall{"processCount",
                    [](SystemCounterCalls& c) {
                        c.processCount = [] {
                            return platform::ProcessTableCount{
                                std::nullopt, QStringLiteral("CreateToolhelp32Snapshot : Accès refusé.")};
                        };
                    },
                    [](const SystemInfoCombined& i) { return !i.processCount; }},
        RefusedCall{"fixedVolumes",
                    [](SystemCounterCalls& c) {
                        c.fixedVolumes = [] {
                            return platform::FixedVolumesReading{
                                std::nullopt, QStringLiteral("GetLogicalDriveStringsW : Accès refusé.")};
                        };
                    },
                    // The refusal is said in Windows' words, not as "no drive".
                    [](const SystemInfoCombined& i) {
                        return !i.disks &&
                               i.disksFailure == QStringLiteral("GetLogicalDriveStringsW : Accès refusé.");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Figures no volume or memory has are no reading: a volume without them is listed unsized, no memory is
// shown.
TEST_F(CombinedReading, FiguresThatCannotBeAreUnknown) {
    calls.fixedVolumes = [] {
        return platform::FixedVolumesReading{QList<platform::VolumeSpace>{{QStringLiteral("E:"), 0, 0, {}},
                                                                          {QStringLiteral("F:"), 10, 20, {}}},
                                             {}};
    };
    calls.processCount = [] { return platform::ProcessTableCount{0, {}}; };
    install();
    const SystemInfoCombined info = await(getSystemInfoCombined());
    ASSERT_TRUE(info.disks.has_value());
    EXPECT_EQ(*info.disks, (QList<DiskUsageInfo>{{QStringLiteral("E:"), 0, 0, false},
                                                 {QStringLiteral("F:"), 0, 0, false}}));
    EXPECT_EQ(info.processCount, std::nullopt);
}

// The counters went back between two readings (two readings swapped, a counter that wrapped): no load.
TEST_F(CombinedReading, CountersThatWentBackGiveNoLoad) {
    (void)await(getSystemInfoCombined());
    times = {500, 3000};
    EXPECT_EQ(await(getSystemInfoCombined()).cpuPercent, std::nullopt);
    times = {600, 3100};
    EXPECT_EQ(await(getSystemInfoCombined()).cpuPercent, 0.0);
}

}  // namespace
}  // namespace vantrel::BoostService
