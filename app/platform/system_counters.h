#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

// What the system hands over through a call of its own, read without starting a program: the system
// timer's periods, the fixed volumes and their space, the physical memory, the processor's busy and
// idle times and the time since the start. The boost screen reads them on its five-second refresh, so
// each reading is one cheap call and never blocks for long.
//
// Each reading is a value or why there is none, in the system's words: the call that failed and the
// system's message for its code ("GetDiskFreeSpaceExW : Le périphérique n'est pas prêt."). Never raises.
//
// Windows: ntdll's NtQueryTimerResolution (found at run time), the volume functions
// (GetLogicalDriveStrings, GetDriveType, GetDiskFreeSpaceEx), GlobalMemoryStatusEx, GetSystemTimes,
// GetTickCount64. Linux: the mounted block devices through statvfs, /proc/meminfo, /proc/stat and the
// boot-time clock; Linux has no system timer period to read, so that reading is always none.
namespace vantrel::platform {

// The system timer's periods in 100 ns units, under ntdll's names: its minimum and maximum resolution
// (which bound holds the smaller period is not assumed here) and the period in force.
struct TimerPeriods {
    qint64 minimum = 0;
    qint64 maximum = 0;
    qint64 current = 0;
    bool operator==(const TimerPeriods&) const = default;
};
struct TimerPeriodsReading {
    std::optional<TimerPeriods> periods;
    QString failure;  // empty when read
};
TimerPeriodsReading readTimerPeriods();

// One fixed volume: its name as the user knows it ("C:" on Windows, the mount point on Linux) and its
// size and free space, or why they do not read (a locked or unready volume), which leaves both unknown.
struct VolumeSpace {
    QString drive;
    std::optional<qint64> totalBytes;
    std::optional<qint64> freeBytes;
    QString failure;  // empty when sized
    bool operator==(const VolumeSpace&) const = default;
};
struct FixedVolumesReading {
    std::optional<QList<VolumeSpace>> volumes;  // none when the list itself could not be read
    QString failure;
};
FixedVolumesReading readFixedVolumes();
// The space of the volume at `root` ("C:\\" on Windows, a mount point on Linux), under the name `drive`.
VolumeSpace readVolumeSpace(const QString& root, const QString& drive);

struct PhysicalMemory {
    qint64 totalBytes = 0;
    qint64 availableBytes = 0;
    bool operator==(const PhysicalMemory&) const = default;
};
struct PhysicalMemoryReading {
    std::optional<PhysicalMemory> memory;
    QString failure;
};
PhysicalMemoryReading readPhysicalMemory();

// The processor's times since the start, all processors together, in the system's own unit: idle, and
// everything (idle included). The load over a span is the busy share of the difference of two readings.
struct ProcessorTimes {
    quint64 idle = 0;
    quint64 total = 0;
    bool operator==(const ProcessorTimes&) const = default;
};
struct ProcessorTimesReading {
    std::optional<ProcessorTimes> times;
    QString failure;
};
ProcessorTimesReading readProcessorTimes();
// The busy share in percent (0..100) between two readings; none when no time passed between them or
// the counters went back (a reading after a counter wrapped, or two readings swapped).
std::optional<double> processorLoadPercent(const ProcessorTimes& before, const ProcessorTimes& after);

// The time since the system started (sleep included where the system counts it).
struct UptimeReading {
    std::optional<std::chrono::milliseconds> uptime;
    QString failure;
};
UptimeReading readUptime();

// --- The Linux side's text parsers, exposed for their tests ---
// /proc/meminfo: MemTotal and MemAvailable (kB); none unless both read, the total above zero and the
// available part within it.
std::optional<PhysicalMemory> _parseMeminfo(const QByteArray& text);
// /proc/stat's first line ("cpu  user nice system idle iowait irq softirq steal ..."), in clock ticks:
// idle is idle plus iowait, total the sum of the first eight. None when the line is missing or short.
std::optional<ProcessorTimes> _parseProcStat(const QByteArray& text);
// A mount table (/proc/self/mounts): the mount points of block devices ("/dev/..."), each device once
// (its first mount), in table order, octal escapes ("\040") decoded.
QList<QString> _parseBlockMounts(const QByteArray& text);

}  // namespace vantrel::platform
