/*
 * Feeds sensor trees written as JSON to _walkLhmNode and _walkLhmPowerNode and compares the
 * readings they put in a list with the expected ones. Two parameterised suites hand a walker one
 * node and a ready-made ancestor path, so that a row pins one rule of naming, range or ancestry.
 * The tests after them pass a whole tree and no path, which leaves the walker to work out the
 * ancestors from the Text of the nodes it goes through. An expected value of nullopt means that
 * the node must add nothing to the list.
 */
#include "app/services/boost/power_readings.h"
#include "app/services/boost/temperatures.h"
#include "tests/app/temperatures/sensor_tree_fixture.h"
#include "tests/support/component_readings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace vantrel::BoostService {
namespace {

using vantrel::testing::power;
using vantrel::testing::temperature;

// Builds an ancestor path with the outermost name first, so the last entry is the nearest
// ancestor. The order matters: nearest_ancestor_decides relies on it. Names are decoded as UTF-8
// for accents such as those in "Mémoire générique".
QStringList pathOf(std::initializer_list<const char*> names) {
    QStringList path;
    for (const char* n : names) path.append(QString::fromUtf8(n));
    return path;
}

// The nearest entry is the group "Temperatures", yet the rows expect the processor as the source,
// so a walker has to look past group names to find the hardware.
const QStringList kRyzen = pathOf({"Sensor", "DESKTOP-PC", "AMD Ryzen 7 5800X", "Temperatures"});
// The two spaces before RTX are part of the test data: the expected label has one space while the
// expected source keeps both. Tidying this string would make the white space rows fail.
const QStringList kRtx3080 = pathOf({"Sensor", "DESKTOP-PC", "NVIDIA GeForce  RTX 3080", "Temperatures"});
// The nearest name here is the chip, but the rows expect the board as the source. A name that
// matches no known hardware must therefore not end the search up the path.
const QStringList kBoard =
    pathOf({"Sensor", "DESKTOP-PC", "ASUS ROG STRIX B550-F GAMING", "Nuvoton NCT6798D"});
// The same drive serves rows that differ by node name: "Composite Temperature" is labelled with
// the drive's name, while the warning and limit nodes, which hold thresholds rather than
// measurements, give nothing.
const QStringList kSsd = pathOf({"Sensor", "DESKTOP-PC", "Samsung SSD 980 PRO 1TB", "Temperatures"});

// --- One temperature node at a time ---

struct TempNodeCase {
    // Also becomes the last part of the test's name through the lambda at the end of the suite, so
    // it must be unique among these rows and hold only letters, digits and underscores; GoogleTest
    // refuses other names.
    const char* name;
    const char* node;  // JSON
    // Holds the ancestors only, not the node's own Text: for a "CPU Package" node the path still
    // ends in "Temperatures".
    QStringList path;
    std::optional<ComponentTemperature> expected;
    // GoogleTest finds this by argument-dependent lookup and prints the case name for a failing
    // row; without it the struct would be shown as raw bytes.
    friend void PrintTo(const TempNodeCase& c, std::ostream* os) { *os << c.name; }
};

class TemperatureNode : public ::testing::TestWithParam<TempNodeCase> {};

// A row allows exactly one reading or none, so a node that were to give two readings fails in both
// branches.
TEST_P(TemperatureNode, GivesTheDocumentedReading) {
    QList<ComponentTemperature> out;
    // The path stands in for the ancestors that a whole tree would supply, which lets a single
    // node be tested without building the levels above it.
    _walkLhmNode(Json::parse(GetParam().node), out, GetParam().path);
    if (GetParam().expected) {
        // ASSERT rather than EXPECT, because the next line reads out[0] and must not run on an
        // empty list.
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out[0], *GetParam().expected);
    } else {
        // The message is built only on failure, when the list holds something, and shows the first
        // unwanted reading.
        EXPECT_TRUE(out.isEmpty()) << ::testing::PrintToString(out.value(0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Walker, TemperatureNode,
    ::testing::Values(
        TempNodeCase{"cpu_package_under_ryzen",
                     R"({"Text":"CPU Package","Type":"Temperature","Value":"45,5 °C","ImageURL":""})", kRyzen,
                     ComponentTemperature{"CPU", 45.5, "Processeur", "cpu", "AMD Ryzen 7 5800X"}},
        TempNodeCase{"core_tctl_tdie_has_no_label",
                     R"j({"Text":"Core (Tctl/Tdie)","Type":"Temperature","Value":"47,0 °C"})j", kRyzen,
                     std::nullopt},
        TempNodeCase{"core_tctl_exact_is_cpu",
                     R"j({"Text":"Core (Tctl)","Type":"Temperature","Value":"47 °C"})j", kRyzen,
                     ComponentTemperature{"CPU", 47, "Processeur", "cpu", "AMD Ryzen 7 5800X"}},
        TempNodeCase{"cpu_hot_spot", R"({"Text":"CPU Hot Spot","Type":"Temperature","Value":"71 °C"})",
                     kRyzen,
                     ComponentTemperature{"CPU Hotspot", 71, "Processeur", "cpu", "AMD Ryzen 7 5800X"}},
        TempNodeCase{
            "gpu_core_collapses_white_space", R"({"Text":"GPU Core","Type":"Temperature","Value":"60.0 °C"})",
            kRtx3080,
            ComponentTemperature{"NVIDIA GeForce RTX 3080", 60, "GPU", "gpu", "NVIDIA GeForce  RTX 3080"}},
        TempNodeCase{"gpu_hot_spot", R"({"Text":"GPU Hot Spot","Type":"Temperature","Value":"75 °C"})",
                     kRtx3080,
                     ComponentTemperature{"GPU Hotspot", 75, "GPU", "gpu", "NVIDIA GeForce  RTX 3080"}},
        TempNodeCase{"gpu_memory_junction_dropped",
                     R"({"Text":"GPU Memory Junction","Type":"Temperature","Value":"80 °C"})", kRtx3080,
                     std::nullopt},
        TempNodeCase{
            "french_type_and_label", R"({"Text":"Température","Type":"Température","Value":"58 °C"})",
            kRtx3080,
            ComponentTemperature{"NVIDIA GeForce RTX 3080", 58, "GPU", "gpu", "NVIDIA GeForce  RTX 3080"}},
        TempNodeCase{"value_130_is_out", R"({"Text":"CPU Package","Type":"Temperature","Value":"130.0 °C"})",
                     kRyzen, std::nullopt},
        TempNodeCase{"value_half_degree_is_out",
                     R"({"Text":"CPU Package","Type":"Temperature","Value":"0.5 °C"})", kRyzen, std::nullopt},
        TempNodeCase{"value_one_degree_is_in",
                     R"({"Text":"CPU Package","Type":"Temperature","Value":"1 °C"})", kRyzen,
                     ComponentTemperature{"CPU", 1, "Processeur", "cpu", "AMD Ryzen 7 5800X"}},
        TempNodeCase{"value_without_number", R"({"Text":"CPU Package","Type":"Temperature","Value":"N/A"})",
                     kRyzen, std::nullopt},
        TempNodeCase{"value_as_a_json_number", R"({"Text":"CPU Package","Type":"Temperature","Value":52})",
                     kRyzen, ComponentTemperature{"CPU", 52, "Processeur", "cpu", "AMD Ryzen 7 5800X"}},
        TempNodeCase{"empty_value", R"({"Text":"CPU Package","Type":"Temperature","Value":""})", kRyzen,
                     std::nullopt},
        TempNodeCase{"other_type", R"({"Text":"CPU Package","Type":"Load","Value":"45 %"})", kRyzen,
                     std::nullopt},
        TempNodeCase{"warning_name",
                     R"({"Text":"Warning Composite Temperature","Type":"Temperature","Value":"84 °C"})", kSsd,
                     std::nullopt},
        TempNodeCase{"limit_name", R"({"Text":"Temperature Limit","Type":"Temperature","Value":"70 °C"})",
                     kSsd, std::nullopt},
        TempNodeCase{"storage_composite",
                     R"({"Text":"Composite Temperature","Type":"Temperature","Value":"38 °C"})", kSsd,
                     ComponentTemperature{"Samsung SSD 980 PRO 1TB", 38, "Stockage", "disk",
                                          "Samsung SSD 980 PRO 1TB"}},
        TempNodeCase{"max_without_image",
                     R"({"Text":"Max","Type":"Temperature","Value":"40 °C","ImageURL":""})", kBoard,
                     std::nullopt},
        TempNodeCase{
            "max_with_image_under_board",
            R"({"Text":"Max","Type":"Temperature","Value":"40 °C","ImageURL":"images/temperature.png"})",
            kBoard, ComponentTemperature{"Max", 40, "Carte mère", "board", "ASUS ROG STRIX B550-F GAMING"}},
        TempNodeCase{
            "board_label_trimmed_case_kept", R"({"Text":"  System  ","Type":"Temperature","Value":"33 °C"})",
            kBoard,
            ComponentTemperature{"System", 33, "Carte mère", "board", "ASUS ROG STRIX B550-F GAMING"}},
        TempNodeCase{"autre_has_no_label",
                     R"({"Text":"Temperature #1","Type":"Temperature","Value":"33 °C"})",
                     pathOf({"Sensor", "Unknown Device"}), std::nullopt},
        TempNodeCase{
            "asus_rtx_ancestor_is_a_gpu", R"({"Text":"GPU Core","Type":"Temperature","Value":"55 °C"})",
            pathOf({"Sensor", "ASUS ROG STRIX RTX 4070", "Temperatures"}),
            ComponentTemperature{"ASUS ROG STRIX RTX 4070", 55, "GPU", "gpu", "ASUS ROG STRIX RTX 4070"}},
        TempNodeCase{"cpu_prefix_ancestor", R"({"Text":"Package","Type":"Temperature","Value":"50 °C"})",
                     pathOf({"Sensor", "CPU #0 ASUS"}),
                     ComponentTemperature{"CPU", 50, "Processeur", "cpu", "CPU #0 ASUS"}},
        TempNodeCase{"nearest_ancestor_decides",
                     R"({"Text":"Temperature","Type":"Temperature","Value":"41 °C"})",
                     pathOf({"NVIDIA GeForce RTX 3080", "Kingston A2000"}),
                     ComponentTemperature{"Kingston A2000", 41, "Stockage", "disk", "Kingston A2000"}},
        TempNodeCase{"memory_ancestor", R"({"Text":"DIMM #1","Type":"Temperature","Value":"41 °C"})",
                     pathOf({"Sensor", "Mémoire générique"}),
                     ComponentTemperature{"Mémoire RAM", 41, "RAM", "ram", "Mémoire générique"}},
        TempNodeCase{"no_ancestor", R"({"Text":"CPU Package","Type":"Temperature","Value":"45 °C"})",
                     QStringList(), std::nullopt},
        TempNodeCase{"not_an_object", R"(["CPU Package", 45])", kRyzen, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- One power node at a time ---

struct PowerNodeCase {
    // Needs to be unique within this suite only: the suite's own name keeps a "cpu_package" here
    // apart from a temperature row.
    const char* name;
    const char* node;
    // Its last entry can end up in the reading even when it names no hardware:
    // own_name_decides_without_ancestor_rule expects "Powers" as the source.
    QStringList path;
    std::optional<ComponentPowerReading> expected;
    friend void PrintTo(const PowerNodeCase& c, std::ostream* os) { *os << c.name; }
};

class PowerNode : public ::testing::TestWithParam<PowerNodeCase> {};

// Mirrors the temperature test for the other walker, whose readings have a type, and so a list, of
// their own.
TEST_P(PowerNode, GivesTheDocumentedReading) {
    QList<ComponentPowerReading> out;
    _walkLhmPowerNode(Json::parse(GetParam().node), out, GetParam().path);
    if (GetParam().expected) {
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out[0], *GetParam().expected);
    } else {
        EXPECT_TRUE(out.isEmpty()) << ::testing::PrintToString(out.value(0));
    }
}

const QStringList kIntel = pathOf({"Sensor", "Intel Core i7-12700K", "Powers"});
// This name has single spaces, so label and source are expected to be the same text, unlike the
// RTX 3080 above.
const QStringList kRtx4080 = pathOf({"Sensor", "NVIDIA GeForce RTX 4080", "Powers"});

// The upper limit depends on the hardware and is inclusive: 350 W stays and 351 W goes for the
// processor, 700 W stays and 700.1 W goes for the card. 0 W is dropped too. DRAM, uncore and GPU
// memory nodes give nothing, so one part's draw is not listed as that of the whole component.
// Under "Sensor", "Powers" no ancestor names hardware, so the node's own text decides: "CPU Cores"
// becomes CPU, "Total" gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Walker, PowerNode,
    ::testing::Values(
        PowerNodeCase{"cpu_package", R"({"Text":"CPU Package","Type":"Power","Value":"65,2 W"})", kIntel,
                      ComponentPowerReading{"CPU", 65.2, "Processeur", "cpu", "Intel Core i7-12700K", false}},
        PowerNodeCase{"cpu_dram_dropped", R"({"Text":"CPU DRAM","Type":"Power","Value":"3 W"})", kIntel,
                      std::nullopt},
        PowerNodeCase{"uncore_dropped", R"({"Text":"CPU Uncore","Type":"Power","Value":"9 W"})", kIntel,
                      std::nullopt},
        PowerNodeCase{"gpu_package_named_after_card",
                      R"({"Text":"GPU Package","Type":"Power","Value":"220 W"})", kRtx4080,
                      ComponentPowerReading{"NVIDIA GeForce RTX 4080", 220, "GPU", "gpu",
                                            "NVIDIA GeForce RTX 4080", false}},
        PowerNodeCase{"gpu_memory_dropped", R"({"Text":"GPU Memory","Type":"Power","Value":"20 W"})",
                      kRtx4080, std::nullopt},
        PowerNodeCase{"gpu_700_stays", R"({"Text":"GPU Power","Type":"Power","Value":"700 W"})", kRtx4080,
                      ComponentPowerReading{"NVIDIA GeForce RTX 4080", 700, "GPU", "gpu",
                                            "NVIDIA GeForce RTX 4080", false}},
        PowerNodeCase{"gpu_over_700_dropped", R"({"Text":"GPU Power","Type":"Power","Value":"700.1 W"})",
                      kRtx4080, std::nullopt},
        PowerNodeCase{"cpu_350_stays", R"({"Text":"Package","Type":"Puissance","Value":"350 W"})", kIntel,
                      ComponentPowerReading{"CPU", 350, "Processeur", "cpu", "Intel Core i7-12700K", false}},
        PowerNodeCase{"cpu_351_dropped", R"({"Text":"Package","Type":"Power","Value":"351 W"})", kIntel,
                      std::nullopt},
        PowerNodeCase{"zero_dropped", R"({"Text":"Package","Type":"Power","Value":"0 W"})", kIntel,
                      std::nullopt},
        PowerNodeCase{"max_without_image_dropped", R"({"Text":"Max","Type":"Power","Value":"90 W"})", kIntel,
                      std::nullopt},
        PowerNodeCase{"own_name_decides_without_ancestor_rule",
                      R"({"Text":"CPU Cores","Type":"Power","Value":"40 W"})", pathOf({"Sensor", "Powers"}),
                      ComponentPowerReading{"CPU", 40, "Processeur", "cpu", "Powers", false}},
        PowerNodeCase{"nothing_names_it", R"({"Text":"Total","Type":"Power","Value":"40 W"})",
                      pathOf({"Sensor", "Powers"}), std::nullopt},
        PowerNodeCase{"temperature_is_not_power",
                      R"({"Text":"CPU Package","Type":"Temperature","Value":"40 °C"})", kIntel,
                      std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Whole trees ---

TEST(SensorTreeWalk, ReadsEveryBranchInTreeOrder) {
    QList<ComponentTemperature> temperatures;
    // No path is passed, so the sources checked below can come only from names met on the way
    // down.
    _walkLhmNode(Json::parse(testing::kDesktopSensorTree), temperatures);
    // Guards the indexes below, which also fix the order: a walker that found the same six
    // readings in another order would fail.
    ASSERT_EQ(temperatures.size(), 6);
    EXPECT_EQ(temperatures[0], temperature("CPU", 45.5, "Processeur", "AMD Ryzen 7 5800X"));
    EXPECT_EQ(temperatures[1], temperature("System", 33, "Carte mère", "ASUS ROG STRIX B550-F GAMING"));
    EXPECT_EQ(temperatures[2], temperature("Chipset", 48, "Carte mère", "ASUS ROG STRIX B550-F GAMING"));
    EXPECT_EQ(temperatures[3], temperature("NVIDIA GeForce RTX 3080", 60, "GPU", "NVIDIA GeForce  RTX 3080"));
    // The hot spot has a fixed label instead of the card's name, which keeps it distinct from the
    // core reading just before it.
    EXPECT_EQ(temperatures[4], temperature("GPU Hotspot", 75, "GPU", "NVIDIA GeForce  RTX 3080"));
    EXPECT_EQ(temperatures[5],
              temperature("Samsung SSD 980 PRO 1TB", 38, "Stockage", "Samsung SSD 980 PRO 1TB"));

    QList<ComponentPowerReading> powers;
    // The same tree goes to the second walker: each has to pick out its own type of node and pass
    // over the other's.
    _walkLhmPowerNode(Json::parse(testing::kDesktopSensorTree), powers);
    ASSERT_EQ(powers.size(), 2);
    EXPECT_EQ(powers[0], power("CPU", 88.4, "Processeur", "AMD Ryzen 7 5800X"));
    EXPECT_EQ(powers[1], power("NVIDIA GeForce RTX 3080", 250.5, "GPU", "NVIDIA GeForce  RTX 3080"));
}

// Branches that are not objects, children that are not lists and values without numbers cost only
// themselves.
TEST(SensorTreeWalk, MalformedBranchesNeverStopTheirSiblings) {
    // The good readings sit in the last branch, behind the broken ones, so a walker that gave up
    // at the first bad child would return an empty list.
    const char* tree = R"({"Text":"Sensor","Children":[
        42, "text", null,
        {"Text":"AMD Ryzen 5 5600X","Children":{"Text":"not a list"}},
        {"Text":"AMD Ryzen 5 5600X","Children":[
            {"Text":"CPU Package","Type":"Temperature","Value":"hot"},
            {"Text":"CPU Package","Type":"Temperature","Value":["45"]},
            {"Text":"CPU Package","Type":"Temperature","Value":"51 °C","Children":"oops"},
            {"Type":"Temperature","Value":"44 °C","Children":[
                {"Text":"Package","Type":"Temperature","Value":"52 °C"}]}]}]})";
    QList<ComponentTemperature> out;
    _walkLhmNode(Json::parse(tree), out);
    // ["45"] reads as its JSON text, whose number counts; the nameless node has no label, and its child
    // still sees the processor as its nearest named ancestor.
    ASSERT_EQ(out.size(), 3);
    // The "hot" node adds nothing, so index 0 already belongs to the second node of the group.
    EXPECT_DOUBLE_EQ(out[0].celsius, 45);
    // Children is a string on this node; that costs it its children but not its own reading.
    EXPECT_DOUBLE_EQ(out[1].celsius, 51);
    EXPECT_EQ(out[2], temperature("CPU", 52, "Processeur", "AMD Ryzen 5 5600X"));
}

// A walker that called itself once per level would need 100,000 nested frames here. The tree is
// built from the leaf outwards, so building it needs no recursion either.
TEST(SensorTreeWalk, ADeepTreeIsWalkedWithoutExhaustingTheStack) {
    Json node = Json::parse(R"({"Text":"CPU Package","Type":"Temperature","Value":"45 °C"})");
    // Nameless groups add nothing to the path, so the processor stays the nearest named ancestor.
    for (int depth = 0; depth < 100000; ++depth) {
        Json parent = Json::object();
        // True only on the last pass, at depth 99999, so the outermost node alone gets a name. The
        // number has to change together with the loop's limit, or the tree has no processor and
        // the reading loses its source.
        if (depth + 1 == 100000) parent["Text"] = "AMD Ryzen 7 5800X";
        parent["Children"] = Json::array();
        // Moving keeps each pass cheap. A copy would duplicate the whole subtree at every level,
        // about 100,000 × 100,000 / 2, or 5 billion nodes in all.
        parent["Children"].push_back(std::move(node));
        // Gives the moved-from node a value again before the next pass wraps it.
        node = std::move(parent);
    }
    QList<ComponentTemperature> out;
    _walkLhmNode(node, out);
    // One reading out of 100,001 nodes: the wrappers have no Type or Value and must add nothing.
    ASSERT_EQ(out.size(), 1);
    // The source comes from the root, 100,000 levels above the leaf, so the name has to survive
    // the whole way down.
    EXPECT_EQ(out[0], temperature("CPU", 45, "Processeur", "AMD Ryzen 7 5800X"));
}

}  // namespace
}  // namespace vantrel::BoostService
