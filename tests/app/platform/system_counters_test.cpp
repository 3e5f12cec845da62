// The Linux side's readings of the system counters: the texts of /proc it parses, and the load between two
// readings of the processor's times.
#include "app/platform/system_counters.h"

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

struct MeminfoCase {
    const char* name;
    const char* text;
    std::optional<PhysicalMemory> memory;
};
class MeminfoText : public ::testing::TestWithParam<MeminfoCase> {};
TEST_P(MeminfoText, GivesTheTotalAndAvailableOnlyWhenBothRead) {
    EXPECT_EQ(_parseMeminfo(GetParam().text), GetParam().memory);
}
INSTANTIATE_TEST_SUITE_P(
    Texts, MeminfoText,
    ::testing::Values(
        MeminfoCase{"Recorded",
                    "MemTotal:       16309260 kB\nMemFree:          817416 kB\nMemAvailable:    9181328 kB\n"
                    "Buffers:          300212 kB\n",
                    PhysicalMemory{16309260LL * 1024, 9181328LL * 1024}},
        // MemFree is not what a program may still have: without MemAvailable there is no figure.
        MeminfoCase{"NoAvailable", "MemTotal: 100 kB\nMemFree: 50 kB\n", std::nullopt},
        MeminfoCase{"NoTotal", "MemAvailable: 50 kB\n", std::nullopt},
        MeminfoCase{"MoreAvailableThanThereIs", "MemTotal: 100 kB\nMemAvailable: 150 kB\n", std::nullopt},
        MeminfoCase{"ZeroTotal", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
        MeminfoCase{"NotKilobytes", "MemTotal: 100\nMemAvailable: 50 kB\n", std::nullopt},
        MeminfoCase{"Junk", "MemTotal: beaucoup kB\nMemAvailable: 50 kB\n", std::nullopt},
        // The first line of a name counts; a later one changes nothing.
        MeminfoCase{"FirstLineCounts", "MemTotal: 100 kB\nMemAvailable: 50 kB\nMemTotal: 1 kB\n",
                    PhysicalMemory{100 * 1024, 50 * 1024}},
        MeminfoCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct StatCase {
    const char* name;
    const char* text;
    std::optional<ProcessorTimes> times;
};
class ProcStatText : public ::testing::TestWithParam<StatCase> {};
TEST_P(ProcStatText, GivesIdleWithIoWaitAndTheTotalOfTheFirstEight) {
    EXPECT_EQ(_parseProcStat(GetParam().text), GetParam().times);
}
INSTANTIATE_TEST_SUITE_P(
    Texts, ProcStatText,
    ::testing::Values(
        // user nice system idle iowait irq softirq steal guest guest_nice: the guests are in user already.
        StatCase{"Recorded", "cpu  10 1 5 100 4 2 3 1 7 7\ncpu0 5 0 2 50 2 1 1 0 0 0\nintr 1\n",
                 ProcessorTimes{104, 126}},
        StatCase{"EightFields", "cpu 1 2 3 4 5 6 7 8\n", ProcessorTimes{9, 36}},
        StatCase{"TooShort", "cpu 1 2 3 4 5 6 7\n", std::nullopt},
        StatCase{"NotTheTotalLine", "cpu0 1 2 3 4 5 6 7 8\n", std::nullopt},
        StatCase{"Junk", "cpu 1 2 3 quatre 5 6 7 8\n", std::nullopt}, StatCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessorLoad, IsTheBusyShareOfWhatPassed) {
    EXPECT_EQ(processorLoadPercent({100, 400}, {175, 700}), 75.0);
    EXPECT_EQ(processorLoadPercent({100, 400}, {400, 700}), 0.0);
    EXPECT_EQ(processorLoadPercent({100, 400}, {100, 700}), 100.0);
    // Nothing passed, the counters went back, or more idle than passed: no load, not an idle processor.
    EXPECT_EQ(processorLoadPercent({100, 400}, {100, 400}), std::nullopt);
    EXPECT_EQ(processorLoadPercent({100, 400}, {50, 500}), std::nullopt);
    EXPECT_EQ(processorLoadPercent({100, 400}, {300, 300}), std::nullopt);
    EXPECT_EQ(processorLoadPercent({100, 400}, {300, 450}), std::nullopt);
}

TEST(BlockMounts, AreEachDeviceOnceWithItsPathDecoded) {
    const QByteArray table =
        "sysfs /sys sysfs rw,nosuid 0 0\n"
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
        "/dev/sdb1 /mnt/Mes\\040jeux ext4 rw 0 0\n"
        "/dev/sda1 /var/lib/docker ext4 rw 0 0\n"
        "/dev/mapper/vg-home /home ext4 rw 0 0\n"
        "incomplete\n";
    EXPECT_EQ(_parseBlockMounts(table), (QList<QString>{QStringLiteral("/"), QStringLiteral("/mnt/Mes jeux"),
                                                        QStringLiteral("/home")}));
    EXPECT_TRUE(_parseBlockMounts("").isEmpty());
}

}  // namespace
}  // namespace vantrel::platform
