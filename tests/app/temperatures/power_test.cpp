/*
 * Checks three steps of reading component power draw: turning the native script's text into
 * readings, merging readings that describe the same thing, and reducing them to one line for the
 * processor and one for the graphics card. The cases feed literal text or hand-built readings to
 * free functions and compare whole results, so names, watts, categories, order and the estimate
 * flag all count. They share no state and can run in any order.
 */
#include "app/services/boost/power_readings.h"
#include "tests/support/component_readings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace vantrel::BoostService {
namespace {

using vantrel::testing::power;

// --- Lines of the native power script ---

struct PowerLineCase {
    // Also becomes the suffix of the generated test's name, so it must be unique within the table
    // and hold only letters, digits and underscores.
    const char* name;
    const char* output;
    // An empty list means the parser must drop the text without a reading, not report a zero.
    QList<ComponentPowerReading> expected;
    // GoogleTest finds this by argument-dependent lookup and prints the case name on failure
    // instead of the struct's raw bytes.
    friend void PrintTo(const PowerLineCase& c, std::ostream* os) { *os << c.name; }
};

class NativePowerLines : public ::testing::TestWithParam<PowerLineCase> {};

TEST_P(NativePowerLines, ParseAsDocumented) {
    EXPECT_EQ(_parseNativePowerOutput(QString::fromUtf8(GetParam().output)), GetParam().expected);
}

// A line holds a source, a card name, watts, a category and an optional fifth field, where EST
// marks an estimate and MEASURED changes nothing. "120,5" is read as 120.5, and 700.5 is dropped
// because it passes the 700 W bound for a GPU. A missing card name gives the reading the name
// "GPU" and leaves its device empty. A bad line is skipped without losing its neighbours.
INSTANTIATE_TEST_SUITE_P(
    Parser, NativePowerLines,
    ::testing::Values(
        // The script's estimate for "RTX 3060, [N/A], 200.00, 180.00, 50": 180 × (0.08 + 0.92 × 0.5^1.1).
        PowerLineCase{"estimate_is_flagged",
                      "NVIDIA|NVIDIA GeForce RTX 3060|91.7|GPU|EST\r\n",
                      {power("NVIDIA GeForce RTX 3060", 91.7, "GPU", "NVIDIA GeForce RTX 3060", true)}},
        PowerLineCase{"floor_estimate",
                      "NVIDIA|NVIDIA GeForce GTX 1650|5.0|GPU|EST",
                      {power("NVIDIA GeForce GTX 1650", 5, "GPU", "NVIDIA GeForce GTX 1650", true)}},
        PowerLineCase{"measured_draw",
                      "NVIDIA|NVIDIA GeForce RTX 3090|250.5|GPU",
                      {power("NVIDIA GeForce RTX 3090", 250.5, "GPU", "NVIDIA GeForce RTX 3090", false)}},
        PowerLineCase{"decimal_comma", "NVIDIA|RTX|120,5|GPU", {power("RTX", 120.5, "GPU", "RTX")}},
        PowerLineCase{"other_fifth_field_is_measured",
                      "NVIDIA|RTX|120|GPU|MEASURED",
                      {power("RTX", 120, "GPU", "RTX")}},
        PowerLineCase{"no_card_name", "NVIDIA||80.0|GPU", {power("GPU", 80, "GPU", "")}},
        PowerLineCase{"three_fields", "NVIDIA|RTX|80.0", {}},
        PowerLineCase{"not_a_number", "NVIDIA|RTX|abc|GPU", {}},
        PowerLineCase{"over_the_gpu_bound", "NVIDIA|RTX|700.5|GPU", {}},
        PowerLineCase{"zero", "NVIDIA|RTX|0|GPU", {}},
        PowerLineCase{"unknown_category", "NVIDIA|RTX|80|Autre", {}},
        PowerLineCase{"noise_around",
                      "WARNING: something\r\n\r\nNVIDIA|A|100|GPU\r\nno bar here\r\nNVIDIA|B|110|GPU\r\n",
                      {power("A", 100, "GPU", "A"), power("B", 110, "GPU", "B")}},
        PowerLineCase{"same_card_twice_keeps_the_higher",
                      "NVIDIA|A|100|GPU\nNVIDIA|A|110|GPU",
                      {power("A", 110, "GPU", "A")}},
        PowerLineCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Plausibility ---

TEST(PlausiblePower, BoundsPerCategory) {
    // Each upper bound is inclusive: 350 W passes and 350.1 W does not. The pairs straddle the
    // limit so that a change of comparison or of value shows.
    EXPECT_TRUE(_isPlausiblePower(QStringLiteral("Processeur"), 350));
    EXPECT_FALSE(_isPlausiblePower(QStringLiteral("Processeur"), 350.1));
    EXPECT_TRUE(_isPlausiblePower(QStringLiteral("GPU"), 700));
    EXPECT_FALSE(_isPlausiblePower(QStringLiteral("GPU"), 700.1));
    EXPECT_TRUE(_isPlausiblePower(QStringLiteral("Autre"), 1000));
    EXPECT_FALSE(_isPlausiblePower(QStringLiteral("Autre"), 1000.1));
    EXPECT_TRUE(_isPlausiblePower(QStringLiteral("cpu"), 0.1));
    // Zero is excluded while 0.1 passes, so the lower bound is strict.
    EXPECT_FALSE(_isPlausiblePower(QStringLiteral("cpu"), 0));
    EXPECT_FALSE(_isPlausiblePower(QStringLiteral("GPU"), -5));
    // Every ordered comparison with NaN is false, so a check that only rejects values outside the
    // range would let it through.
    EXPECT_FALSE(_isPlausiblePower(QStringLiteral("GPU"), std::numeric_limits<double>::quiet_NaN()));
}

// --- De-duplication ---

TEST(DedupePower, OneReadingPerNameTheHigherKept) {
    // " cpu " at 48 W gets no entry of its own beside "CPU" at 65 W, despite its spaces and case.
    // The nameless reading stays, under the name "Puissance".
    const QList<ComponentPowerReading> out = _dedupePowerReadings(
        {power("CPU", 65, "Processeur"), power(" cpu ", 48, "cpu"), power("", 20, "GPU")});
    // Stops the test here on a wrong size, since the indexing below would otherwise run past the
    // end.
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], power("CPU", 65, "Processeur"));
    EXPECT_EQ(out[1], power("Puissance", 20, "GPU"));
}

TEST(DedupePower, DropsOtherCategoriesAndImplausibleValues) {
    // Each reading fails for its own reason: 20 W is plausible but the category is not kept, 400 W
    // passes the processor's 350 W, and 0 W is no draw.
    EXPECT_TRUE(_dedupePowerReadings({power("Board", 20, "Carte mère"), power("CPU", 400, "Processeur"),
                                      power("GPU", 0, "GPU")})
                    .isEmpty());
}

// The monitor measures the card; the script estimated it: one card, one reading, the measurement.
TEST(DedupePower, AMeasuredReadingIsKeptOverAnEstimateOfTheSameCard) {
    const ComponentPowerReading measured =
        power("NVIDIA GeForce RTX 3060", 80, "GPU", "NVIDIA GeForce RTX 3060");
    const ComponentPowerReading estimate =
        power("NVIDIA GeForce RTX 3060", 91.7, "GPU", "NVIDIA GeForce RTX 3060", true);
    // The measurement is the lower value, 80 against 91.7 W, so keeping the higher one would fail
    // here. Both orders are tried so that keeping the first or the last cannot pass by luck.
    EXPECT_EQ(_dedupePowerReadings({measured, estimate}), QList{measured});
    EXPECT_EQ(_dedupePowerReadings({estimate, measured}), QList{measured});
    // Between two measurements the higher wins, as between two estimates.
    const ComponentPowerReading higher =
        power("NVIDIA GeForce RTX 3060", 95, "GPU", "NVIDIA GeForce RTX 3060");
    EXPECT_EQ(_dedupePowerReadings({measured, higher}), QList{higher});
}

// --- Summary ---

TEST(SummarizePower, CpuThenGpuEachFromItsPick) {
    // The graphics card is given first, so the processor coming out first shows a fixed order
    // rather than the input's.
    const QList<ComponentPowerReading> out =
        _summarizeBasicPowerReadings({power("NVIDIA GeForce RTX 4080", 220, "GPU", "NVIDIA GeForce RTX 4080"),
                                      power("CPU", 65, "Processeur", "Intel Core i7-12700K")});
    ASSERT_EQ(out.size(), 2);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(out[0], (ComponentPowerReading{"CPU", 65, "Processeur", "cpu", "Intel Core i7-12700K", false}));
    EXPECT_EQ(out[1], (ComponentPowerReading{"GPU", 220, "GPU", "gpu", "NVIDIA GeForce RTX 4080", false}));
    EXPECT_TRUE(_summarizeBasicPowerReadings({}).isEmpty());
}

struct PowerPickCase {
    const char* name;
    // Readings of a single category, because the test expects exactly one summary line from them.
    QList<ComponentPowerReading> group;
    ComponentPowerReading expected;
    friend void PrintTo(const PowerPickCase& c, std::ostream* os) { *os << c.name; }
};

class PowerPick : public ::testing::TestWithParam<PowerPickCase> {};

TEST_P(PowerPick, TakesTheDocumentedReading) {
    const QList<ComponentPowerReading> out = _summarizeBasicPowerReadings(GetParam().group);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], GetParam().expected);
}

// A preferred word beats watts: "GPU" at 60 W wins over 220 W, and "PPT" at 70 W over "Cores" at
// 90 W. Without such a word the higher draw wins, as "SoC" does with 90 W over 60 W. A pick with
// an empty device shows its own name there instead.
INSTANTIATE_TEST_SUITE_P(
    Table, PowerPick,
    ::testing::Values(
        // Neither name holds "board", "gpu" or "power": the higher draw.
        PowerPickCase{"gpu_most_watts_without_words",
                      {power("NVIDIA GeForce RTX 4080", 220, "GPU", "NVIDIA GeForce RTX 4080"),
                       power("Intel Arc A770", 150, "GPU", "Intel Arc A770")},
                      {"GPU", 220, "GPU", "gpu", "NVIDIA GeForce RTX 4080", false}},
        PowerPickCase{"gpu_word_first_whatever_its_watts",
                      {power("NVIDIA GeForce RTX 4080", 220, "GPU", "NVIDIA GeForce RTX 4080"),
                       power("GPU", 60, "GPU", "")},
                      {"GPU", 60, "GPU", "gpu", "GPU", false}},
        PowerPickCase{"cpu_ppt_first",
                      {power("Cores", 90, "Processeur"), power("PPT", 70, "Processeur")},
                      {"CPU", 70, "Processeur", "cpu", "PPT", false}},
        PowerPickCase{"cpu_most_watts_without_words",
                      {power("Cores", 60, "Processeur"), power("SoC", 90, "Processeur")},
                      {"CPU", 90, "Processeur", "cpu", "SoC", false}},
        // The summary says when its reading is an estimate.
        PowerPickCase{"estimate_flag_carried",
                      {power("NVIDIA GeForce RTX 3060", 91.7, "GPU", "NVIDIA GeForce RTX 3060", true)},
                      {"GPU", 91.7, "GPU", "gpu", "NVIDIA GeForce RTX 3060", true}}),
    [](const auto& info) { return std::string(info.param.name); });

// The summary matches categories exactly: "cpu" passes the plausibility check above but yields no
// line here, even at an ordinary 50 W.
TEST(SummarizePower, DropsWhatIsNotExactlyAProcessorOrAGraphicsCard) {
    EXPECT_TRUE(_summarizeBasicPowerReadings({power("X", 50, "cpu"), power("Y", 50, "Autre")}).isEmpty());
}

}  // namespace
}  // namespace vantrel::BoostService
