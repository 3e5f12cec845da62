/*
 * Checks how a benchmark result turns into JSON and back, what it computes from its scores, and
 * which list entries it refuses to take for a result. fromJson is lenient and puts a default where
 * a member has the wrong kind; fromEntryJson is strict and gives nothing for an entry whose id,
 * time or scores are unusable or whose figures are out of range. toJson leaves out readings such
 * as temperatures that were not made, so a missing member, not a 0, means unread. Tables of small
 * JSON texts cover single members, while the round-trip tests start from everyFigureRead and
 * change only the fields at issue.
 */
#include "app/models/benchmark_result.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Malformed text throws, so a slip in a test's JSON fails that test instead of being read as a
// result full of defaults.
Json parsed(const char* text) {
    return Json::parse(text);
}

// A complete result every figure of which was read, ranks included.
BenchmarkResult everyFigureRead() {
    // The measured flags keep their defaults, which stand for a complete run, so toJson writes no
    // unmeasured list for this result.
    BenchmarkResult r;
    r.id = QStringLiteral("1741377849120");
    // The written text goes down to whole microseconds, so a time of that precision compares equal
    // after a round trip.
    r.createdAt = nowMicros();
    r.durationSeconds = 301;
    r.cpuScore = 4100;
    r.gpuScore = 5200;
    r.ramScore = 3900;
    r.diskScore = 2600;
    // toJson writes a recomputed total and not this field, so the two must agree or a round trip
    // would not compare equal. The line has to come after the four scores it is computed from.
    r.totalScore = r.cumulativeScore();
    r.overallPercentile = 61.2;
    r.cpuPercentile = 55.0;
    r.gpuPercentile = 70.5;
    r.ramPercentile = 40.0;
    r.diskPercentile = 30.0;
    r.stabilityIndex = 97.5;
    r.cpuSingleThread = 12'000'000;
    r.cpuMultiThread = 80'000'000;
    r.cpuThreadsUsed = 7;
    r.gpuFpsAvg = 143.2;
    r.gpuFpsMax = 160.0;
    r.gpuFpsMin = 120.0;
    r.gpu3dFrames = 4296;
    // Agrees with the average rate above: 1000 / 143.2 is about 6.98 ms for a frame.
    r.gpuFrameTimeMs = 6.98;
    r.gpuStutterPercent = 0.4;
    r.ramBandwidthMBs = 9876.5;
    r.ramLatencyNs = 71.5;
    r.ramInstalledGb = 32;
    r.ramFrequencyMhz = 3200;
    r.diskReadMBs = 2000;
    r.diskWriteMBs = 1500;
    r.diskIops = 4567;
    r.maxCpuTemp = 78;
    r.maxGpuTemp = 66;
    r.maxCpuUsage = 100;
    r.maxGpuUsage = 97;
    r.maxRamUsage = 48;
    r.peakCpuClockMhz = 4650;
    r.peakGpuClockMhz = 144;
    return r;
}

// --- Reading members of the wrong kind ---
struct IntCoercionCase {
    const char* name;
    const char* map;  // JSON object
    // The value expected after reading. 0 also stands for whatever could not be read, so this
    // field alone does not tell a stored 0 from garbage.
    std::int64_t cpuScore;
};
class ResultIntCoercion : public ::testing::TestWithParam<IntCoercionCase> {};
TEST_P(ResultIntCoercion, ReadsCpuScore) {
    EXPECT_EQ(BenchmarkResult::fromJson(parsed(GetParam().map)).cpuScore, GetParam().cpuScore);
}
// A JSON number is cut toward zero, 1234.9 to 1234 and -3.7 to -3, and a huge one is clamped to
// 9.2e18, just below the int64 limit of about 9.223e18. A text must be a whole integer that fits,
// so "12.5" and a text of too many digits give 0 instead of a cut or clamped value.
INSTANTIATE_TEST_SUITE_P(
    Members, ResultIntCoercion,
    ::testing::Values(IntCoercionCase{"Integer", R"({"cpuScore": 1234})", 1234},
                      IntCoercionCase{"TextOfInteger", R"({"cpuScore": "1234"})", 1234},
                      IntCoercionCase{"FractionDropped", R"({"cpuScore": 1234.9})", 1234},
                      IntCoercionCase{"NegativeFractionDropped", R"({"cpuScore": -3.7})", -3},
                      IntCoercionCase{"TextOfFractionIsNotAnInteger", R"({"cpuScore": "12.5"})", 0},
                      IntCoercionCase{"Garbage", R"({"cpuScore": "fast"})", 0},
                      IntCoercionCase{"Null", R"({"cpuScore": null})", 0},
                      IntCoercionCase{"Absent", R"({})", 0},
                      IntCoercionCase{"Boolean", R"({"cpuScore": true})", 0},
                      IntCoercionCase{"Object", R"({"cpuScore": {"v": 3}})", 0},
                      IntCoercionCase{"HugeNumberStaysInRange", R"({"cpuScore": 1e300})",
                                      9200000000000000000LL},
                      IntCoercionCase{"TextTooLong", R"({"cpuScore": "99999999999999999999999"})", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct RealCoercionCase {
    const char* name;
    const char* map;
    double gpuFpsAvg;
};
class ResultRealCoercion : public ::testing::TestWithParam<RealCoercionCase> {};
// A NaN equals nothing, so one that slipped through from the text "nan" would fail against the
// expected 0.0.
TEST_P(ResultRealCoercion, ReadsGpuFpsAvg) {
    EXPECT_DOUBLE_EQ(BenchmarkResult::fromJson(parsed(GetParam().map)).gpuFpsAvg, GetParam().gpuFpsAvg);
}
// Unlike in an integer member, a text with a fraction is accepted here: "61.5" gives 61.5. The
// texts nan and inf name no finite figure and read as 0, just as a word does.
INSTANTIATE_TEST_SUITE_P(Members, ResultRealCoercion,
                         ::testing::Values(RealCoercionCase{"Number", R"({"gpuFpsAvg": 61.5})", 61.5},
                                           RealCoercionCase{"Integer", R"({"gpuFpsAvg": 60})", 60.0},
                                           RealCoercionCase{"Text", R"({"gpuFpsAvg": "61.5"})", 61.5},
                                           RealCoercionCase{"Garbage", R"({"gpuFpsAvg": "vite"})", 0.0},
                                           RealCoercionCase{"NotANumberText", R"({"gpuFpsAvg": "nan"})", 0.0},
                                           RealCoercionCase{"InfinityText", R"({"gpuFpsAvg": "inf"})", 0.0},
                                           RealCoercionCase{"Null", R"({"gpuFpsAvg": null})", 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A label that the JSON does not give is expected as an empty text, which is why cases about one
// label still list the other.
struct LabelCase {
    const char* name;
    const char* map;
    const char* benchmarkName;
    const char* id;
};
class ResultLabels : public ::testing::TestWithParam<LabelCase> {};
TEST_P(ResultLabels, FallBackOnlyForAbsentOrNull) {
    const BenchmarkResult r = BenchmarkResult::fromJson(parsed(GetParam().map));
    EXPECT_EQ(r.benchmarkName.toStdString(), GetParam().benchmarkName);
    EXPECT_EQ(r.id.toStdString(), GetParam().id);
}
// The member name is used only where benchmarkName is absent or null; an empty text is a value and
// stays. Numbers become their digits: the id 1700000000000 is beyond 32 bits and must come through
// whole.
INSTANTIATE_TEST_SUITE_P(
    Members, ResultLabels,
    ::testing::Values(LabelCase{"Own", R"({"benchmarkName": "Mon PC", "name": "other"})", "Mon PC", ""},
                      LabelCase{"FallbackWhenAbsent", R"({"name": "Web"})", "Web", ""},
                      LabelCase{"FallbackWhenNull", R"({"benchmarkName": null, "name": "Web"})", "Web", ""},
                      LabelCase{"EmptyStays", R"({"benchmarkName": "", "name": "Web"})", "", ""},
                      LabelCase{"NeitherGivesEmpty", R"({"benchmarkName": null})", "", ""},
                      LabelCase{"NumberAsText", R"({"benchmarkName": 42, "id": 1700000000000})", "42",
                                "1700000000000"},
                      LabelCase{"IdNull", R"({"id": null})", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The text holds neither machineName nor ownerName, so the values must come from deviceName and
// displayName.
TEST(BenchmarkResultJson, MachineAndOwnerFallBackToTheWebNames) {
    const BenchmarkResult r =
        BenchmarkResult::fromJson(parsed(R"({"deviceName": "PC-1", "displayName": "Léa"})"));
    EXPECT_EQ(r.machineName, QStringLiteral("PC-1"));
    EXPECT_EQ(r.ownerName, QStringLiteral("Léa"));
}

// Processor figures that are absent are made up from the score: 1500 gives 1500 x 2 = 3000 for the
// single thread and 1500 x 6 = 9000 for multi-thread, with 1 thread used. Stored figures win
// however small they are: 7 stays 7 where the score would give 3000.
TEST(BenchmarkResultJson, ProcessorFiguresDefaultFromTheScore) {
    const BenchmarkResult r = BenchmarkResult::fromJson(parsed(R"({"cpuScore": 1500})"));
    EXPECT_EQ(r.cpuSingleThread, 3000);
    EXPECT_EQ(r.cpuMultiThread, 9000);
    EXPECT_EQ(r.cpuThreadsUsed, 1);

    const BenchmarkResult measured = BenchmarkResult::fromJson(
        parsed(R"({"cpuScore": 1500, "cpuSingleThread": 7, "cpuMultiThread": 40, "cpuThreadsUsed": 7})"));
    EXPECT_EQ(measured.cpuSingleThread, 7);
    EXPECT_EQ(measured.cpuMultiThread, 40);
    EXPECT_EQ(measured.cpuThreadsUsed, 7);
}

// Twice 9e18 is 1.8e19, past the int64 limit of about 9.22e18, and six times is further still.
// Wrapped to 64 bits, both products would come out negative, which is what the checks for more
// than 0 would catch.
TEST(BenchmarkResultJson, HugeScoreDefaultsWithoutOverflow) {
    const BenchmarkResult r = BenchmarkResult::fromJson(parsed(R"({"cpuScore": 9000000000000000000})"));
    EXPECT_GT(r.cpuSingleThread, 0);
    EXPECT_GT(r.cpuMultiThread, 0);
}

// The fallback time can only be pinned to a range, so the clock is read before the loop and again
// after each parse. Both readings are in whole microseconds, like the fallback must be, so
// rounding cannot put the result before the start. The bare number 5 is not taken for a time since
// the epoch.
TEST(BenchmarkResultJson, UnreadableCreatedAtIsNow) {
    const SystemTime before = nowMicros();
    for (const char* map :
         {R"({"createdAt": "hier"})", R"({})", R"({"createdAt": null})", R"({"createdAt": 5})"}) {
        const BenchmarkResult r = BenchmarkResult::fromJson(parsed(map));
        EXPECT_GE(r.createdAt, before) << map;
        EXPECT_LE(r.createdAt, nowMicros()) << map;
        // A made-up time counts as local, so it would be written back without a Z.
        EXPECT_FALSE(r.createdAtInUtc) << map;
    }
}

// A bare number has no members to look up, and reading it must not throw. The thread count comes
// out as 1, the same default an object without that member gets.
TEST(BenchmarkResultJson, NonObjectReadsAsDefaults) {
    const BenchmarkResult r = BenchmarkResult::fromJson(Json(12));
    EXPECT_TRUE(r.id.isEmpty());
    EXPECT_EQ(r.cpuThreadsUsed, 1);
}

// --- Writing ---
TEST(BenchmarkResultJson, WritesFortyThreeMembersInOrder) {
    // The labels compareUrl, benchmarkName, machineName and ownerName are in the list although
    // everyFigureRead leaves them empty: labels are written either way. The conditional members,
    // such as unmeasured, softwareRenderer, diskReadFromCache and the causes for unread memory
    // figures, do not appear in a complete result.
    const std::vector<std::string> expected{"id",
                                            "compareUrl",
                                            "benchmarkName",
                                            "machineName",
                                            "ownerName",
                                            "createdAt",
                                            "durationSeconds",
                                            "totalScore",
                                            "cpuScore",
                                            "gpuScore",
                                            "ramScore",
                                            "diskScore",
                                            "performanceScore",
                                            "globalScore",
                                            "overallPercentile",
                                            "cpuPercentile",
                                            "gpuPercentile",
                                            "ramPercentile",
                                            "diskPercentile",
                                            "stabilityIndex",
                                            "cpuSingleThread",
                                            "cpuMultiThread",
                                            "cpuThreadsUsed",
                                            "gpuFpsAvg",
                                            "gpuFpsMax",
                                            "gpuFpsMin",
                                            "gpu3dFrames",
                                            "gpuFrameTimeMs",
                                            "gpuStutterPercent",
                                            "ramBandwidthMBs",
                                            "ramLatencyNs",
                                            "ramInstalledGb",
                                            "ramFrequencyMhz",
                                            "diskReadMBs",
                                            "diskWriteMBs",
                                            "diskIops",
                                            "maxCpuTemp",
                                            "maxGpuTemp",
                                            "maxCpuUsage",
                                            "maxGpuUsage",
                                            "maxRamUsage",
                                            "peakCpuClockMhz",
                                            "peakGpuClockMhz"};
    const Json json = everyFigureRead().toJson();
    std::vector<std::string> keys;
    // items() walks the members in the order they are stored, so a member in the wrong place fails
    // the comparison just as a missing or extra one does.
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, expected);
}

// What was not read is not written: a 0 in the file would read as a measurement to anyone but us.
TEST(BenchmarkResultJson, UnreadFiguresAreLeftOutAndReadBackAsUnread) {
    BenchmarkResult r = everyFigureRead();
    // The scores stay as they were, so the run still counts as complete; only single readings go
    // to 0, the value that stands for "not read" in memory.
    r.gpuFpsAvg = r.gpuFpsMax = r.gpuFpsMin = r.gpuFrameTimeMs = 0;
    r.gpu3dFrames = 0;
    r.ramInstalledGb = 0;
    r.ramFrequencyMhz = 0;
    r.maxCpuTemp = r.maxGpuTemp = r.maxCpuUsage = r.maxGpuUsage = r.maxRamUsage = 0;
    r.peakCpuClockMhz = r.peakGpuClockMhz = 0;
    const Json json = r.toJson();
    // The keys come from the model's own list. A key added there must also be zeroed above, or the
    // value from everyFigureRead is written and this loop fails.
    for (const char* key : kUnreadWhenZero) EXPECT_FALSE(json.contains(key)) << key;
    // Stutter is a share of frames: none counted, none written.
    EXPECT_FALSE(json.contains("gpuStutterPercent"));
    // Measured figures stay, a measured 0 among them.
    EXPECT_EQ(json["stabilityIndex"], 97.5);
    EXPECT_EQ(json["diskIops"], 4567);
    // The object still holds the 0.4 that was not written, so it is cleared to match what comes
    // back. The comparison also relies on the GPU counting as measured without any frames, which
    // it does because its score of 5200 is above the floor.
    r.gpuStutterPercent = std::nullopt;
    EXPECT_EQ(BenchmarkResult::fromJson(json), r);
}

// Why the memory's size or speed was not read goes with the result into the history and back; beside a
// figure that was read there is no cause to write or to read.
struct RamCauseCase {
    const char* name;
    // A 0 in this figure or the next means it was not read, and only then may its cause be kept.
    double gigabytes;
    std::int64_t megahertz;
    const char* sizeCause;
    const char* speedCause;
    const char* sizeWritten;  // nullptr: left out
    const char* speedWritten;
};
class ResultRamCause : public ::testing::TestWithParam<RamCauseCase> {};
TEST_P(ResultRamCause, IsKeptBesideTheMissingFigureOnly) {
    const RamCauseCase& c = GetParam();
    BenchmarkResult r = everyFigureRead();
    r.ramInstalledGb = c.gigabytes;
    r.ramFrequencyMhz = c.megahertz;
    r.ramInstalledUnread = QString::fromUtf8(c.sizeCause);
    r.ramFrequencyUnread = QString::fromUtf8(c.speedCause);
    const Json json = r.toJson();
    // Gives a missing member a text of its own, so that it cannot be confused with a member
    // written as an empty text.
    const auto written = [&json](const char* key) -> std::string {
        return json.contains(key) ? json[key].get<std::string>() : std::string("<absent>");
    };
    EXPECT_EQ(written("ramInstalledUnread"), c.sizeWritten ? c.sizeWritten : "<absent>");
    EXPECT_EQ(written("ramFrequencyUnread"), c.speedWritten ? c.speedWritten : "<absent>");
    const BenchmarkResult back = BenchmarkResult::fromJson(json);
    // A cause that was left out reads back as empty, so nullptr turns into "" here and into the
    // absent marker above.
    EXPECT_EQ(back.ramInstalledUnread, QString::fromUtf8(c.sizeWritten ? c.sizeWritten : ""));
    EXPECT_EQ(back.ramFrequencyUnread, QString::fromUtf8(c.speedWritten ? c.speedWritten : ""));
}
// The two figures are judged apart: in speedUnread the size of 16 was read and gets no cause,
// while the speed of 0 keeps its own. Causes beside 16 and 3200 are dropped as stale, and an empty
// cause beside a 0 is left out instead of being written as an empty text.
INSTANTIATE_TEST_SUITE_P(
    Figures, ResultRamCause,
    ::testing::Values(RamCauseCase{"bothUnread", 0, 0, "PowerShell s'est terminé sans exécuter le script.",
                                   "PowerShell s'est terminé sans exécuter le script.",
                                   "PowerShell s'est terminé sans exécuter le script.",
                                   "PowerShell s'est terminé sans exécuter le script."},
                      RamCauseCase{"speedUnread", 16, 0, "", "Windows n'a décrit aucune barrette mémoire",
                                   nullptr, "Windows n'a décrit aucune barrette mémoire"},
                      RamCauseCase{"causeBesideAReading", 16, 3200, "stale", "stale", nullptr, nullptr},
                      RamCauseCase{"unreadWithoutCause", 0, 0, "", "", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// An older file's cause beside a figure it also holds is no cause: the figure was read.
TEST(BenchmarkResultJson, ACauseBesideAStoredFigureIsNotRead) {
    // The size of 16 is present, so its cause "x" is dropped; the frequency is absent, so "y"
    // stays. The JSON is written by hand because toJson would not put a cause beside a figure that
    // was read.
    const BenchmarkResult r = BenchmarkResult::fromJson(
        parsed(R"({"id": "1", "cpuScore": 4000, "gpuScore": 3000, "ramScore": 5000, "diskScore": 6000,
                   "ramInstalledGb": 16, "ramInstalledUnread": "x", "ramFrequencyUnread": "y"})"));
    EXPECT_TRUE(r.ramInstalledUnread.isEmpty());
    EXPECT_EQ(r.ramFrequencyUnread, QStringLiteral("y"));
}

// A processor the run did not measure keeps no figure: older entries' figures made up from the score
// would show the floor's 200 and 600 operations as a measurement.
TEST(BenchmarkResultJson, AnUnmeasuredProcessorGetsNoMadeUpFigures) {
    BenchmarkResult r = everyFigureRead();
    r.cpuScore = 100;
    r.cpuSingleThread = 0;
    r.cpuMultiThread = 0;
    // The flag travels through the unmeasured list, and that is what stops fromJson from filling
    // in the zeros: a score of 100 would otherwise give 100 x 2 = 200 and 100 x 6 = 600.
    r.measured.cpu = false;
    const BenchmarkResult back = BenchmarkResult::fromJson(r.toJson());
    EXPECT_EQ(back.cpuSingleThread, 0);
    EXPECT_EQ(back.cpuMultiThread, 0);
    // The stored thread count is kept as it is; only the two made-up speeds depend on the
    // processor having been measured.
    EXPECT_EQ(back.cpuThreadsUsed, 7);
    // A measured one from an older entry still gets them.
    const BenchmarkResult old = BenchmarkResult::fromJson(
        parsed(R"({"id": "1", "cpuScore": 4000, "gpuScore": 3000, "ramScore": 5000, "diskScore": 6000})"));
    // 4000 x 2, since nothing in this entry marks the processor as unmeasured.
    EXPECT_EQ(old.cpuSingleThread, 8000);
}

// Files written before kept those 0s: read, they mean what an absent member means, "not read".
TEST(BenchmarkResultJson, AnOlderFilesZerosReadAsUnread) {
    const BenchmarkResult old = BenchmarkResult::fromJson(
        parsed(R"({"id": "1", "cpuScore": 4000, "gpuScore": 3000, "ramScore": 5000, "diskScore": 6000,
                   "ramInstalledGb": 0, "maxCpuTemp": 0, "peakCpuClockMhz": 0, "ramFrequencyMhz": 0})"));
    EXPECT_EQ(old.ramInstalledGb, 0.0);
    // After reading, a stored 0 and an absent member look the same, as both give 0. Writing the
    // result again shows what the 0 was taken for: the members must be gone.
    const Json rewritten = old.toJson();
    for (const char* key : {"ramInstalledGb", "maxCpuTemp", "peakCpuClockMhz", "ramFrequencyMhz"})
        EXPECT_FALSE(rewritten.contains(key)) << key;
}

// The stutter share is a reading only over timed frame intervals: a measured 0 reads back as 0, and no
// share at all (WinSAT's frame count, an older file's 0 for a scene without frames) as none.
struct StutterReadCase {
    const char* name;
    const char* map;
    // nullopt means no reading, and the comparison keeps it apart from a measured 0.0.
    std::optional<double> stutter;
};
class ResultStutter : public ::testing::TestWithParam<StutterReadCase> {};
TEST_P(ResultStutter, ReadsOnlyOverCountedFrames) {
    const BenchmarkResult r = BenchmarkResult::fromJson(parsed(GetParam().map));
    EXPECT_EQ(r.gpuStutterPercent, GetParam().stutter);
    // Written back as read: absent where there is none.
    EXPECT_EQ(r.toJson().contains("gpuStutterPercent"), GetParam().stutter.has_value());
}
// A share is kept only if its own member is a number and frames were counted. 0 over 1800 frames
// stays a reading, 0 beside 0 frames becomes none, and 12.5 without a frame count is dropped
// although the number itself is fine.
INSTANTIATE_TEST_SUITE_P(
    Members, ResultStutter,
    ::testing::Values(
        StutterReadCase{"MeasuredZero", R"({"gpu3dFrames": 1800, "gpuStutterPercent": 0})", 0.0},
        StutterReadCase{"EveryFrameAbove24ms", R"({"gpu3dFrames": 23, "gpuStutterPercent": 100.0})", 100.0},
        StutterReadCase{"FramesCountedNotTimed", R"({"gpu3dFrames": 600})", std::nullopt},
        StutterReadCase{"Null", R"({"gpu3dFrames": 600, "gpuStutterPercent": null})", std::nullopt},
        StutterReadCase{"OlderZeroWithoutFrames", R"({"gpu3dFrames": 0, "gpuStutterPercent": 0})",
                        std::nullopt},
        StutterReadCase{"ShareWithoutFrames", R"({"gpuStutterPercent": 12.5})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A double with a whole value has to keep its decimal point, 2000.0 and not 2000, or the text
// would no longer show that the member is a real and not a count.
TEST(BenchmarkResultJson, KeepsIntegersApartFromReals) {
    BenchmarkResult r;
    r.diskIops = 4000;
    r.diskReadMBs = 2000.0;
    const Json json = r.toJson();
    EXPECT_TRUE(json["diskIops"].is_number_integer());
    EXPECT_TRUE(json["diskReadMBs"].is_number_float());
    EXPECT_EQ(dumpJson(json["diskReadMBs"]), QByteArray("2000.0"));
}

// The stored total of 1 is ignored, and both totalScore and globalScore carry the 4520 computed
// from the four scores. performanceScore fits the mean of cpu and gpu: (4000 + 6000) / 2 = 5000.
TEST(BenchmarkResultJson, GlobalScoreIsRecomputedNotTheStoredTotal) {
    BenchmarkResult r;
    r.totalScore = 1;
    r.cpuScore = 4000;
    r.gpuScore = 6000;
    r.ramScore = 3000;
    r.diskScore = 2000;
    const Json json = r.toJson();
    EXPECT_EQ(json["totalScore"], 4520);
    EXPECT_EQ(json["globalScore"], 4520);
    EXPECT_EQ(json["performanceScore"], 5000);
    // And read back, the total is what was written.
    EXPECT_EQ(BenchmarkResult::fromJson(json).totalScore, 4520);
}

struct CompositeCase {
    const char* name;
    std::int64_t cpu, gpu, ram, disk;
    std::int64_t performance, global;
};
class ResultComposites : public ::testing::TestWithParam<CompositeCase> {};
TEST_P(ResultComposites, RoundAndClamp) {
    BenchmarkResult r;
    r.cpuScore = GetParam().cpu;
    r.gpuScore = GetParam().gpu;
    r.ramScore = GetParam().ram;
    r.diskScore = GetParam().disk;
    EXPECT_EQ(r.purePerformanceScore(), GetParam().performance);
    EXPECT_EQ(r.cumulativeScore(), GetParam().global);
}
// Both results are kept within 100 to 9999, whether the scores are all 0 or all 20000. In
// HalfRoundsAway the cpu and gpu mean is (1001 + 1000) / 2 = 1000.5, which rounds up to 1001,
// while the same extra point moves the global score too little to leave 1000.
INSTANTIATE_TEST_SUITE_P(
    Scores, ResultComposites,
    ::testing::Values(CompositeCase{"Floor", 100, 100, 100, 100, 100, 100},
                      CompositeCase{"Ceiling", 9999, 9999, 9999, 9999, 9999, 9999},
                      CompositeCase{"Mixed", 4000, 6000, 3000, 2000, 5000, 4520},
                      CompositeCase{"HalfRoundsAway", 1001, 1000, 1000, 1000, 1001, 1000},
                      CompositeCase{"BelowFloor", 0, 0, 0, 0, 100, 100},
                      CompositeCase{"AboveCeiling", 20000, 20000, 20000, 20000, 9999, 9999}),
    [](const auto& info) { return std::string(info.param.name); });

// --- createdAt: a local text comes back as written in any zone; a zoned one comes back in UTC ---
struct CreatedAtCase {
    const char* name;
    const char* read;
    const char* written;
};
class CreatedAtRoundTrip : public ::testing::TestWithParam<CreatedAtCase> {};
// The instant alone does not tell which form the text had, so the result has to remember whether a
// zone was named. Reading and writing are therefore tested as a pair.
TEST_P(CreatedAtRoundTrip, WritesLocalOrUtcAsItWasGiven) {
    Json map = Json::object();
    map["createdAt"] = GetParam().read;
    EXPECT_EQ(BenchmarkResult::fromJson(map).toJson()["createdAt"].get<std::string>(), GetParam().written);
}
// The fraction has three digits, or six when there are microseconds to keep: whole seconds gain
// .000, while .120456 and .000001 come back in full. 12:00 at +02:00 returns as 10:00 with a Z, so
// the instant survives but the offset does not.
INSTANTIATE_TEST_SUITE_P(
    Times, CreatedAtRoundTrip,
    ::testing::Values(
        CreatedAtCase{"Local", "2025-03-07T21:04:09.120", "2025-03-07T21:04:09.120"},
        CreatedAtCase{"LocalMicroseconds", "2025-03-07T21:04:09.120456", "2025-03-07T21:04:09.120456"},
        CreatedAtCase{"LocalWholeSeconds", "2025-03-07T21:04:09", "2025-03-07T21:04:09.000"},
        CreatedAtCase{"UtcStaysUtc", "2025-03-07T20:04:09.120Z", "2025-03-07T20:04:09.120Z"},
        CreatedAtCase{"OffsetBecomesUtc", "2025-07-01T12:00:00.000+02:00", "2025-07-01T10:00:00.000Z"},
        CreatedAtCase{"UtcMicroseconds", "2025-03-07T20:04:09.000001Z", "2025-03-07T20:04:09.000001Z"}),
    [](const auto& info) { return std::string(info.param.name); });

// 22:04:09.120 at +02:00 is 20:04:09.120 UTC, which is 1741377849 seconds and 120000 microseconds
// after the epoch. The LL suffix makes the multiplication 64-bit; the product would not fit into
// 32 bits.
TEST(BenchmarkResultJson, ZonedTimeIsTheInstantItNames) {
    const BenchmarkResult r =
        BenchmarkResult::fromJson(parsed(R"({"createdAt": "2025-03-07T22:04:09.120+02:00"})"));
    EXPECT_EQ(r.createdAt, SystemTime(std::chrono::microseconds(1741377849LL * 1'000'000 + 120'000)));
    EXPECT_TRUE(r.createdAtInUtc);
}

// everyFigureRead leaves the labels empty, where a lost label would go unnoticed, so they are
// filled in here. The renderer, the cache flag, the unread causes and partial runs have round
// trips of their own in other tests.
TEST(BenchmarkResultJson, RoundTripsEveryField) {
    BenchmarkResult r = everyFigureRead();
    r.compareUrl = QStringLiteral("https://vantrel.fr/compare/1");
    r.benchmarkName = QStringLiteral("Benchmark 07/03 21:04");
    r.machineName = QStringLiteral("PC-SALON");
    r.ownerName = QStringLiteral("Zoé");
    EXPECT_EQ(BenchmarkResult::fromJson(r.toJson()), r);
}

// --- Measured parts: listed by a partial result, else told by the figures of older entries ---
struct MeasuredCase {
    const char* name;
    const char* map;
    // An empty initializer means that all parts were measured; a case names just the parts it
    // expects to be false.
    MeasuredParts measured;
};
class ResultMeasuredParts : public ::testing::TestWithParam<MeasuredCase> {};
TEST_P(ResultMeasuredParts, ReadFromTheListElseFromTheFigures) {
    EXPECT_EQ(BenchmarkResult::fromJson(parsed(GetParam().map)).measured, GetParam().measured);
}
// A real list wins over the figures, even an empty one beside scores of 100, and names it does not
// know are skipped. Without a list, GPU or disk counts as unmeasured when its score is no higher
// than the floor of 100 and no figure backs it: 12.5 fps or 40 IOPS is enough to count as
// measured, and so is a GPU score of 2400 without frames. Processor and memory stay measured even
// with a speed of 0 or a score of 100.
INSTANTIATE_TEST_SUITE_P(
    Entries, ResultMeasuredParts,
    ::testing::Values(
        MeasuredCase{"Listed",
                     R"({"unmeasured": ["gpu", "disk"], "gpuScore": 4000, "diskScore": 3000})",
                     {.gpu = false, .disk = false}},
        MeasuredCase{"EmptyListIsComplete", R"({"unmeasured": [], "gpuScore": 100, "diskScore": 100})", {}},
        MeasuredCase{
            "UnknownNamesIgnored", R"({"unmeasured": ["gpu", 3, "tpu"], "diskScore": 3000})", {.gpu = false}},
        MeasuredCase{"OlderFloorGpuWithoutFrames",
                     R"({"gpuScore": 100, "gpuFpsAvg": 0, "gpu3dFrames": 0, "diskScore": 3000})",
                     {.gpu = false}},
        MeasuredCase{
            "OlderFloorGpuWithFrames", R"({"gpuScore": 100, "gpuFpsAvg": 12.5, "diskScore": 3000})", {}},
        MeasuredCase{"OlderScoredGpuWithoutFrames", R"({"gpuScore": 2400, "diskScore": 3000})", {}},
        MeasuredCase{"OlderFailedDisk",
                     R"({"gpuScore": 5000, "diskScore": 100, "diskReadMBs": 0, "diskIops": 0})",
                     {.disk = false}},
        MeasuredCase{
            "OlderFloorDiskWithFigures", R"({"gpuScore": 5000, "diskScore": 100, "diskIops": 40})", {}},
        MeasuredCase{"OlderProcessorAndMemoryAlwaysMeasured",
                     R"({"cpuScore": 670, "cpuSingleThread": 0, "ramScore": 100, "gpuScore": 5000,
                         "diskScore": 3000})",
                     {}},
        MeasuredCase{"NotAListFallsBackToTheFigures",
                     R"({"unmeasured": "gpu", "gpuScore": 5000, "diskScore": 100})",
                     {.disk = false}},
        MeasuredCase{"NoFiguresAtAll", R"({})", {.gpu = false, .disk = false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BenchmarkResultJson, APartialResultListsWhatItLacksLastAndReadsBackTheSame) {
    BenchmarkResult r = everyFigureRead();
    r.measured.gpu = false;
    r.measured.disk = false;
    ASSERT_TRUE(r.isPartial());
    const Json json = r.toJson();
    EXPECT_EQ(json.items().begin().key(), "id");
    // back() is the member written last, so the list follows the usual members and their order
    // stays undisturbed. It names the missing parts, not the measured ones.
    EXPECT_EQ(json.back(), Json::array({"gpu", "disk"}));
    EXPECT_EQ(BenchmarkResult::fromJson(json), r);
    // Even where the figures alone would read as measured: the list is what the run knew.
    r.measured = {.cpu = false};
    // The assignment also set gpu and disk back to measured. With a cpu score of 4100 and all its
    // figures filled in, only the written list can carry the missing processor across.
    EXPECT_EQ(BenchmarkResult::fromJson(r.toJson()).measured, r.measured);
}

// A GPU score a software renderer drew is no graphics card's: the history keeps who drew it, so that no
// later upload ("Tout synchroniser") sends it.
TEST(BenchmarkResultJson, ASoftwareRenderedResultNamesItsRendererAndReadsBackTheSame) {
    BenchmarkResult r;
    r.id = QStringLiteral("1");
    r.cpuScore = r.gpuScore = r.ramScore = r.diskScore = 3000;
    // The member is written only when a renderer is named; an ordinary result has no empty entry
    // for it.
    EXPECT_FALSE(r.toJson().contains("softwareRenderer"));
    r.softwareRenderer = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    const Json json = r.toJson();
    EXPECT_EQ(json.back(), "llvmpipe (LLVM 15.0.6, 256 bits)");
    const BenchmarkResult back = BenchmarkResult::fromJson(json);
    EXPECT_EQ(back.softwareRenderer, r.softwareRenderer);
    // Four scores of 3000 do not make the result publishable once a renderer is named, and the
    // refusal must still hold after reading it back from the history.
    EXPECT_FALSE(back.isPublishable());
    // A number is not turned into text here, unlike in the labels, where 42 becomes "42": it would
    // otherwise mark the result as drawn by a renderer named 3.
    EXPECT_TRUE(
        BenchmarkResult::fromJson(Json::parse(R"({"softwareRenderer": 3})")).softwareRenderer.isEmpty());
}

// A disk read the system served from its cache is the memory's speed: the history keeps that it was,
// so the figure stays marked and no later upload sends it; a result read from the disk says nothing.
TEST(BenchmarkResultJson, AReadServedByTheCacheIsKeptAndKeepsTheResultHome) {
    BenchmarkResult r = everyFigureRead();
    // Shows that the result could be published before the flag is set, so the refusal below can
    // only come from the flag.
    ASSERT_TRUE(r.isPublishable());
    EXPECT_FALSE(r.toJson().contains("diskReadFromCache"));
    EXPECT_FALSE(BenchmarkResult::fromJson(r.toJson()).diskReadFromCache);
    r.diskReadFromCache = true;
    const Json json = r.toJson();
    EXPECT_EQ(json["diskReadFromCache"], true);
    const BenchmarkResult back = BenchmarkResult::fromJson(json);
    EXPECT_TRUE(back.diskReadFromCache);
    EXPECT_EQ(back.diskReadMBs, r.diskReadMBs);
    EXPECT_FALSE(back.isPublishable());
    // The disk was measured, only not the way a ranking needs, so the result is complete and still
    // not publishable. The two properties have to be asked separately.
    EXPECT_FALSE(back.isPartial());
    // Only a true flag counts: a text or a number is no statement of the system.
    EXPECT_FALSE(
        BenchmarkResult::fromJson(Json::parse(R"({"diskReadFromCache": "true"})")).diskReadFromCache);
    EXPECT_FALSE(BenchmarkResult::fromJson(Json::parse(R"({"diskReadFromCache": 1})")).diskReadFromCache);
}

// Its rank set a processor among graphics cards: neither written nor read back, whatever an older file
// held, while the processor's own rank stays.
TEST(BenchmarkResultJson, ASoftwareRenderedResultHasNoOverallOrGpuRank) {
    BenchmarkResult r = everyFigureRead();
    r.softwareRenderer = QStringLiteral("Microsoft Basic Render Driver");
    // Writing drops both ranks although the object still holds 61.2 and 70.5 for them.
    const Json json = r.toJson();
    EXPECT_FALSE(json.contains("overallPercentile"));
    EXPECT_FALSE(json.contains("gpuPercentile"));
    EXPECT_EQ(json["cpuPercentile"], 55.0);
    // Built from a result without a renderer, so both ranks really are in the JSON. The name is
    // added afterwards, which leaves the dropping to fromJson and tests the reading side on its
    // own.
    Json older = everyFigureRead().toJson();
    older["softwareRenderer"] = "llvmpipe (LLVM 15.0.6, 256 bits)";
    const BenchmarkResult back = BenchmarkResult::fromJson(older);
    EXPECT_EQ(back.overallPercentile, 0.0);
    EXPECT_EQ(back.gpuPercentile, 0.0);
    EXPECT_EQ(back.cpuPercentile, 55.0);
}

// --- A list entry must have the shape of a result ---
struct EntryShapeCase {
    const char* name;
    const char* map;
    bool result;
};
// fromEntryJson gives an empty optional where fromJson would fill in a default: a word as a score
// would read as 0 there, and a missing time as now.
class ResultEntryShape : public ::testing::TestWithParam<EntryShapeCase> {};
TEST_P(ResultEntryShape, OnlyAResultReadsAsOne) {
    EXPECT_EQ(BenchmarkResult::fromEntryJson(parsed(GetParam().map)).has_value(), GetParam().result);
}
// Apart from NotAnObject and Empty, each refused case spoils one thing in an otherwise valid
// entry, so a failure points at one rule. The four scores must be present and in range, which
// rules out 0, 50 and 1e308. Other figures may be absent or null, but one that is there must be a
// number, or the text of one, within its range: -5 for a disk rate, 250 for a percentile and true
// for a usage all refuse the whole entry.
INSTANTIATE_TEST_SUITE_P(
    Entries, ResultEntryShape,
    ::testing::Values(
        EntryShapeCase{"Result",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000})",
                       true},
        EntryShapeCase{"NumberIdAndScoreTexts",
                       R"({"id": 17, "createdAt": "2026-03-07T09:00:00Z", "cpuScore": "4000",
                           "gpuScore": 3000, "ramScore": 5000, "diskScore": 6000})",
                       true},
        EntryShapeCase{"NotAnObject", R"([1, 2])", false}, EntryShapeCase{"Empty", R"({})", false},
        EntryShapeCase{"NoId",
                       R"({"createdAt": "2026-03-07T09:00:00", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000})",
                       false},
        EntryShapeCase{"BlankId",
                       R"({"id": " ", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000,
                           "gpuScore": 3000, "ramScore": 5000, "diskScore": 6000})",
                       false},
        EntryShapeCase{
            "NoTime",
            R"({"id": "1", "cpuScore": 4000, "gpuScore": 3000, "ramScore": 5000, "diskScore": 6000})", false},
        EntryShapeCase{"UnreadableTime",
                       R"({"id": "1", "createdAt": "hier", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000})",
                       false},
        EntryShapeCase{"ScoreMissing",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000,
                           "gpuScore": 3000, "diskScore": 6000})",
                       false},
        EntryShapeCase{"ScoreZero",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 0, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000})",
                       false},
        EntryShapeCase{"ScoreNotANumber",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": "rapide",
                           "gpuScore": 3000, "ramScore": 5000, "diskScore": 6000})",
                       false},
        // A figure nobody could have measured leaves the entry out rather than showing it.
        EntryShapeCase{"ScoreAboveTheCeiling",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 1e308,
                           "gpuScore": 3000, "ramScore": 5000, "diskScore": 6000})",
                       false},
        EntryShapeCase{"ScoreBelowTheFloor",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 50,
                           "gpuScore": 3000, "ramScore": 5000, "diskScore": 6000})",
                       false},
        EntryShapeCase{"FiguresAsNumberTexts",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000, "gpuFpsAvg": "144.5", "diskIops": "12000"})",
                       true},
        EntryShapeCase{"NullFigureIsNotRead",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000, "maxCpuTemp": null})",
                       true},
        EntryShapeCase{"FpsAsAWord",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000, "gpuFpsAvg": "rapide"})",
                       false},
        EntryShapeCase{"HugeFps",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000, "gpuFpsAvg": 1e308})",
                       false},
        EntryShapeCase{"NegativeDiskRate",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000, "diskReadMBs": -5})",
                       false},
        EntryShapeCase{"PercentileAboveAHundred",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000, "overallPercentile": 250})",
                       false},
        EntryShapeCase{"TemperatureAnObject",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000, "maxGpuTemp": {"c": 80}})",
                       false},
        EntryShapeCase{"UsageTrue",
                       R"({"id": "1", "createdAt": "2026-03-07T09:00:00", "cpuScore": 4000, "gpuScore": 3000,
                           "ramScore": 5000, "diskScore": 6000, "maxCpuUsage": true})",
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// A label given as empty differs from one not given: ownerName goes from "o" to empty, while
// compareUrl and machineName keep their texts. Everything that is not a label, such as id and
// cpuScore, is carried over.
TEST(BenchmarkResultCopy, ReplacesOnlyTheGivenLabels) {
    BenchmarkResult r;
    r.id = QStringLiteral("1");
    r.benchmarkName = QStringLiteral("a");
    r.compareUrl = QStringLiteral("u");
    r.machineName = QStringLiteral("m");
    r.ownerName = QStringLiteral("o");
    r.cpuScore = 1234;
    const BenchmarkResult copy = r.copyWith({.benchmarkName = QStringLiteral("b"), .ownerName = QString()});
    EXPECT_EQ(copy.benchmarkName, QStringLiteral("b"));
    EXPECT_EQ(copy.ownerName, QString());
    EXPECT_EQ(copy.compareUrl, QStringLiteral("u"));
    EXPECT_EQ(copy.machineName, QStringLiteral("m"));
    EXPECT_EQ(copy.id, r.id);
    EXPECT_EQ(copy.cpuScore, 1234);
    // Giving nothing must change nothing, so the comparison covers the whole result and not just
    // its labels.
    EXPECT_EQ(r.copyWith({}), r);
}

}  // namespace
}  // namespace vantrel
