#pragma once

#include "app/common/iso_time.h"
#include "app/common/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vantrel {

// The members whose 0 is no reading by their own definition; toJson leaves them out when they are 0.
inline constexpr const char* kUnreadWhenZero[] = {
    "gpuFpsAvg",      "gpuFpsMax",       "gpuFpsMin",       "gpu3dFrames",    "gpuFrameTimeMs",
    "ramInstalledGb", "ramFrequencyMhz", "maxCpuTemp",      "maxGpuTemp",     "maxCpuUsage",
    "maxGpuUsage",    "maxRamUsage",     "peakCpuClockMhz", "peakGpuClockMhz"};

// Which of the four sub-scores a run really measured. One it did not (a GPU scene that drew nothing with no
// fallback answering, a disk worker that failed) holds the floor 100, which is no reading.
struct MeasuredParts {
    bool cpu = true;
    bool gpu = true;
    bool ram = true;
    bool disk = true;
    bool all() const { return cpu && gpu && ram && disk; }
    bool operator==(const MeasuredParts&) const = default;
};

// The outcome of one benchmark run: identity and labels, the four sub-scores, percentiles, what each
// workload measured and the maxima the telemetry sampler saw. Its JSON form (43 members in a fixed order)
// is the local history file's entry, an item of the account's online list and the body of an upload;
// a partial result adds a 44th, "unmeasured" (see fromJson).
// A value: every change is a copy (copyWith).
struct BenchmarkResult {
    QString id;  // the run's start in milliseconds since 1970, decimal; the history's key
    QString compareUrl;
    QString benchmarkName;
    QString machineName;
    QString ownerName;
    SystemTime createdAt;  // the run's start
    // The time came with a zone (an item the web service wrote): it is written back as that instant in
    // UTC with "Z", not moved into the local zone.
    bool createdAtInUtc = false;
    std::int64_t durationSeconds = 0;
    std::int64_t totalScore = 0;  // read from JSON; toJson writes the recomputed global score instead
    std::int64_t cpuScore = 0;
    std::int64_t gpuScore = 0;
    std::int64_t ramScore = 0;
    std::int64_t diskScore = 0;
    double overallPercentile = 0.0;
    double cpuPercentile = 0.0;
    double gpuPercentile = 0.0;
    double ramPercentile = 0.0;
    double diskPercentile = 0.0;
    double stabilityIndex = 0.0;
    std::int64_t cpuSingleThread = 0;
    std::int64_t cpuMultiThread = 0;
    std::int64_t cpuThreadsUsed = 0;
    // The six GPU figures hold only rates measured as frames; 0 where none was measured.
    double gpuFpsAvg = 0.0;
    double gpuFpsMax = 0.0;
    double gpuFpsMin = 0.0;
    std::int64_t gpu3dFrames = 0;
    double gpuFrameTimeMs = 0.0;
    // The share of the scene's frame intervals above 24 ms; none where no interval was timed (the scene
    // drew no frame, and the frames WinSAT counts time none), 0 being a reading.
    std::optional<double> gpuStutterPercent;
    double ramBandwidthMBs = 0.0;  // 1 MB = 2^20 bytes, as every MB figure here
    double ramLatencyNs = 0.0;
    double ramInstalledGb = 0.0;
    std::int64_t ramFrequencyMhz = 0;
    // Why the memory's size or speed was not read (Windows' or PowerShell's words), kept beside its 0;
    // empty for a reading, and for a result stored before the cause was kept.
    QString ramInstalledUnread;
    QString ramFrequencyUnread;
    double diskReadMBs = 0.0;
    double diskWriteMBs = 0.0;
    std::int64_t diskIops = 0;
    // The system did not honour the request to read past its cache (Wine, a file system without direct
    // reads): diskReadMBs, and the disk score it weighs in, are the cache's speed, not the disk's.
    bool diskReadFromCache = false;
    double maxCpuTemp = 0.0;
    double maxGpuTemp = 0.0;
    double maxCpuUsage = 0.0;
    double maxGpuUsage = 0.0;
    double maxRamUsage = 0.0;
    double peakCpuClockMhz = 0.0;
    // The highest display refresh rate the video controllers reported, in hertz, under its stored name.
    double peakGpuClockMhz = 0.0;
    MeasuredParts measured;
    // Who drew the GPU scene's frames (or ran the GPU helper) when it was the processor: a software
    // renderer such as llvmpipe or WARP, or QPainter without OpenGL. Empty for a graphics card.
    QString softwareRenderer;

    // A sub-score was not measured: its figure is no reading, the global score is not complete, and the
    // result is never published to the online comparison.
    bool isPartial() const { return !measured.all(); }
    // Complete and measured on a graphics card: only such a result goes to the online comparison. A GPU
    // score a software renderer drew would rank the processor among graphics cards.
    // A read served by the system's cache would rank memory among disks: such a result stays local too.
    bool isPublishable() const { return !isPartial() && softwareRenderer.isEmpty() && !diskReadFromCache; }

    // cpu and gpu at equal weight ("performance brute"), 100..9999.
    std::int64_t purePerformanceScore() const;
    // The global score of the four sub-scores, 100..9999.
    std::int64_t cumulativeScore() const;
    static std::int64_t _composeCpuGpuScore(std::int64_t cpu, std::int64_t gpu);
    static std::int64_t _composeGlobalScore(std::int64_t cpu, std::int64_t disk, std::int64_t gpu,
                                            std::int64_t ram);

    // The 43 members in order; "totalScore" and "globalScore" both carry cumulativeScore. A member
    // whose 0 stands for "not read" (kUnreadWhenZero: the memory's size and speed, the temperatures,
    // the telemetry maxima and clocks, the GPU rates when no frame was counted) is left out when it is 0,
    // so no later reader can take it for a measurement; so is the stutter share when none was timed. A
    // partial result adds "unmeasured", the parts it lacks ("cpu", "gpu", "ram", "disk"), and one a software
    // renderer drew adds "softwareRenderer" (its name) and has no overall or GPU rank. A memory size or
    // speed that was not read adds why, as "ramInstalledUnread" or "ramFrequencyUnread". A result whose
    // disk read the system served from its cache adds "diskReadFromCache": true.
    Json toJson() const;
    // Never fails: a member of the wrong kind reads as 0, "" or, for createdAt, the current time. The
    // labels fall back to "name", "deviceName" and "displayName" (the online list's names).
    // "softwareRenderer", when it is a non-empty text, is read back as such; "diskReadFromCache" (written
    // only when true) when it is true.
    // "unmeasured", when it is an array, says which parts were not measured. Without it (entries written
    // before it existed, complete results, the online list) a part reads as measured unless its figures
    // say otherwise: the GPU and the disk at the floor score with none of their figures above 0, which
    // is what a run that measured nothing left. The processor and memory always read as measured then:
    // no figure of theirs tells a failure apart.
    // A member of kUnreadWhenZero that is absent reads as 0, its "not read"; an older file that wrote
    // such a 0 means the same thing, since no run ever measured 0 GB, 0 MHz or a 0 °C maximum.
    // "gpuStutterPercent" reads as none when it is absent or null, or when no frame was counted.
    // "ramInstalledUnread" and "ramFrequencyUnread" are read only beside a figure that is not there.
    // The processor's figures that entries of older versions lack are made up from its score only where
    // the processor was measured: an unmeasured one keeps its 0s, which no reader takes for a figure.
    // A result a software renderer drew reads without overall or GPU rank, whatever an older file held:
    // that rank put a processor among graphics cards.
    static BenchmarkResult fromJson(const Json& map);
    // fromJson for a list entry (the history file, the account's online list): none unless it has the
    // shape of a result, that is an object with a non-empty "id", a readable "createdAt" and the four
    // sub-scores as positive integers from 100 to 9999, and every figure it carries (not absent, not
    // null) a number, or the text of one, within what a measurement of it can be (no negative rate, no
    // share above 100 %). Anything else would show as a result measured today with scores of 0, or
    // with a figure nobody measured.
    static std::optional<BenchmarkResult> fromEntryJson(const Json& map);

    // Each label is optional (none keeps the current one): copyWith({.benchmarkName = name}).
    struct Labels {
        std::optional<QString> benchmarkName = std::nullopt;
        std::optional<QString> compareUrl = std::nullopt;
        std::optional<QString> machineName = std::nullopt;
        std::optional<QString> ownerName = std::nullopt;
    };
    // A copy with the given labels replaced; everything else, id included, unchanged.
    BenchmarkResult copyWith(const Labels& labels) const;

    bool operator==(const BenchmarkResult&) const = default;
};

}  // namespace vantrel
