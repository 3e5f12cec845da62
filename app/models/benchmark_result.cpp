#include "app/models/benchmark_result.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {

constexpr std::int64_t kScoreFloor = 100;
constexpr std::int64_t kScoreCeiling = 9999;

std::int64_t roundedScore(double value) {
    return std::clamp<std::int64_t>(std::llround(value), kScoreFloor, kScoreCeiling);
}

const Json* member(const Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

bool absentOrNull(const Json* value) {
    return !value || value->is_null();
}

// The text form of any JSON value: a string as itself, anything else as its JSON text.
QString textOf(const Json* value) {
    if (!value) return QStringLiteral("null");
    if (value->is_string()) return toQ(value->get<std::string>());
    return QString::fromUtf8(dumpJson(*value));
}

std::int64_t clampToInt64(double value) {
    // Out of range or not a number, the conversion itself would be undefined.
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
}

// A product that stays in range whatever a file held.
std::int64_t saturatingTimes(std::int64_t value, std::int64_t factor) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    return std::clamp(value, -kMax / factor, kMax / factor) * factor;
}

std::int64_t readInt(const Json& map, const char* key) {
    const Json* value = member(map, key);
    if (value && value->is_number_unsigned()) {
        const std::uint64_t n = value->get<std::uint64_t>();
        return n > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : std::int64_t(n);
    }
    if (value && value->is_number_integer()) return value->get<std::int64_t>();
    if (value && value->is_number_float()) return clampToInt64(std::trunc(value->get<double>()));
    // A decimal integer only: "12.5" is not one.
    static const QRegularExpression integer(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    const QString text = textOf(value).trimmed();
    if (!integer.match(text).hasMatch()) return 0;
    bool ok = false;
    const qlonglong parsed = text.toLongLong(&ok);
    return ok ? parsed : 0;
}

double readReal(const Json& map, const char* key) {
    const Json* value = member(map, key);
    if (value && value->is_number()) return value->get<double>();
    bool ok = false;
    const double parsed = textOf(value).trimmed().toDouble(&ok);
    // JSON cannot carry NaN or infinity back out: a text that names one reads as nothing measured.
    return ok && std::isfinite(parsed) ? parsed : 0.0;
}

QString readText(const Json& map, const char* key) {
    const Json* value = member(map, key);
    return absentOrNull(value) ? QString() : textOf(value);
}

// An absent or null first key falls back to the second; an empty text under the first key stays.
QString readLabel(const Json& map, const char* key, const char* fallback) {
    const Json* value = member(map, key);
    if (absentOrNull(value)) value = member(map, fallback);
    return absentOrNull(value) ? QString() : textOf(value);
}

// The parts of a result in the order "unmeasured" lists them.
struct PartKey {
    const char* key;
    bool MeasuredParts::*flag;
};
constexpr PartKey kPartKeys[] = {{"cpu", &MeasuredParts::cpu},
                                 {"gpu", &MeasuredParts::gpu},
                                 {"ram", &MeasuredParts::ram},
                                 {"disk", &MeasuredParts::disk}};
constexpr const char* kUnmeasuredKey = "unmeasured";
constexpr const char* kSoftwareRendererKey = "softwareRenderer";
constexpr const char* kDiskReadFromCacheKey = "diskReadFromCache";

// What a result without "unmeasured" says of itself: a run that measured no GPU or no disk left the floor
// score and zeros in every figure of that part.
MeasuredParts measuredFromFigures(const BenchmarkResult& r) {
    MeasuredParts parts;
    parts.gpu = r.gpuScore > kScoreFloor || r.gpuFpsAvg > 0 || r.gpu3dFrames > 0;
    parts.disk = r.diskScore > kScoreFloor || r.diskReadMBs > 0 || r.diskWriteMBs > 0 || r.diskIops > 0;
    return parts;
}

MeasuredParts readMeasured(const Json& map, const BenchmarkResult& r) {
    const Json* listed = member(map, kUnmeasuredKey);
    if (!listed || !listed->is_array()) return measuredFromFigures(r);
    MeasuredParts parts;
    for (const Json& item : *listed) {
        if (!item.is_string()) continue;
        for (const PartKey& part : kPartKeys)
            if (item.get<std::string>() == part.key) parts.*part.flag = false;
    }
    return parts;
}

bool isZeroNumber(const Json& value) {
    return value.is_number() && value.get<double>() == 0.0;
}

// Unread figures stay out of what is written: a 0 in a file reads as a measurement to anyone but us.
void dropUnreadZeros(Json& json) {
    // Stutter is a share of counted frames: without any it was not measured.
    const auto frames = json.find("gpu3dFrames");
    if (frames != json.end() && isZeroNumber(*frames)) json.erase("gpuStutterPercent");
    for (const char* key : kUnreadWhenZero) {
        const auto it = json.find(key);
        if (it != json.end() && isZeroNumber(*it)) json.erase(it);
    }
}

// A member that reads as a positive integer: a number, or the text of a decimal integer.
bool positiveInteger(const Json& map, const char* key) {
    const Json* value = member(map, key);
    if (!value) return false;
    if (value->is_number()) return value->get<double>() > 0;
    if (!value->is_string()) return false;
    static const QRegularExpression integer(QStringLiteral(R"(^\+?[0-9]+$)"));
    const QString text = toQ(value->get<std::string>()).trimmed();
    return integer.match(text).hasMatch() && text.toLongLong() > 0;
}

// The figures of an entry and the range a measurement of each lies in. A figure outside it (a negative
// rate, 1e308 frames per second, a 250 % share) is no measurement: the entry holding it is left out of
// the list, never shown with it.
struct FigureRange {
    const char* key;
    double least;
    double most;
};
constexpr double kPercent = 100;
constexpr FigureRange kFigureRanges[] = {
    {"cpuScore", kScoreFloor, kScoreCeiling},
    {"gpuScore", kScoreFloor, kScoreCeiling},
    {"ramScore", kScoreFloor, kScoreCeiling},
    {"diskScore", kScoreFloor, kScoreCeiling},
    {"totalScore", 0, kScoreCeiling},
    {"performanceScore", 0, kScoreCeiling},
    {"globalScore", 0, kScoreCeiling},
    {"durationSeconds", 0, 7 * 24 * 3600},
    {"overallPercentile", 0, kPercent},
    {"cpuPercentile", 0, kPercent},
    {"gpuPercentile", 0, kPercent},
    {"ramPercentile", 0, kPercent},
    {"diskPercentile", 0, kPercent},
    {"stabilityIndex", 0, kPercent},
    {"cpuSingleThread", 0, 1e9},
    {"cpuMultiThread", 0, 1e10},
    {"cpuThreadsUsed", 0, 65536},
    {"gpuFpsAvg", 0, 1e6},
    {"gpuFpsMax", 0, 1e6},
    {"gpuFpsMin", 0, 1e6},
    {"gpu3dFrames", 0, 1e10},
    {"gpuFrameTimeMs", 0, 3.6e6},
    {"gpuStutterPercent", 0, kPercent},
    {"ramBandwidthMBs", 0, 1e8},
    {"ramLatencyNs", 0, 1e9},
    {"ramInstalledGb", 0, 1e6},
    {"ramFrequencyMhz", 0, 1e5},
    {"diskReadMBs", 0, 1e8},
    {"diskWriteMBs", 0, 1e8},
    {"diskIops", 0, 1e10},
    {"maxCpuTemp", 0, 250},
    {"maxGpuTemp", 0, 250},
    {"maxCpuUsage", 0, kPercent},
    {"maxGpuUsage", 0, kPercent},
    {"maxRamUsage", 0, kPercent},
    {"peakCpuClockMhz", 0, 1e5},
    {"peakGpuClockMhz", 0, 1e5},
};

// A figure member absent or null (not read), or readable as a number within its range: a JSON number or
// the text of one (the online list sends some figures as text).
bool figureInRange(const Json& map, const FigureRange& range) {
    const Json* value = member(map, range.key);
    if (absentOrNull(value)) return true;
    double number = 0;
    if (value->is_number()) {
        number = value->get<double>();
    } else if (value->is_string()) {
        bool ok = false;
        number = toQ(value->get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) return false;
    } else {
        return false;
    }
    return std::isfinite(number) && number >= range.least && number <= range.most;
}

}  // namespace

std::int64_t BenchmarkResult::_composeCpuGpuScore(std::int64_t cpu, std::int64_t gpu) {
    return roundedScore(double(cpu) * 0.5 + double(gpu) * 0.5);
}

std::int64_t BenchmarkResult::_composeGlobalScore(std::int64_t cpu, std::int64_t disk, std::int64_t gpu,
                                                  std::int64_t ram) {
    return roundedScore(double(cpu) * 0.4 + double(gpu) * 0.4 + double(ram) * 0.12 + double(disk) * 0.08);
}

std::int64_t BenchmarkResult::purePerformanceScore() const {
    return _composeCpuGpuScore(cpuScore, gpuScore);
}

std::int64_t BenchmarkResult::cumulativeScore() const {
    return _composeGlobalScore(cpuScore, diskScore, gpuScore, ramScore);
}

Json BenchmarkResult::toJson() const {
    const std::int64_t global = cumulativeScore();
    Json json = Json::object();
    json["id"] = toStd(id);
    json["compareUrl"] = toStd(compareUrl);
    json["benchmarkName"] = toStd(benchmarkName);
    json["machineName"] = toStd(machineName);
    json["ownerName"] = toStd(ownerName);
    json["createdAt"] = toStd(createdAtInUtc ? isoUtcText(createdAt) : isoLocalText(createdAt));
    json["durationSeconds"] = durationSeconds;
    json["totalScore"] = global;
    json["cpuScore"] = cpuScore;
    json["gpuScore"] = gpuScore;
    json["ramScore"] = ramScore;
    json["diskScore"] = diskScore;
    json["performanceScore"] = purePerformanceScore();
    json["globalScore"] = global;
    json["overallPercentile"] = overallPercentile;
    json["cpuPercentile"] = cpuPercentile;
    json["gpuPercentile"] = gpuPercentile;
    json["ramPercentile"] = ramPercentile;
    json["diskPercentile"] = diskPercentile;
    json["stabilityIndex"] = stabilityIndex;
    json["cpuSingleThread"] = cpuSingleThread;
    json["cpuMultiThread"] = cpuMultiThread;
    json["cpuThreadsUsed"] = cpuThreadsUsed;
    json["gpuFpsAvg"] = gpuFpsAvg;
    json["gpuFpsMax"] = gpuFpsMax;
    json["gpuFpsMin"] = gpuFpsMin;
    json["gpu3dFrames"] = gpu3dFrames;
    json["gpuFrameTimeMs"] = gpuFrameTimeMs;
    // Absent when no interval was timed; a measured 0 is written.
    if (gpuStutterPercent) json["gpuStutterPercent"] = *gpuStutterPercent;
    json["ramBandwidthMBs"] = ramBandwidthMBs;
    json["ramLatencyNs"] = ramLatencyNs;
    json["ramInstalledGb"] = ramInstalledGb;
    json["ramFrequencyMhz"] = ramFrequencyMhz;
    if (ramInstalledGb <= 0 && !ramInstalledUnread.isEmpty())
        json["ramInstalledUnread"] = toStd(ramInstalledUnread);
    if (ramFrequencyMhz <= 0 && !ramFrequencyUnread.isEmpty())
        json["ramFrequencyUnread"] = toStd(ramFrequencyUnread);
    json["diskReadMBs"] = diskReadMBs;
    json["diskWriteMBs"] = diskWriteMBs;
    json["diskIops"] = diskIops;
    if (diskReadFromCache) json[kDiskReadFromCacheKey] = true;
    json["maxCpuTemp"] = maxCpuTemp;
    json["maxGpuTemp"] = maxGpuTemp;
    json["maxCpuUsage"] = maxCpuUsage;
    json["maxGpuUsage"] = maxGpuUsage;
    json["maxRamUsage"] = maxRamUsage;
    json["peakCpuClockMhz"] = peakCpuClockMhz;
    json["peakGpuClockMhz"] = peakGpuClockMhz;
    if (isPartial()) {
        Json unmeasured = Json::array();
        for (const PartKey& part : kPartKeys)
            if (!(measured.*part.flag)) unmeasured.push_back(part.key);
        json[kUnmeasuredKey] = std::move(unmeasured);
    }
    if (!softwareRenderer.isEmpty()) {
        json[kSoftwareRendererKey] = toStd(softwareRenderer);
        json.erase("overallPercentile");
        json.erase("gpuPercentile");
    }
    dropUnreadZeros(json);
    return json;
}

BenchmarkResult BenchmarkResult::fromJson(const Json& map) {
    BenchmarkResult r;
    r.id = readText(map, "id");
    r.compareUrl = readText(map, "compareUrl");
    r.benchmarkName = readLabel(map, "benchmarkName", "name");
    r.machineName = readLabel(map, "machineName", "deviceName");
    r.ownerName = readLabel(map, "ownerName", "displayName");

    bool zoned = false;
    const std::optional<SystemTime> created = parseIsoTime(textOf(member(map, "createdAt")), &zoned);
    r.createdAt = created.value_or(nowMicros());
    r.createdAtInUtc = created && zoned;

    r.durationSeconds = readInt(map, "durationSeconds");
    r.totalScore = readInt(map, "totalScore");
    r.cpuScore = readInt(map, "cpuScore");
    r.gpuScore = readInt(map, "gpuScore");
    r.ramScore = readInt(map, "ramScore");
    r.diskScore = readInt(map, "diskScore");
    r.overallPercentile = readReal(map, "overallPercentile");
    r.cpuPercentile = readReal(map, "cpuPercentile");
    r.gpuPercentile = readReal(map, "gpuPercentile");
    r.ramPercentile = readReal(map, "ramPercentile");
    r.diskPercentile = readReal(map, "diskPercentile");
    r.stabilityIndex = readReal(map, "stabilityIndex");
    r.cpuSingleThread = readInt(map, "cpuSingleThread");
    r.cpuMultiThread = readInt(map, "cpuMultiThread");
    r.cpuThreadsUsed = readInt(map, "cpuThreadsUsed");
    r.gpuFpsAvg = readReal(map, "gpuFpsAvg");
    r.gpuFpsMax = readReal(map, "gpuFpsMax");
    r.gpuFpsMin = readReal(map, "gpuFpsMin");
    r.gpu3dFrames = readInt(map, "gpu3dFrames");
    r.gpuFrameTimeMs = readReal(map, "gpuFrameTimeMs");
    // Files written before the stutter could be left out held a 0 for a scene that counted no frame.
    if (!absentOrNull(member(map, "gpuStutterPercent")) && r.gpu3dFrames > 0)
        r.gpuStutterPercent = readReal(map, "gpuStutterPercent");
    r.ramBandwidthMBs = readReal(map, "ramBandwidthMBs");
    r.ramLatencyNs = readReal(map, "ramLatencyNs");
    r.ramInstalledGb = readReal(map, "ramInstalledGb");
    r.ramFrequencyMhz = readInt(map, "ramFrequencyMhz");
    if (r.ramInstalledGb <= 0) r.ramInstalledUnread = readText(map, "ramInstalledUnread");
    if (r.ramFrequencyMhz <= 0) r.ramFrequencyUnread = readText(map, "ramFrequencyUnread");
    r.diskReadMBs = readReal(map, "diskReadMBs");
    r.diskWriteMBs = readReal(map, "diskWriteMBs");
    r.diskIops = readInt(map, "diskIops");
    if (const Json* cached = member(map, kDiskReadFromCacheKey); cached && cached->is_boolean())
        r.diskReadFromCache = cached->get<bool>();
    r.maxCpuTemp = readReal(map, "maxCpuTemp");
    r.maxGpuTemp = readReal(map, "maxGpuTemp");
    r.maxCpuUsage = readReal(map, "maxCpuUsage");
    r.maxGpuUsage = readReal(map, "maxGpuUsage");
    r.maxRamUsage = readReal(map, "maxRamUsage");
    r.peakCpuClockMhz = readReal(map, "peakCpuClockMhz");
    r.peakGpuClockMhz = readReal(map, "peakGpuClockMhz");
    // From the figures as stored, before the defaults below fill the processor's.
    r.measured = readMeasured(map, r);
    if (const Json* renderer = member(map, kSoftwareRendererKey); renderer && renderer->is_string())
        r.softwareRenderer = toQ(renderer->get<std::string>());

    // Its rank set the processor among graphics cards (files written before this was known hold one).
    if (!r.softwareRenderer.isEmpty()) {
        r.overallPercentile = 0.0;
        r.gpuPercentile = 0.0;
    }

    // Entries of older versions carry only the scores. A processor the run did not measure has no
    // figure to make up: its score is the floor, not a reading.
    if (r.cpuThreadsUsed < 1) r.cpuThreadsUsed = 1;
    if (!r.measured.cpu) return r;
    if (r.cpuSingleThread < 1) r.cpuSingleThread = saturatingTimes(r.cpuScore, 2);
    if (r.cpuMultiThread <= 0) r.cpuMultiThread = saturatingTimes(r.cpuScore, 6);
    return r;
}

std::optional<BenchmarkResult> BenchmarkResult::fromEntryJson(const Json& map) {
    if (!map.is_object()) return std::nullopt;
    const Json* id = member(map, "id");
    if (absentOrNull(id) || !(id->is_string() || id->is_number_integer())) return std::nullopt;
    if (textOf(id).trimmed().isEmpty()) return std::nullopt;
    const Json* created = member(map, "createdAt");
    if (!created || !created->is_string() || !parseIsoTime(textOf(created))) return std::nullopt;
    for (const char* key : {"cpuScore", "gpuScore", "ramScore", "diskScore"})
        if (!positiveInteger(map, key)) return std::nullopt;
    for (const FigureRange& range : kFigureRanges)
        if (!figureInRange(map, range)) return std::nullopt;
    return fromJson(map);
}

BenchmarkResult BenchmarkResult::copyWith(const Labels& labels) const {
    BenchmarkResult copy = *this;
    if (labels.benchmarkName) copy.benchmarkName = *labels.benchmarkName;
    if (labels.compareUrl) copy.compareUrl = *labels.compareUrl;
    if (labels.machineName) copy.machineName = *labels.machineName;
    if (labels.ownerName) copy.ownerName = *labels.ownerName;
    return copy;
}

}  // namespace vantrel
