#pragma once

#include "app/common/byte_format.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace vantrel {

// Physical memory in use, as the system probes read it.
struct RamUsageInfo {
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;

    // 0 when the total is unknown, never a division by zero.
    double usedPercent() const {
        if (totalBytes < 1) return 0.0;
        return double(totalBytes - freeBytes) / double(totalBytes) * 100.0;
    }
    bool operator==(const RamUsageInfo&) const = default;
};

// One installed memory module, in the order Windows lists them.
struct RamModuleInfo {
    QString manufacturer;
    // 0 when Windows gave no figure that reads: unknown, shown as "—", never as a speed or size.
    int speedMhz = 0;  // configured clock when known, else the rated speed
    qint64 capacityBytes = 0;
    QString memoryType;  // "DDR2", "DDR3", "DDR4", "DDR5" or "DDR"
    QString formFactor;  // "SO-DIMM" or "DIMM"
    QString bankLabel;
    QString partNumber;  // empty when Windows gives none

    bool operator==(const RamModuleInfo&) const = default;
};

// One fixed drive.
struct DiskUsageInfo {
    QString drive;  // "C:"
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;
    // False when Windows gave no size that reads (a locked volume has none): both figures are unknown,
    // not zero.
    bool sized = true;

    double usedPercent() const {
        if (totalBytes < 1) return 0.0;
        return double(totalBytes - freeBytes) / double(totalBytes) * 100.0;
    }
    QString freeFormatted() const { return formatBytes(freeBytes); }
    QString usedFormatted() const { return formatBytes(totalBytes - freeBytes); }
    bool operator==(const DiskUsageInfo&) const = default;
};

// The PC's main components, for display and for the benchmark's online comparison.
struct PcConfigInfo {
    QString motherboard;
    QString cpu;
    QString gpu;  // the preferred graphics adapter: discrete before integrated

    bool operator==(const PcConfigInfo&) const = default;
};

// Everything the boost screen refreshes every few seconds, read through the system's own calls.
struct SystemInfoCombined {
    // Each part is none when Windows refused it or gave no figure that reads wholly as one: unknown,
    // never zero, "no drive" or an uptime of 0.
    std::optional<double> cpuPercent;  // 0..100
    std::optional<QList<DiskUsageInfo>> disks;
    QString disksFailure = {};  // why the drives were not listed, in Windows' words; empty when listed
    std::optional<int> processCount;
    std::optional<RamUsageInfo> ram;
    std::optional<std::chrono::seconds> uptime;

    bool operator==(const SystemInfoCombined&) const = default;
};

}  // namespace vantrel
