// What the three benchmark tabs show: the display rules, the history's list and detail, the stages
// panel at 780 pixels, PNGs for review, and a shown window that survives every click.
#include "app/config/api_endpoint.h"
#include "app/screens/boost/tabs/benchmark/benchmark_parts.h"
#include "app/shell/startup_state.h"
#include "app/widgets/gpu_scene/frame_pacing.h"
#include "tests/app/benchmark_tab/benchmark_tab_fixture.h"
#include "tests/support/layout_checks.h"
#include "tests/support/unit_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace benchmark_views_test {

using namespace boosttabs::benchview;

// Checks what the benchmark tabs display, first by calling the display helpers directly with
// tables of boundary values, then on a shown screen. The screen tests put results in `bench.local`
// before opening a tab, and read the texts back from visible widgets found by object name.
// Changing a test's own copy of a result shows nothing by itself: it is handed to `openDetail()`,
// or put in the fake's list and loaded again. Other tests save pictures of the tabs in chosen
// states, checking the layout as they go, and the last one clicks through the three tabs in one
// session.
struct TierCase {
    std::int64_t score;
    const char* tier;
    // Written with its 0xFF alpha, because `QColor::rgb()` returns an opaque value and a bare RGB
    // number would not match.
    QRgb color;
};

class BenchmarkTiers : public ::testing::TestWithParam<TierCase> {};

// Label and colour are checked together but change at different scores, so neither can be worked
// out from the other.
TEST_P(BenchmarkTiers, TierLabelAndScoreColourAtTheirBoundaries) {
    EXPECT_EQ(_nbTierLabel(GetParam().score), QString::fromUtf8(GetParam().tier));
    EXPECT_EQ(_nbScoreColor(GetParam().score).rgb(), GetParam().color);
}

// Both sides of a step are pinned where it matters: 1199 and 1200 change the label but not the
// colour, 1999 and 2000 the colour but not the label, 6499 and 6500 both. "Bon" spans 3999 and
// 4000 while its colour goes from amber to blue.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, BenchmarkTiers,
    ::testing::Values(TierCase{100, "Faible", 0xFFEF4444}, TierCase{1199, "Faible", 0xFFEF4444},
                      TierCase{1200, "Modeste", 0xFFEF4444}, TierCase{1999, "Modeste", 0xFFEF4444},
                      TierCase{2000, "Modeste", 0xFFF59E0B}, TierCase{2200, "Correct", 0xFFF59E0B},
                      TierCase{3500, "Bon", 0xFFF59E0B}, TierCase{3999, "Bon", 0xFFF59E0B},
                      TierCase{4000, "Bon", 0xFF38BDF8}, TierCase{5000, "Très bon", 0xFF38BDF8},
                      TierCase{6499, "Très bon", 0xFF38BDF8}, TierCase{6500, "Excellent", 0xFF4ADE80},
                      TierCase{7999, "Excellent", 0xFF4ADE80}, TierCase{8000, "Exceptionnel", 0xFF4ADE80}));

// The share of machines beaten, as the run stores it, shown as a rank: "Top" only from the median up.
struct RankCase {
    const char* label;
    // A percentage from 0 to 100, where 0 means that no share was stored and not that no machine
    // was beaten.
    double beaten;
    const char* text;  // "" for no badge
    QRgb color;
};

class BenchmarkRank : public ::testing::TestWithParam<RankCase> {};

TEST_P(BenchmarkRank, TopOnlyFromTheMedianUpColouredByTheRank) {
    const std::optional<RankBadge> badge = _nbRankBadge(GetParam().beaten);
    // An empty expected text means no badge at all, so the test ends here, before the optional is
    // dereferenced.
    if (*GetParam().text == 0) {
        EXPECT_FALSE(badge);
        return;
    }
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(badge->color.rgb(), GetParam().color);
}

INSTANTIATE_TEST_SUITE_P(
    Shares, BenchmarkRank,
    ::testing::Values(RankCase{"best", 99, "Top 1\u00A0%", 0xFF4ADE80},
                      RankCase{"strong", 94.4, "Top 6\u00A0%", 0xFF4ADE80},
                      RankCase{"topQuarter", 75, "Top 25\u00A0%", 0xFF4ADE80},
                      RankCase{"upperHalf", 74, "Top 26\u00A0%", 0xFF38BDF8},
                      RankCase{"median", 50, "Top 50\u00A0%", 0xFF38BDF8},
                      RankCase{"justBelow", 49.4, "Au-dessus de 49\u00A0% des machines", 0xFFF59E0B},
                      RankCase{"thirdQuarter", 25, "Au-dessus de 25\u00A0% des machines", 0xFFF59E0B},
                      RankCase{"weak", 6, "Au-dessus de 6\u00A0% des machines", 0xFFEF4444},
                      RankCase{"weakest", 1, "Au-dessus de 1\u00A0% des machines", 0xFFEF4444},
                      RankCase{"notStored", 0, "", 0}),
    [](const auto& info) { return std::string(info.param.label); });

// What a partial result says of itself, and what it claims no more.
struct PartialCase {
    const char* label;
    // An empty initializer means that every part was measured; a case names only the parts that
    // were not.
    MeasuredParts measured;
    const char* missing;
    const char* summary;  // with cpu 4000, gpu 3000, ram 5200, disk 6100 as measured
    const char* tier;
};

class BenchmarkPartialTexts : public ::testing::TestWithParam<PartialCase> {};

TEST_P(BenchmarkPartialTexts, NameWhatIsMissingAndClaimNoGlobalScore) {
    // The scores stay at their full values even for parts flagged as not measured, so the texts
    // have to follow the flags and not the figures.
    BenchmarkResult r = benchResult("p", 0, 4000, 3000);
    r.measured = GetParam().measured;
    EXPECT_EQ(unmeasuredText(r), QString::fromUtf8(GetParam().missing));
    EXPECT_EQ(scoreSummary(r), QString::fromUtf8(GetParam().summary));
    EXPECT_EQ(resultTierLabel(r), QString::fromUtf8(GetParam().tier));
}

// Without the disk or the RAM the raw performance of 3500 and its tier still stand, and only the
// global score gives way. Without the GPU both go. The French agrees with what is listed:
// "mesurée" for the RAM alone, "mesurés" for several parts, with "et" before the last.
INSTANTIATE_TEST_SUITE_P(
    Parts, BenchmarkPartialTexts,
    ::testing::Values(
        PartialCase{"complete", {}, "", "Performance brute 3500 • Score global 3912", "Bon"},
        PartialCase{
            "gpu", {.gpu = false}, "GPU non mesuré", "Score partiel (GPU non mesuré)", "Score partiel"},
        PartialCase{"disk",
                    {.disk = false},
                    "disque non mesuré",
                    "Performance brute 3500 • Score partiel (disque non mesuré)",
                    "Bon"},
        PartialCase{"ram",
                    {.ram = false},
                    "RAM non mesurée",
                    "Performance brute 3500 • Score partiel (RAM non mesurée)",
                    "Bon"},
        PartialCase{"gpuAndDisk",
                    {.gpu = false, .disk = false},
                    "GPU et disque non mesurés",
                    "Score partiel (GPU et disque non mesurés)",
                    "Score partiel"},
        PartialCase{"three",
                    {.cpu = false, .gpu = false, .disk = false},
                    "CPU, GPU et disque non mesurés",
                    "Score partiel (CPU, GPU et disque non mesurés)",
                    "Score partiel"}),
    [](const auto& info) { return std::string(info.param.label); });

struct RamCase {
    double gb;
    std::int64_t mhz;
    // Goes through `nb()` before the comparison, hence the underscore between a figure and its
    // unit.
    const char* summary;
};

class BenchmarkRamSummary : public ::testing::TestWithParam<RamCase> {};

TEST_P(BenchmarkRamSummary, PiecesOnlyWhenAboveZero) {
    BenchmarkResult r;
    r.ramInstalledGb = GetParam().gb;
    r.ramFrequencyMhz = GetParam().mhz;
    EXPECT_EQ(_benchmarkRamSummary(r), nb(GetParam().summary));
}

// 15.6 GB is rounded to 16. A piece that is zero or negative is left out, and when both are, the
// text says that the memory was not read instead of ending after the colon.
INSTANTIATE_TEST_SUITE_P(Pieces, BenchmarkRamSummary,
                         ::testing::Values(RamCase{32, 3600, "RAM : 32_Go • 3600_MHz"},
                                           RamCase{15.6, 0, "RAM : 16_Go"},
                                           RamCase{0, 3200, "RAM : 3200_MHz"}, RamCase{0, 0, "RAM non lue"},
                                           RamCase{-1, -5, "RAM non lue"}));

// The fraction is held between 0 and 1: -20 gives an empty bar, 250000 a full one, and 4999 just
// under half.
TEST(BenchmarkBars, FillScoreOver9999AndNeverOverflow) {
    EXPECT_DOUBLE_EQ(barFraction(0), 0.0);
    EXPECT_DOUBLE_EQ(barFraction(-20), 0.0);
    EXPECT_DOUBLE_EQ(barFraction(4999), 4999.0 / 9999.0);
    EXPECT_DOUBLE_EQ(barFraction(9999), 1.0);
    EXPECT_DOUBLE_EQ(barFraction(250000), 1.0);
}

TEST(BenchmarkHistoryTitle, CountWithItsPluralAndTheDetailFallback) {
    using boosttabs::BenchmarkHistoryTab;
    // French keeps the singular for 0 as well as for 1; the plural starts at 2.
    EXPECT_EQ(BenchmarkHistoryTab::listTitle(0), QStringLiteral("Historique  ·  0 test"));
    EXPECT_EQ(BenchmarkHistoryTab::listTitle(1), QStringLiteral("Historique  ·  1 test"));
    EXPECT_EQ(BenchmarkHistoryTab::listTitle(2), QStringLiteral("Historique  ·  2 tests"));
    BenchmarkResult r = benchResult("a", 0, 4000, 3000);
    EXPECT_EQ(BenchmarkHistoryTab::detailTitle(r), QStringLiteral("Performance brute %1 • Score global %2")
                                                       .arg(r.purePerformanceScore())
                                                       .arg(r.cumulativeScore()));
    // A name, once there, replaces the scores in the title entirely.
    r.benchmarkName = QStringLiteral("Avant nettoyage SSD");
    EXPECT_EQ(BenchmarkHistoryTab::detailTitle(r), QStringLiteral("Avant nettoyage SSD"));
}

class BenchmarkViews : public BenchmarkTabTest {
protected:
    // A result with its figures filled in, for tests to spoil one by one. The decimals are chosen
    // so that rounding shows: 143.27 reads "143,3" and 6.984 reads "6,98". RAM and disk scores
    // keep the 5200 and 6100 of `benchResult()`.
    static BenchmarkResult full(const char* id, int minute, const char* name, std::int64_t cpu,
                                std::int64_t gpu) {
        BenchmarkResult r = benchResult(id, minute, cpu, gpu, name);
        r.machineName = QStringLiteral("DESKTOP-GAMER");
        // Below the median, so the rank badge takes its "Au-dessus de" form.
        r.overallPercentile = 18.4;
        r.stabilityIndex = 96.2;
        r.cpuSingleThread = 41200;
        r.cpuMultiThread = 286000;
        // Shown inside a label, "Multi Thread (12T)", which tests must match exactly to find that
        // row.
        r.cpuThreadsUsed = 12;
        r.gpuFpsAvg = 143.27;
        r.gpuFpsMax = 166.0;
        r.gpuFpsMin = 98.5;
        r.gpu3dFrames = 4290;
        r.gpuFrameTimeMs = 6.984;
        r.gpuStutterPercent = 0.8;
        r.ramBandwidthMBs = 21840.6;
        r.ramLatencyNs = 82.35;
        r.ramInstalledGb = 32;
        r.ramFrequencyMhz = 3600;
        r.diskReadMBs = 2840.2;
        r.diskWriteMBs = 1910.7;
        r.diskIops = 48210;
        return r;
    }
    // The value of the measurement row with that label in the detail view.
    QString telValue(const QString& label) const {
        for (QWidget* row : findAll(QStringLiteral("benchTelRow"))) {
            if (labelText(row->findChild<QLabel*>(QStringLiteral("benchTelLabel"))) == label)
                return labelText(row->findChild<QLabel*>(QStringLiteral("benchTelValue")));
        }
        return QStringLiteral("<none>");
    }
    // Lets the screen come to rest, checks its layout, then writes the picture, so each saved
    // state is also a layout test. It creates the folder if needed, which later direct saves in
    // the same test rely on.
    void save(const char* name) {
        settle();
        QTest::qWait(80);
        // Adds the picture's name to a failure reported by the layout check, which by itself would
        // not tell which state was on screen.
        SCOPED_TRACE(name);
        expectLaidOut(screen.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        EXPECT_TRUE(screen->grab().toImage().save(folder + QStringLiteral("/benchmark_") +
                                                  QLatin1String(name) + QStringLiteral(".png")));
    }
};

TEST_F(BenchmarkViews, TheListRowShowsNameOrTierDateScoresAndInformation) {
    // No name, no computer and no memory figures: the row has to fall back on the tier label and
    // say that the RAM was not read.
    BenchmarkResult unnamed = benchResult("u", 5, 900, 800);
    bench.local = {full("n", 30, "Après nettoyage", 7000, 6400), unnamed};
    openBenchmark(kBenchmarkHistoryTab);
    EXPECT_EQ(text(QStringLiteral("benchHistoryTitle")), QStringLiteral("Historique  ·  2 tests"));
    QWidget* named = rowOf(QStringLiteral("benchHistoryRow"), "n");
    QWidget* bare = rowOf(QStringLiteral("benchHistoryRow"), "u");
    ASSERT_TRUE(named && bare);
    // Selected as soon as the list opens, without a click: it is the newer of the two, at minute
    // 30 against 5.
    EXPECT_TRUE(named->property("selected").toBool());
    EXPECT_EQ(labelText(named->findChild<QLabel*>(QStringLiteral("benchRowName"))),
              QStringLiteral("Après nettoyage"));
    EXPECT_EQ(labelText(bare->findChild<QLabel*>(QStringLiteral("benchRowName"))),
              _nbTierLabel(unnamed.purePerformanceScore()));
    EXPECT_EQ(labelText(named->findChild<QLabel*>(QStringLiteral("benchRowDate"))),
              QStringLiteral("07/03/2026 09:30"));
    EXPECT_EQ(labelText(bare->findChild<QLabel*>(QStringLiteral("benchRowInfo"))),
              QStringLiteral("Score global %1  •  RAM non lue").arg(unnamed.cumulativeScore()));
    QStringList minis;
    // The small scores are read through their accessible names, which give the part and its value
    // in one text.
    for (QWidget* mini : bare->findChildren<QWidget*>(QStringLiteral("benchMiniScore")))
        minis << mini->accessibleName();
    EXPECT_EQ(minis, (QStringList{"CPU 900", "GPU 800", "RAM 5200", "DSK 6100"}));
}

TEST_F(BenchmarkViews, TheDetailShowsEveryFigureWithItsDecimalsAndFallbacks) {
    // The empty name makes the title fall back to the scores.
    BenchmarkResult r = full("n", 30, "", 7000, 6400);
    bench.local = {r};
    openBenchmark(kBenchmarkHistoryTab);
    click(rowOf(QStringLiteral("benchHistoryRow"), "n"));
    EXPECT_EQ(text(QStringLiteral("benchHistoryTitle")), boosttabs::BenchmarkHistoryTab::detailTitle(r));
    EXPECT_EQ(text(QStringLiteral("benchDetailWhen")), nb("Durée 96_s  •  07/03/2026 09:30"));
    QStringList badges;
    // Collected in display order, so the comparison below fixes the badges' order and number as
    // well as their texts.
    for (QWidget* badge : findAll(QStringLiteral("benchBadgeText"))) badges << labelText(badge);
    // 18.4 % of machines beaten is no "Top 18 %".
    EXPECT_EQ(badges, (QStringList{QStringLiteral("Performance brute %1").arg(r.purePerformanceScore()),
                                   QStringLiteral("Score global %1").arg(r.cumulativeScore()),
                                   QStringLiteral("Au-dessus de 18\u00A0% des machines"),
                                   nb("Stabilité CPU · RAM · disque 96_%")}));
    EXPECT_EQ(find(QStringLiteral("benchPartialNote")), nullptr);
    EXPECT_EQ(telValue(QStringLiteral("Multi Thread (12T)")), QStringLiteral("286000"));
    // The decimal separator is a comma, and the number of decimals depends on the figure: one
    // here, two for the frame time, none for the bandwidth, where 21840.6 reads 21841.
    EXPECT_EQ(telValue(QStringLiteral("FPS moyen")), QStringLiteral("143,3"));
    EXPECT_EQ(telValue(QStringLiteral("Frame Time")), nb("6,98_ms"));
    EXPECT_EQ(telValue(QStringLiteral("Stuttering")), nb("0,8_%"));
    EXPECT_EQ(telValue(QStringLiteral("Bande passante")), nb("21841_Mo/s"));
    // 82.35 ns: a half, which figures round away from zero.
    EXPECT_EQ(telValue(QStringLiteral("Latence")), nb("82,4_ns"));
    EXPECT_EQ(telValue(QStringLiteral("RAM installée")), nb("32_Go"));
    EXPECT_EQ(telValue(QStringLiteral("Fréquence RAM")), nb("3600_MHz"));
    EXPECT_EQ(telValue(QStringLiteral("IOPS")), QStringLiteral("48210"));

    // Only the test's copy changes; `openDetail()` shows the result it is given, although the
    // stored one still has its memory figures.
    r.ramInstalledGb = 0;
    r.ramFrequencyMhz = 0;
    module()->openDetail(r);
    settle();
    EXPECT_EQ(telValue(QStringLiteral("RAM installée")), QStringLiteral("non lu"));
    EXPECT_EQ(telValue(QStringLiteral("Fréquence RAM")), QStringLiteral("non lu"));
    // No cause was kept (a result stored before it was): none is made up.
    EXPECT_EQ(find(QStringLiteral("benchRamUnreadNote")), nullptr);

    click(QStringLiteral("benchListButton"));
    EXPECT_FALSE(module()->detailOpen());
    EXPECT_NE(rowOf(QStringLiteral("benchHistoryRow"), "n"), nullptr);
}

// A stored 0 is a figure the run did not measure (a scene without frames, a workload that failed): the
// detail says "non mesuré" for it, never a measured zero nor a bare dash; a stutter of 0 % over measured
// frames is a reading.
TEST_F(BenchmarkViews, FiguresTheRunDidNotMeasureSaySoNotAZero) {
    BenchmarkResult r = full("n", 30, "", 7000, 6400);
    r.gpuFpsAvg = 0;
    r.gpuFpsMax = 0;
    r.gpuFpsMin = 0;
    r.gpu3dFrames = 0;
    r.gpuFrameTimeMs = 0;
    // The stutter is optional because 0 is a valid reading for it; the other figures use 0 itself
    // for "not measured".
    r.gpuStutterPercent.reset();
    r.diskReadMBs = 0;
    r.diskWriteMBs = 0;
    r.diskIops = 0;
    r.ramLatencyNs = 0;
    bench.local = {r};
    openBenchmark(kBenchmarkHistoryTab);
    click(rowOf(QStringLiteral("benchHistoryRow"), "n"));
    for (const char* label : {"FPS moyen", "FPS max", "FPS min", "Frame Time", "Stuttering", "3D Frames",
                              "Lecture", "Écriture", "IOPS", "Latence"})
        EXPECT_EQ(telValue(QString::fromUtf8(label)), QStringLiteral("non mesuré")) << label;
    // The CPU figure is still shown: what was not measured is decided row by row.
    EXPECT_EQ(telValue(QStringLiteral("Multi Thread (12T)")), QStringLiteral("286000"));

    r.gpu3dFrames = 4200;
    r.gpuFpsAvg = 140;
    // With 4200 frames counted, a stutter of 0 is now a reading and must show as "0,0", while the
    // minimum rate, left at 0, still reads "non mesuré".
    r.gpuStutterPercent = 0;
    module()->openDetail(r);
    settle();
    EXPECT_EQ(telValue(QStringLiteral("FPS moyen")), QStringLiteral("140,0"));
    EXPECT_EQ(telValue(QStringLiteral("Stuttering")), nb("0,0_%"));
    EXPECT_EQ(telValue(QStringLiteral("FPS min")), QStringLiteral("non mesuré"));
}

// The stutter row from the frame times the scene measured, as the run records them and the history file
// gives them back: the share of intervals above 24 ms, with what that share means beside it, or "non
// mesuré" where no interval was timed (WinSAT's average or frame count, when the scene drew nothing).
struct StutterCase {
    const char* name;
    std::vector<double> frameTimesMs;  // the scene's frame intervals; none: the scene drew no frame
    GpuVisualMetrics winSat;           // what WinSAT measured instead when the scene drew none
    const char* shown;
};

class BenchmarkStutterShown : public BenchmarkViews, public ::testing::WithParamInterface<StutterCase> {};

// Feeds frame times through the real `FramePacing`, copies the metrics into a result, passes it
// through JSON and reads the row on screen, so a fault at one of these steps shows in the text.
TEST_P(BenchmarkStutterShown, IsTheShareOfTimedIntervalsAbove24ms) {
    const StutterCase& c = GetParam();
    FramePacing pacing;
    // The starting time has no meaning of its own; the intervals between stamps are what counts.
    double stamp = 1000.0;
    // The first frame only opens the first interval: 40 intervals take 41 frames.
    pacing.addFrame(stamp);
    for (const double interval : c.frameTimesMs) pacing.addFrame(stamp += interval);
    const GpuVisualMetrics scene = pacing.metrics();
    // WinSAT's figures are used only when the scene drew no frame; the two are not mixed.
    const GpuVisualMetrics& m = scene.hasFrames() ? scene : c.winSat;
    BenchmarkResult r = full("s", 30, "", 7000, 6400);
    r.gpuFpsAvg = m.averageFps;
    r.gpuFpsMax = m.maximumFps;
    r.gpuFpsMin = m.minimumFps;
    r.gpu3dFrames = m.frames;
    r.gpuFrameTimeMs = m.averageFrameTimeMs;
    // Taken from the scene alone. WinSAT's metrics hold a 0 for the stutter, and copying it would
    // show a smooth run that nobody timed.
    r.gpuStutterPercent = scene.hasFrames() ? std::optional<double>(scene.stutterPercent) : std::nullopt;
    // Written to JSON and read back, so an absent stutter must survive the round trip as absent
    // and not return as 0.
    bench.local = {BenchmarkResult::fromJson(r.toJson())};
    openBenchmark(kBenchmarkHistoryTab);
    click(rowOf(QStringLiteral("benchHistoryRow"), "s"));
    EXPECT_EQ(telValue(QStringLiteral("Stuttering")), nb(c.shown));
    // What the share is counted against is said wherever a share shows.
    EXPECT_EQ(find(QStringLiteral("benchStutterNote")) != nullptr, scene.hasFrames());
}

// The limit itself is no stutter: adding 24.0 to 1000.0 stays exact in a double, so each interval
// is exactly 24 and is not above it. One spike among 40 intervals gives 1/40, or 2.5%. The case
// with 500 WinSAT frames shows that counted frames alone do not make a share.
INSTANTIATE_TEST_SUITE_P(
    FrameTimes, BenchmarkStutterShown,
    ::testing::Values(
        // A software renderer's scene: about one frame a second, every interval above 24 ms.
        StutterCase{"softwareRenderedScene", std::vector<double>(23, 989.0), {}, "100,0_%"},
        StutterCase{"steady60", std::vector<double>(120, 16.667), {}, "0,0_%"},
        StutterCase{"exactly24msIsNoStutter", std::vector<double>(50, 24.0), {}, "0,0_%"},
        StutterCase{"oneSpikeInForty",
                    [] {
                        std::vector<double> times(40, 16.667);
                        // One long interval, well above 24 ms, among 39 short ones.
                        times[20] = 100.0;
                        return times;
                    }(),
                    {},
                    "2,5_%"},
        StutterCase{"winSatAverageOnly", {}, {140, 0, 0, 0, 1000.0 / 140, 0, {}}, "non mesuré"},
        StutterCase{"winSatFramesCountedNotTimed", {}, {50, 0, 0, 500, 20, 0, {}}, "non mesuré"},
        StutterCase{"nothingMeasured", {}, {}, "non mesuré"}),
    [](const auto& info) { return std::string(info.param.name); });

// The memory's size and speed that Windows did not give read "non lu", and why shows under them and on
// each row.
TEST_F(BenchmarkViews, MemoryFiguresNotReadSayNonLuAndWhy) {
    BenchmarkResult r = full("r", 30, "", 7000, 6400);
    r.ramInstalledGb = 0;
    r.ramFrequencyMhz = 0;
    r.ramInstalledUnread = QStringLiteral("PowerShell s'est terminé sans exécuter le script.");
    // The same cause for both figures, so the note joins them in one sentence instead of saying it
    // twice.
    r.ramFrequencyUnread = r.ramInstalledUnread;
    bench.local = {r};
    openBenchmark(kBenchmarkHistoryTab);
    click(rowOf(QStringLiteral("benchHistoryRow"), "r"));
    EXPECT_EQ(telValue(QStringLiteral("RAM installée")), QStringLiteral("non lu"));
    EXPECT_EQ(telValue(QStringLiteral("Fréquence RAM")), QStringLiteral("non lu"));
    EXPECT_EQ(
        text(QStringLiteral("benchRamUnreadNote")),
        QStringLiteral("RAM installée et fréquence non lues : PowerShell s'est terminé sans exécuter le "
                       "script."));
    // The loop would pass without checking anything if neither label were found; the two values
    // read above already show that both rows exist.
    for (QWidget* row : findAll(QStringLiteral("benchTelRow"))) {
        const QString label = labelText(row->findChild<QLabel*>(QStringLiteral("benchTelLabel")));
        if (label == QStringLiteral("RAM installée") || label == QStringLiteral("Fréquence RAM")) {
            EXPECT_EQ(row->toolTip(), QStringLiteral("Non lu : ") + r.ramInstalledUnread)
                << label.toStdString();
        }
    }

    // The size read from the system, the speed not: one line for the speed alone.
    r.ramInstalledGb = 16;
    // The size's old cause stays in the result, but with a size of 16 it must no longer be told;
    // only the speed's cause is.
    r.ramFrequencyUnread = QStringLiteral("Windows n'a décrit aucune barrette mémoire");
    module()->openDetail(r);
    settle();
    EXPECT_EQ(telValue(QStringLiteral("RAM installée")), nb("16_Go"));
    EXPECT_EQ(text(QStringLiteral("benchRamUnreadNote")),
              QStringLiteral("Fréquence RAM non lue : Windows n'a décrit aucune barrette mémoire"));
}

// The list row's line at the window's first width and at the usual 1280: whole, never cut mid-word, the
// computer under its label, the memory in short; the whole of it, the raw performance and why the memory
// was not read included, in its tooltip.
struct RowLineCase {
    // Becomes the test's name suffix, so it keeps to letters and digits.
    const char* name;
    // Alters a filled-in result in place to give it one of the long lines.
    std::function<void(BenchmarkResult&)> shape;
    // Goes through `nb()`, and holds %1 only where a global score is shown.
    const char* line;  // %1: the global score
};

class BenchmarkRowLine : public BenchmarkViews, public ::testing::WithParamInterface<RowLineCase> {};

TEST_P(BenchmarkRowLine, FitsTheWindowAndTellsTheRestInItsTooltip) {
    // Both scores are 9000, which keeps the global score at its usual four digits.
    BenchmarkResult r = full("w", 30, "", 9000, 9000);
    r.benchmarkName = QStringLiteral("Benchmark 18/12 04:42");
    GetParam().shape(r);
    bench.local = {r};
    openBenchmark(kBenchmarkHistoryTab);
    for (const int width : {kDefaultWindowWidth, 1280}) {
        screen->resize(width, 800);
        settle();
        // Looked up again at each width, so the test does not depend on the row outliving a
        // resize.
        QWidget* row = rowOf(QStringLiteral("benchHistoryRow"), "w");
        ASSERT_NE(row, nullptr);
        auto* line = row->findChild<QLabel*>(QStringLiteral("benchRowInfo"));
        ASSERT_NE(line, nullptr);
        // Qt warns when `arg()` finds no place marker, so the score is filled in only for the line
        // that has one.
        const QString expected = QString::fromUtf8(GetParam().line).contains(QLatin1String("%1"))
                                     ? nb(GetParam().line).arg(r.cumulativeScore())
                                     : nb(GetParam().line);
        EXPECT_EQ(line->text(), expected);
        // A label's `text()` stays whole even when it is drawn cut, so the text's width is
        // measured against the room it has.
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width())
            << "the line is cut in a window " << width << " pixels wide";
        // The tooltip opens with the full summary on a line of its own, raw performance included,
        // which the row's line leaves out.
        EXPECT_TRUE(line->toolTip().startsWith(scoreSummary(r) + QLatin1Char('\n')));
        for (const QString& cause : ramUnreadCauses(r)) EXPECT_TRUE(line->toolTip().contains(cause));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Worst, BenchmarkRowLine,
    ::testing::Values(
        // As the Windows build showed it under Wine, with a computer name of the longest kind.
        RowLineCase{"softwareRenderedMemoryUnread",
                    [](BenchmarkResult& r) {
                        r.softwareRenderer = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
                        r.machineName = QStringLiteral("DESKTOP-ABCDEFG");
                        r.ramInstalledGb = 0;
                        r.ramFrequencyMhz = 0;
                        r.ramInstalledUnread =
                            QStringLiteral("PowerShell s'est terminé sans exécuter le script.");
                        r.ramFrequencyUnread = r.ramInstalledUnread;
                    },
                    "Score global %1 (GPU logiciel)  •  PC : DESKTOP-ABCDEFG  •  RAM non lue"},
        RowLineCase{
            "partialWithEveryMemoryFigure",
            [](BenchmarkResult& r) {
                // Three of the four parts are not measured while the memory's size and speed are
                // both known, which puts a long score text beside a long memory text.
                r.measured.cpu = false;
                r.measured.gpu = false;
                r.measured.disk = false;
                r.machineName = QStringLiteral("DESKTOP-ABCDEFG");
            },
            "Score partiel (CPU, GPU et disque non mesurés)  •  PC : DESKTOP-ABCDEFG  •  RAM : 32_Go • "
            "3600_MHz"}),
    [](const auto& info) { return std::string(info.param.name); });

// A result without a GPU reading: no figure, no bar, no global score, no rank; what it lacks is named.
TEST_F(BenchmarkViews, APartialResultShowsWhatWasNotMeasuredAndClaimsNoGlobalScore) {
    BenchmarkResult r = full("p", 30, "", 7000, 100);
    r.measured.gpu = false;
    // A share of 30 would normally earn a rank badge; the exact badge list below shows that a
    // partial result gets none.
    r.overallPercentile = 30;
    bench.local = {r};
    openBenchmark(kBenchmarkHistoryTab);
    QWidget* row = rowOf(QStringLiteral("benchHistoryRow"), "p");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(labelText(row->findChild<QLabel*>(QStringLiteral("benchRowName"))),
              QStringLiteral("Score partiel"));
    // The big score gives way to dashes, although a floor of 100 is stored for the GPU.
    EXPECT_EQ(labelText(row->findChild<QLabel*>(QStringLiteral("benchScoreValue"))), QStringLiteral("--"));
    EXPECT_TRUE(labelText(row->findChild<QLabel*>(QStringLiteral("benchRowInfo")))
                    .startsWith(QStringLiteral("Score partiel (GPU non mesuré)  •  ")));
    QStringList minis;
    for (QWidget* mini : row->findChildren<QWidget*>(QStringLiteral("benchMiniScore")))
        minis << mini->accessibleName();
    EXPECT_EQ(minis, (QStringList{"CPU 7000", "GPU non mesuré", "RAM 5200", "DSK 6100"}));

    click(row);
    EXPECT_EQ(text(QStringLiteral("benchHistoryTitle")), QStringLiteral("Score partiel (GPU non mesuré)"));
    EXPECT_EQ(text(QStringLiteral("benchDetailTier")), QStringLiteral("Score partiel"));
    QStringList badges;
    for (QWidget* badge : findAll(QStringLiteral("benchBadgeText"))) badges << labelText(badge);
    EXPECT_EQ(badges, (QStringList{QStringLiteral("Score partiel : GPU non mesuré"),
                                   nb("Stabilité CPU · RAM · disque 96_%")}));
    EXPECT_NE(find(QStringLiteral("benchPartialNote")), nullptr);
    QStringList bars;
    for (QWidget* bar : findAll(QStringLiteral("benchBar")))
        bars << labelText(bar->findChild<QLabel*>(QStringLiteral("benchBarValue")));
    // In the order CPU, GPU, RAM, disk; the unmeasured one keeps its place with words instead of a
    // figure.
    EXPECT_EQ(bars, (QStringList{"7000", "non mesuré", "5200", "6100"}));
    // The stored 100 would fill about 1% of the bar, so a fraction of exactly 0 shows that the
    // flag decides and not the score.
    EXPECT_EQ(findAll(QStringLiteral("benchBar")).at(1)->property("fraction").toDouble(), 0.0);

    // Without the disk too: the stability of the passes is no longer shown, the raw performance is.
    r = full("d", 30, "", 7000, 6400);
    // CPU and GPU are both measured here, so the raw performance can still be claimed; the global
    // score and the stability cannot.
    r.measured.disk = false;
    module()->openDetail(r);
    settle();
    badges.clear();
    for (QWidget* badge : findAll(QStringLiteral("benchBadgeText"))) badges << labelText(badge);
    // The 18.4 set by `full()` must not show either: a partial result has no rank, whichever part
    // it lacks.
    EXPECT_EQ(badges, (QStringList{QStringLiteral("Performance brute %1").arg(r.purePerformanceScore()),
                                   QStringLiteral("Score partiel : disque non mesuré")}));
    EXPECT_EQ(text(QStringLiteral("benchHistoryTitle")),
              QStringLiteral("Performance brute %1 • Score partiel (disque non mesuré)")
                  .arg(r.purePerformanceScore()));
}

// A GPU score a software renderer drew is the processor's work: the detail gives no rank among machines
// whose graphics card drew theirs, and its score says what its GPU part is.
TEST_F(BenchmarkViews, ASoftwareRenderedResultHasNoRankAndItsScoreSaysSo) {
    BenchmarkResult r = full("s", 30, "", 7000, 6400);
    r.softwareRenderer = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    bench.local = {r};
    openBenchmark(kBenchmarkHistoryTab);
    QWidget* row = rowOf(QStringLiteral("benchHistoryRow"), "s");
    ASSERT_NE(row, nullptr);
    // The row uses a short form, "GPU logiciel", where the detail's badge spells out "GPU en rendu
    // logiciel".
    EXPECT_TRUE(labelText(row->findChild<QLabel*>(QStringLiteral("benchRowInfo")))
                    .startsWith(QStringLiteral("Score global %1 (GPU logiciel)").arg(r.cumulativeScore())));
    click(row);
    QStringList badges;
    for (QWidget* badge : findAll(QStringLiteral("benchBadgeText"))) badges << labelText(badge);
    // The place of the rank is taken by "Sans classement", although a share of 18.4 is stored. The
    // stability badge stays, since nothing went unmeasured.
    EXPECT_EQ(badges,
              (QStringList{QStringLiteral("Performance brute %1").arg(r.purePerformanceScore()),
                           QStringLiteral("Score global %1 (GPU en rendu logiciel)").arg(r.cumulativeScore()),
                           QStringLiteral("Sans classement"), nb("Stabilité CPU · RAM · disque 96_%")}));
    EXPECT_TRUE(text(QStringLiteral("benchPartialNote"))
                    .contains(QStringLiteral("ni classé parmi les autres machines")));
}

// A read the system served from its cache is never shown as the disk's: the figure is marked, a note
// says why, and the result stays out of the comparison; a read from the disk shows none of that.
struct CachedReadCase {
    const char* name;
    bool fromCache;
    // The figure is the same in both cases; only the mark behind it differs.
    const char* shownRead;
};
class BenchmarkCachedRead : public BenchmarkViews, public ::testing::WithParamInterface<CachedReadCase> {};

// Switches one flag and checks the read row, the note under the disk figures and the note about
// the comparison together.
TEST_P(BenchmarkCachedRead, TheFigureSaysWhereTheReadCameFrom) {
    BenchmarkResult r = full("c", 30, "", 7000, 6400);
    r.diskReadFromCache = GetParam().fromCache;
    bench.local = {r};
    openBenchmark(kBenchmarkHistoryTab);
    click(rowOf(QStringLiteral("benchHistoryRow"), "c"));
    EXPECT_EQ(telValue(QStringLiteral("Lecture")), nb(GetParam().shownRead));
    // The write speed stays unmarked in both cases: the flag concerns the read alone. 1910.7 is
    // rounded to 1911.
    EXPECT_EQ(telValue(QStringLiteral("Écriture")), nb("1911_Mo/s"));
    if (GetParam().fromCache) {
        EXPECT_TRUE(text(QStringLiteral("benchDiskCacheNote"))
                        .startsWith(QStringLiteral("Lecture servie par le cache du système")));
        EXPECT_TRUE(text(QStringLiteral("benchPartialNote"))
                        .startsWith(QStringLiteral("Lecture disque servie par le cache du système")));
    } else {
        EXPECT_EQ(find(QStringLiteral("benchDiskCacheNote")), nullptr);
        EXPECT_EQ(find(QStringLiteral("benchPartialNote")), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, BenchmarkCachedRead,
                         ::testing::Values(CachedReadCase{"fromTheDisk", false, "2840_Mo/s"},
                                           CachedReadCase{"fromTheCache", true, "2840_Mo/s (cache)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BenchmarkViews, NewTestGoesToTheIdleBenchmarkTab) {
    bench.local = {benchResult("a", 10)};
    openBenchmark(kBenchmarkHistoryTab);
    // Opened first, so the test can tell that the button also closes the detail.
    module()->openDetail(bench.local.first());
    settle();
    // Clears the log, so the entry for tab 13 can only come from the button.
    clearLog();
    click(QStringLiteral("benchNewTestButton"));
    EXPECT_EQ(screen->currentTab(), kBenchmarkTab);
    EXPECT_TRUE(log.contains(QStringLiteral("env:watchdog boost 13")));
    EXPECT_FALSE(module()->detailOpen());
    // The button only leads to the tab; starting the run is left to the card.
    EXPECT_EQ(bench.runCalls, 0);
    EXPECT_EQ(text(QStringLiteral("benchRunTitle")), QStringLiteral("Lancer le benchmark"));
}

// The detail's title is the result's name or its scores, whole at the default window size: beside
// the five buttons of the bar it was cut to "Benchmark 18/12 07:…".
TEST_F(BenchmarkViews, TheDetailTitleIsWholeAtTheDefaultWindowSize) {
    // The four forms a title can take: a name, two scores, a partial score, and scores with a
    // software-drawn GPU.
    const std::vector<BenchmarkResult> results = {
        full("named", 42, "Benchmark 18/12 07:42", 7000, 6400), full("scores", 30, "", 7000, 6400),
        partialResult("partial", 10), softwareResult("software", 20)};
    bench.local = {results.begin(), results.end()};
    openBenchmark(kBenchmarkHistoryTab);
    screen->resize(kDefaultWindowWidth, kDefaultWindowHeight);
    for (const BenchmarkResult& r : results) {
        // Names the result in a failure from the layout check, which runs once per title.
        SCOPED_TRACE(r.id.toStdString());
        module()->openDetail(r);
        settle();
        auto* title = qobject_cast<QLabel*>(find(QStringLiteral("benchHistoryTitle")));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), boosttabs::BenchmarkHistoryTab::detailTitle(r));
        // Whole on one line, or wrapped onto as many as it needs (the layout check counts them).
        if (!title->wordWrap()) {
            // Measured, because a label that is too narrow still returns its whole text. This
            // applies to a title on one line; a wrapped one is left to the layout check.
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
                << "cut: " << title->text().toStdString();
        }
        expectLaidOut(screen.get());
    }
}

TEST_F(BenchmarkViews, AnEmptyHistoryShowsItsCardAndTheDetailUnderItWhenOneIsOpen) {
    openBenchmark(kBenchmarkHistoryTab);
    EXPECT_NE(find(QStringLiteral("benchEmptyCard")), nullptr);
    EXPECT_EQ(text(QStringLiteral("benchHistoryTitle")), QStringLiteral("Historique  ·  0 test"));
    // This result is not in the stored list: a detail can be open while the history is empty, and
    // the card must then stay above it.
    module()->openDetail(benchResult("gone", 1));
    settle();
    EXPECT_NE(find(QStringLiteral("benchEmptyCard")), nullptr);
    EXPECT_NE(find(QStringLiteral("benchDetail")), nullptr);
}

TEST_F(BenchmarkViews, TheStagesPanelSwitchesAtExactly780Pixels) {
    openBenchmark();
    QWidget* tab = view();
    ASSERT_NE(tab, nullptr);
    // The tab's width follows the window's; the navigation beside it keeps its own.
    const int beside = screen->width() - tab->width();
    // Sets the tab's width by way of the window's: the width beside the tab is added back, so
    // asking for 780 gives the tab exactly 780 pixels.
    const auto wideAt = [&](int width) {
        screen->resize(beside + width, 700);
        settle();
        // Confirms that the tab really got that width; otherwise a test one pixel either side of
        // the limit would prove nothing.
        EXPECT_EQ(view()->width(), width);
        settle();
        return find(QStringLiteral("benchStages"))->property("wide").toBool();
    };
    // 780 itself still counts as wide, and 779 is the first narrow width, where the four steps
    // shrink to a single line of text.
    EXPECT_TRUE(wideAt(780));
    EXPECT_EQ(findAll(QStringLiteral("benchStepTag")).size(), 4);
    EXPECT_FALSE(wideAt(779));
    EXPECT_EQ(text(QStringLiteral("benchStagesLine")), QStringLiteral("CPU  ›  GPU  ›  RAM  ›  Disque"));
    // Back above the limit, to show that the panel can also return to its wide form.
    EXPECT_TRUE(wideAt(900));
    EXPECT_NE(find(QStringLiteral("benchDiskNote")), nullptr);
}

TEST_F(BenchmarkViews, RenderedForReview) {
    bench.local = {full("n2", 40, "Après nettoyage SSD", 7200, 6900), full("n1", 20, "", 4100, 3800),
                   benchResult("u", 5, 900, 800)};
    Gate hold;
    openBenchmark();
    save("tab13_idle");
    // Set after the idle picture and before the click, so the run stops at 62% for as long as the
    // next two pictures take.
    bench.holdRun = &hold;
    click(QStringLiteral("benchRunCard"));
    save("tab13_running");
    screen->resize(760, 700);
    save("tab13_running_narrow");
    // Back to the fixture's usual size before the run ends, so the later pictures are comparable.
    screen->resize(1180, 780);
    hold.open();
    ASSERT_TRUE(eventually([&] { return !module()->running(); }));
    save("tab14_detail_after_run");
    // The finished run has put its own result first, which moves the others down: index 1 is now
    // "n2" and index 2, used further on, is "n1".
    module()->openDetail(bench.local[1]);
    save("tab14_detail");
    module()->closeDetail();
    save("tab14_list");
    showTab(kBenchmarkCompareTab);
    await(module()->_openBenchmarkComparison(bench.local[2]));
    save("tab15");
}

TEST_F(BenchmarkViews, RenderedEmptyForReview) {
    openBenchmark(kBenchmarkHistoryTab);
    save("tab14_empty");
    showTab(kBenchmarkCompareTab);
    save("tab15_empty");
}

// The online list not read, a delete the service refused, a result whose GPU a software renderer drew.
TEST_F(BenchmarkViews, RenderedWhenTheServiceRefusesForReview) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    bench.local = {full("b", 20, "Après nettoyage SSD", 7200, 6900), full("a", 10, "", 4100, 3800)};
    // Set before the tab opens; on a refusal the fake returns an empty online list together with
    // this reason.
    bench.cloudOutcome = {WebOutcome::Kind::Refused, 500,
                          QStringLiteral("le service Vantrel a refusé la demande (HTTP 500)")};
    openBenchmark(kBenchmarkHistoryTab);
    save("history_online_unread");

    // A different kind of failure from the list's: the service does not answer at all, so there is
    // no HTTP status and the code is -1.
    bench.webDeleteOutcome = {WebOutcome::Kind::Unreachable, -1,
                              QStringLiteral("le service Vantrel est injoignable (Connection refused)")};
    module()->openDetail(bench.local.first());
    settle();
    // The local deletion in the fake would succeed; it is the service's answer that fails.
    await(module()->_deleteBenchmark(bench.local.first()));
    save("detail_delete_refused");

    showTab(kBenchmarkCompareTab);
    // With no answer and an empty queue, the fake refuses the upload with its default HTTP 500.
    bench.submitAnswer = std::nullopt;
    // The last entry is "a", whether or not the failed deletion has left "b" in the list.
    await(module()->_openBenchmarkComparison(bench.local.last()));
    save("compare_online_unread_upload_refused");

    BenchmarkResult software = full("s", 40, "", 7000, 1500);
    software.softwareRenderer = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    // As such a scene draws here: about a frame a second, every one of them a stutter.
    software.gpuFpsAvg = 1.1;
    software.gpuFpsMax = 2.8;
    software.gpuFpsMin = 0.6;
    software.gpu3dFrames = 23;
    software.gpuFrameTimeMs = 989.0;
    software.gpuStutterPercent = 100.0;
    software.stabilityIndex = 97.0;
    bench.local.prepend(software);
    bench.cloudOutcome = WebOutcome::success();
    showTab(kBenchmarkHistoryTab);
    // Entries added to the fake after the last load are unknown to the module until it loads
    // again.
    await(module()->_loadBenchmarkHistory());
    module()->openDetail(software);
    save("detail_software_renderer");
}

// A run as the Windows build makes it under Wine: drawn by a software renderer, the memory's size and
// speed not read, the computer named "vm"; the list at 1280 pixels and the whole detail.
TEST_F(BenchmarkViews, RenderedAsUnderWineForReview) {
    // The GPU score is as low as the floor of a partial result, but its flag still says measured:
    // this is a slow software drawing, not an absent one.
    BenchmarkResult wine = full("w", 42, "Benchmark 18/12 04:42", 3226, 100);
    wine.machineName = QStringLiteral("vm");
    wine.softwareRenderer = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    wine.gpuFpsAvg = 2.7;
    wine.gpuFpsMax = 4.2;
    wine.gpuFpsMin = 1.4;
    wine.gpu3dFrames = 75;
    wine.gpuFrameTimeMs = 388.6;
    wine.gpuStutterPercent = 100.0;
    wine.ramInstalledGb = 0;
    wine.ramFrequencyMhz = 0;
    wine.ramInstalledUnread = QStringLiteral("PowerShell s'est terminé sans exécuter le script.");
    wine.ramFrequencyUnread = wine.ramInstalledUnread;
    bench.local = {wine, full("n1", 20, "", 4100, 3800)};
    openBenchmark(kBenchmarkHistoryTab);
    screen->resize(1280, 800);
    save("history_wine_1280");
    // The same list at the default width, where the long row texts have the least room.
    screen->resize(kDefaultWindowWidth, 700);
    save("history_wine_default_width");
    module()->openDetail(wine);
    settle();
    QWidget* detail = find(QStringLiteral("benchDetail"));
    ASSERT_NE(detail, nullptr);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    // Grabs the detail widget alone, which gives its full height and not just the part visible in
    // the window. The folder already exists, made by the `save()` calls above.
    EXPECT_TRUE(detail->grab().toImage().save(folder + QStringLiteral("/benchmark_detail_wine.png")));

    // Wine reads its files through the host's cache whatever the program asks.
    BenchmarkResult cached = wine;
    // Without a software renderer, the cached read is left as the reason for the note about the
    // comparison.
    cached.softwareRenderer.clear();
    cached.diskReadMBs = 14210.5;
    cached.diskReadFromCache = true;
    module()->openDetail(cached);
    settle();
    // Looked up again after each `openDetail()`, so no pointer from the previous detail is used.
    detail = find(QStringLiteral("benchDetail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->grab().toImage().save(folder + QStringLiteral("/benchmark_detail_cached_read.png")));

    // A disk worker that failed, and a scene that drew nothing beside WinSAT's counted frames.
    BenchmarkResult partial = wine;
    partial.measured.disk = false;
    // The floor score goes with the flag, as in `partialResult()`: a failed disk leaves 100 and no
    // speeds.
    partial.diskScore = 100;
    partial.diskReadMBs = partial.diskWriteMBs = 0;
    partial.diskIops = 0;
    // The average and the frame count stay while the extremes and the stutter go, as when frames
    // were counted but not timed.
    partial.gpuFpsMax = partial.gpuFpsMin = 0;
    partial.gpuStutterPercent.reset();
    partial.ramInstalledGb = 16;
    partial.ramFrequencyUnread = QStringLiteral("Windows n'a décrit aucune barrette mémoire");
    module()->openDetail(partial);
    settle();
    detail = find(QStringLiteral("benchDetail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->grab().toImage().save(folder + QStringLiteral("/benchmark_detail_unmeasured.png")));
}

// Every button of the three tabs, clicked in a shown window, in the order a user might.
TEST_F(BenchmarkViews, EveryButtonSurvivesClicksInAShownWindow) {
    bench.local = {full("n2", 40, "Après nettoyage SSD", 7200, 6900), full("n1", 20, "", 4100, 3800)};
    // Every upload in this test is refused, so the clicks also go through the failure paths.
    bench.submitAnswer = std::nullopt;
    openBenchmark(kBenchmarkHistoryTab);
    ASSERT_TRUE(screen->isVisible());
    click(rowOf(QStringLiteral("benchHistoryRow"), "n1"));
    click(QStringLiteral("benchWebButton"));
    // The upload goes on after the click; waiting for it keeps the next click from landing while
    // the module is busy.
    eventually([&] { return !module()->syncBusy(); });
    click(QStringLiteral("benchRefreshButton"));
    click(QStringLiteral("benchListButton"));
    // The first row is the newest, "n2", so "n1" is the one expected to remain.
    click(findAll(QStringLiteral("benchRowDelete")).at(0));
    eventually([&] { return snacks.shown.contains(QStringLiteral("Benchmark supprimé")); });
    settle();
    EXPECT_EQ(rowIds(QStringLiteral("benchHistoryRow")), QStringList{"n1"});
    click(QStringLiteral("benchNewTestButton"));
    // The gate keeps the run going across both clicks on the card, so the second one meets a
    // running benchmark and must not start another.
    Gate hold;
    bench.holdRun = &hold;
    click(QStringLiteral("benchRunCard"));
    click(QStringLiteral("benchRunCard"));
    hold.open();
    ASSERT_TRUE(eventually([&] { return !module()->running(); }));
    settle();
    EXPECT_EQ(bench.runCalls, 1);
    showTab(kBenchmarkCompareTab);
    // After the run the list holds the new result and "n1"; the last row is picked so that the
    // click lands on an older entry.
    click(findAll(QStringLiteral("benchCompareRow")).last());
    click(QStringLiteral("benchCompareButton"));
    click(QStringLiteral("benchSyncAllButton"));
    eventually([&] { return !module()->syncBusy(); });
    // A link that this click opens goes to the fixture's `RecordingLinkOpener`, so no browser
    // starts.
    click(QStringLiteral("benchRankingButton"));
    settle();
    // Whatever was clicked, the module must end idle, since a flag left set would show here.
    EXPECT_FALSE(module()->syncBusy());
}

}  // namespace benchmark_views_test
}  // namespace vantrel::testing
