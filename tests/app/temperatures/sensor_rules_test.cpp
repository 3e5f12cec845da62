/*
 * Checks the temperature rules in five steps: mapping a category to its French vocabulary, range
 * checking per category, building a name key, merging duplicates and reducing a sensor list to one
 * reading per hardware family. The functions under test are free functions that take plain values,
 * so the cases share no state and can run in any order. The later steps lean on the earlier ones:
 * merging keys on the canonical category together with the normalised name. Tables drive the rules
 * with many small variants, while single tests cover ordering and whole results.
 */
#include "app/services/boost/temperatures.h"
#include "tests/support/component_readings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace vantrel::BoostService {
namespace {

using vantrel::testing::temperature;

// --- Canonical category ---

struct CategoryCase {
    // Doubles as the suffix of the generated test name, so it must be unique within the table and
    // hold letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char* input;
    const char* expected;
    // GoogleTest finds this by argument-dependent lookup. Without it, a failing case would be
    // printed as the raw bytes of the struct.
    friend void PrintTo(const CategoryCase& c, std::ostream* os) { *os << c.name; }
};

class CanonicalCategory : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(CanonicalCategory, MapsOntoTheVocabulary) {
    // Both sides go through fromUtf8 because the table holds narrow literals, and accented values
    // such as "Carte mère" must be decoded the same way to compare equal.
    EXPECT_EQ(_canonicalTempCategory(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

// Matching ignores case and surrounding text: " Nvidia GPU " gives "GPU". Text that no rule
// matches is trimmed but keeps its case, so "  Chipset " gives "Chipset". A blank input ends up
// like an empty one, as "Autre", so a category never comes out empty here. A canonical name fed
// back in must return itself, since callers may canonicalise a value twice.
INSTANTIATE_TEST_SUITE_P(
    Table, CanonicalCategory,
    ::testing::Values(
        CategoryCase{"cpu", "cpu", "Processeur"}, CategoryCase{"Processeur", "Processeur", "Processeur"},
        CategoryCase{"gpu_text", " Nvidia GPU ", "GPU"}, CategoryCase{"disk", "Disk", "Stockage"},
        CategoryCase{"drive", "Drive", "Stockage"}, CategoryCase{"memory_short", "Memo", "RAM"},
        // The accented word matches no rule and stays as written.
        CategoryCase{"accented_memory", "Mémoire", "Mémoire"},
        CategoryCase{"board", "Mainboard", "Carte mère"}, CategoryCase{"mere_alone", "mère", "Carte mère"},
        CategoryCase{"free_text_trimmed", "  Chipset ", "Chipset"}, CategoryCase{"empty", "", "Autre"},
        CategoryCase{"blank", "   ", "Autre"},
        // Rules are tried in order: a processor word wins over a board word.
        CategoryCase{"first_rule_wins", "cpu board", "Processeur"},
        CategoryCase{"five_map_to_themselves", "Carte mère", "Carte mère"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Plausibility ---

struct PlausibleCase {
    // Names the generated test too, under the same uniqueness and character rules as in the
    // category table.
    const char* name;
    const char* category;
    double value;
    bool expected;
    friend void PrintTo(const PlausibleCase& c, std::ostream* os) { *os << c.name; }
};

class PlausibleTemperature : public ::testing::TestWithParam<PlausibleCase> {};

// Closed range means that both limits are accepted, so the table pairs a limit with a value just
// outside it.
TEST_P(PlausibleTemperature, HoldsWithinTheCategorysClosedRange) {
    EXPECT_EQ(_isPlausibleTemperature(QString::fromUtf8(GetParam().category), GetParam().value),
              GetParam().expected);
}

// Storage accepts 15.0 and 85.0 but refuses 14.9 and 85.1. Upper limits differ by category: 120
// for the processor, 110 for the board, 100 for RAM. The "cpu" rows pass a raw alias and not the
// canonical name, and still expect 10.0 in and 9.9 out. NaN needs its own row because every
// ordered comparison with it is false: a check written as "below minimum or above maximum" would
// let it through.
INSTANTIATE_TEST_SUITE_P(Table, PlausibleTemperature,
                         ::testing::Values(PlausibleCase{"storage_top", "Stockage", 85.0, true},
                                           PlausibleCase{"storage_over", "Stockage", 85.1, false},
                                           PlausibleCase{"storage_under", "Stockage", 14.9, false},
                                           PlausibleCase{"storage_bottom", "Stockage", 15.0, true},
                                           PlausibleCase{"cpu_top", "Processeur", 120.0, true},
                                           PlausibleCase{"cpu_over", "Processeur", 120.5, false},
                                           PlausibleCase{"cpu_alias_bottom", "cpu", 10.0, true},
                                           PlausibleCase{"cpu_under", "cpu", 9.9, false},
                                           PlausibleCase{"board_top", "Carte mère", 110.0, true},
                                           PlausibleCase{"board_over", "Carte mère", 111.0, false},
                                           PlausibleCase{"ram_top", "RAM", 100.0, true},
                                           PlausibleCase{"ram_over", "RAM", 100.5, false},
                                           PlausibleCase{"other_top", "Autre", 120.0, true},
                                           PlausibleCase{"not_a_number", "GPU",
                                                         std::numeric_limits<double>::quiet_NaN(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Name key ---

TEST(NormalizeTempName, KeepsLowerCaseWordsOfLettersAndDigits) {
    // Outer blanks vanish, and a run of separators collapses to one space, so the " #" before the
    // 1 leaves a single gap.
    EXPECT_EQ(_normalizeTempName(QStringLiteral("  CPU  Core #1 ")), QStringLiteral("cpu core 1"));
    // Hyphen and underscore separate words just as a space does, which lets differently punctuated
    // spellings share one key.
    EXPECT_EQ(_normalizeTempName(QStringLiteral("GPU-Hot_Spot")), QStringLiteral("gpu hot spot"));
    // An empty name gets a placeholder key.
    EXPECT_EQ(_normalizeTempName(QString()), QStringLiteral("capteur"));
    // Letters outside a..z are separators: an accented word splits.
    EXPECT_EQ(_normalizeTempName(QStringLiteral("Mémoire")), QStringLiteral("m moire"));
    // The placeholder covers empty input and not an empty result: a name made up of separators
    // alone yields an empty key.
    EXPECT_EQ(_normalizeTempName(QStringLiteral("°°°")), QString());
}

// --- De-duplication ---

TEST(DedupeTemperatures, KeepsTheHottestUnderTheFirstPosition) {
    // "CPU" and "cpu" share a key. The 55 reading replaces the 50 one as a whole, label included,
    // but takes over its slot, so it stays ahead of the SSD that was listed before it.
    const QList<ComponentTemperature> out =
        _dedupeTemperatures({temperature("CPU", 50, "Processeur"), temperature("SSD", 40, "Stockage"),
                             temperature("cpu", 55, "Processeur")});
    // A fatal assertion, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].label, QStringLiteral("cpu"));
    EXPECT_DOUBLE_EQ(out[0].celsius, 55);
    EXPECT_EQ(out[1].label, QStringLiteral("SSD"));
}

// Replacement needs a strictly higher value, so on a tie the earlier reading stays and the result
// does not depend on later duplicates.
TEST(DedupeTemperatures, EqualValuesKeepTheFirstLabel) {
    const QList<ComponentTemperature> out =
        _dedupeTemperatures({temperature("CPU", 50, "Processeur"), temperature("cpu", 50, "Processeur")});
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].label, QStringLiteral("CPU"));
}

// "cpu" canonicalises to "Processeur", so the 40 and 45 readings merge into 45. The GPU reading is
// hotter at 70 but has another key, so it neither replaces them nor is dropped.
TEST(DedupeTemperatures, KeysAreCanonicalCategoryAndName) {
    // Same name, categories that canonicalise alike: one key; another category: its own key.
    const QList<ComponentTemperature> out = _dedupeTemperatures(
        {temperature("Die", 40, "cpu"), temperature("Die", 45, "Processeur"), temperature("Die", 70, "GPU")});
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].category, QStringLiteral("Processeur"));
    EXPECT_DOUBLE_EQ(out[0].celsius, 45);
    EXPECT_EQ(out[1].category, QStringLiteral("GPU"));
}

// A blank label and an empty one receive the same substitute name, so both fall under one key and
// the hotter 42 wins.
TEST(DedupeTemperatures, EmptyLabelsBecomeAnUnknownSensor) {
    const QList<ComponentTemperature> out =
        _dedupeTemperatures({temperature("  ", 40, "Stockage"), temperature("", 42, "Stockage")});
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].label, QStringLiteral("Capteur inconnu"));
    EXPECT_DOUBLE_EQ(out[0].celsius, 42);
}

// NaN compares false against 50, so a "hotter than" test leaves the stored reading in place.
TEST(DedupeTemperatures, ANumberThatIsNotOneNeverReplaces) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<ComponentTemperature> out =
        _dedupeTemperatures({temperature("CPU", 50, "Processeur"), temperature("CPU", nan, "Processeur")});
    ASSERT_EQ(out.size(), 1);
    EXPECT_DOUBLE_EQ(out[0].celsius, 50);
}

// --- Summary ---

TEST(SummarizeTemperatures, OneReadingPerFamilyInFixedOrder) {
    // Eight readings shrink to five. The input order is deliberately unlike the output order, and
    // "Autre" and "Ventilation" belong to no summarised family, so they disappear.
    const QList<ComponentTemperature> out = _summarizeBasicTemperatures(
        {temperature("SSD", 38, "Stockage", "Samsung SSD 980"), temperature("Mémoire RAM", 41, "RAM", "DIMM"),
         temperature("GPU Hotspot", 80, "GPU", "RTX 4070"), temperature("RTX 4070", 65, "GPU", "RTX 4070"),
         temperature("CPU", 52, "Processeur", "Ryzen"), temperature("System", 33, "Carte mère", "B550"),
         temperature("Free", 30, "Autre"), temperature("Case", 30, "Ventilation")});
    ASSERT_EQ(out.size(), 5);
    // The label is the family's fixed name and not the sensor's own: "System" comes out as "Carte
    // mère", and "SSD" below as "DISK". The hardware name is carried over from the chosen reading.
    EXPECT_EQ(out[0], (ComponentTemperature{"Carte mère", 33, "Carte mère", "board", "B550"}));
    EXPECT_EQ(out[1], (ComponentTemperature{"CPU", 52, "Processeur", "cpu", "Ryzen"}));
    // The 80 degree hotspot comes first in the input, yet the plain GPU reading of 65 is reported.
    EXPECT_EQ(out[2], (ComponentTemperature{"GPU", 65, "GPU", "gpu", "RTX 4070"}));
    EXPECT_EQ(out[3], (ComponentTemperature{"RAM", 41, "RAM", "ram", "DIMM"}));
    EXPECT_EQ(out[4], (ComponentTemperature{"DISK", 38, "Stockage", "disk", "Samsung SSD 980"}));
}

TEST(SummarizeTemperatures, EmptyInAndOtherCategoriesOnlyGiveNothing) {
    EXPECT_TRUE(_summarizeBasicTemperatures({}).isEmpty());
    // The accented "Mémoire" is not mapped to "RAM", so as a category it counts as unknown here.
    EXPECT_TRUE(_summarizeBasicTemperatures({temperature("X", 40, "Autre"), temperature("Y", 40, "Mémoire")})
                    .isEmpty());
}

// The family name overwrites the label, so for board and disk the sensor's own name survives in
// the hardware field. The processor's hardware stays empty.
TEST(SummarizeTemperatures, MissingHardwareFallsBackToTheLabelForBoardAndDiskOnly) {
    const QList<ComponentTemperature> out = _summarizeBasicTemperatures(
        {temperature("Aux", 30, "Carte mère"), temperature("CPUZ", 45.2, "Processeur"),
         temperature("Samsung SSD 980", 38, "Stockage")});
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].hardware, QStringLiteral("Aux"));
    EXPECT_EQ(out[1].hardware, QString());
    EXPECT_EQ(out[2].hardware, QStringLiteral("Samsung SSD 980"));
}

// The tests identify the chosen reading by its temperature alone, so values within one group must
// differ.
struct PickCase {
    const char* name;
    QList<ComponentTemperature> group;
    double expected;
    friend void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }
};

class SummaryPick : public ::testing::TestWithParam<PickCase> {};

// Each group holds a single family, hence exactly one result. The processor prefers a package
// sensor, then a CCD, then a core, and falls back to the first listed: 61 wins over 71 when no
// name matches. The GPU passes over hotspot and junction sensors unless nothing else exists. RAM
// takes the first reading, 41 and not 45, while disks take the hottest, 51.
TEST_P(SummaryPick, TakesTheDocumentedReading) {
    const QList<ComponentTemperature> out = _summarizeBasicTemperatures(GetParam().group);
    ASSERT_EQ(out.size(), 1);
    EXPECT_DOUBLE_EQ(out[0].celsius, GetParam().expected);
}

// The board has the most involved choice. A system sensor beats the chipset, 33 against 48. A
// preferred name with a cold value is passed over: PCH at 12 gives way to Aux at 30. Without known
// names the coolest warm reading wins, so 31 is taken and 9 ignored. If all are cold, the coolest
// is used, 11. If all names look processor-related, as with VRM and VCore, they are considered
// after all and 55 is returned, so the board still gets a reading.
INSTANTIATE_TEST_SUITE_P(
    Table, SummaryPick,
    ::testing::Values(
        PickCase{"board_system_over_chipset",
                 {temperature("Chipset", 48, "Carte mère"), temperature("System", 33, "Carte mère")},
                 33},
        PickCase{"board_cold_pick_gives_way_to_coolest_warm",
                 {temperature("CPU Socket", 60, "Carte mère"), temperature("PCH", 12, "Carte mère"),
                  temperature("Aux", 30, "Carte mère")},
                 30},
        PickCase{"board_coolest_warm_without_names",
                 {temperature("T1", 44, "Carte mère"), temperature("T2", 31, "Carte mère"),
                  temperature("T3", 9, "Carte mère")},
                 31},
        PickCase{"board_all_cold_takes_the_coolest",
                 {temperature("T1", 12, "Carte mère"), temperature("T2", 11, "Carte mère")},
                 11},
        PickCase{"board_only_cpu_like_takes_them_all",
                 {temperature("VRM", 70, "Carte mère"), temperature("VCore", 55, "Carte mère")},
                 55},
        PickCase{"board_mb_exact",
                 {temperature("Aux", 40, "Carte mère"), temperature("MB", 36, "Carte mère")},
                 36},
        PickCase{"cpu_package_first",
                 {temperature("Core 1", 60, "Processeur"), temperature("CCD1", 58, "Processeur"),
                  temperature("Package", 62, "Processeur")},
                 62},
        PickCase{"cpu_ccd_before_core",
                 {temperature("Core 1", 60, "Processeur"), temperature("Tccd1", 58, "Processeur")},
                 58},
        PickCase{"cpu_first_when_no_word",
                 {temperature("Tdie", 61, "Processeur"), temperature("Tctl", 71, "Processeur")},
                 61},
        PickCase{"gpu_skips_hotspot",
                 {temperature("GPU Hotspot", 80, "GPU"), temperature("RTX 4070", 65, "GPU")},
                 65},
        PickCase{
            "gpu_skips_junction", {temperature("Junction", 90, "GPU"), temperature("Edge", 60, "GPU")}, 60},
        PickCase{"gpu_hotspot_alone", {temperature("GPU Hotspot", 80, "GPU")}, 80},
        PickCase{"ram_first", {temperature("DIMM 1", 41, "RAM"), temperature("DIMM 2", 45, "RAM")}, 41},
        PickCase{"disk_hottest",
                 {temperature("A", 38, "Stockage"), temperature("B", 51, "Stockage"),
                  temperature("C", 44, "Stockage")},
                 51}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::BoostService
