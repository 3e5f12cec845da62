// Linux's hwmon tree, recorded as files. The Windows build leaves these cases out: Windows has no such
// tree, and its native readings come from the scripts.

#include "app/platform/hwmon.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/power_readings.h"
#include "app/services/boost/temperatures.h"
#include "tests/support/async.h"
#include "tests/support/component_readings.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/refusing_port.h"
#include "tests/support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using platform::HwmonSensor;
using testing::await;
using testing::power;
using testing::temperature;

// A sysfs hwmon tree in a temporary folder: one folder per chip, one file per attribute.
class HwmonTree : public ::testing::Test {
protected:
    // Builds nine chips whose files cover the cases the reader must tell apart: labelled and
    // unlabelled channels, gaps in the numbering, values that cannot be read, a chip without a
    // name and one with power alone.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // Values are written as sysfs gives them, in thousandths of a degree and with a line
        // break: 45250 has to come out as 45.25. There is no temp2, so channels cannot be found by
        // counting up until one is missing.
        chip("hwmon0", "k10temp\n",
             {{"temp1_input", "45250\n"},
              {"temp1_label", "Tctl\n"},
              {"temp3_input", "43000\n"},
              {"temp3_label", "Tccd1\n"}});
        // Power is in millionths of a watt. The first channel has both an average and an instant
        // value, and the average, 35.123 W, is the one expected. temp1_crit is a limit and not a
        // reading, so it must not show up as a channel.
        chip("hwmon1", "amdgpu\n",
             {{"temp1_input", "52000\n"},
              {"temp1_label", "edge\n"},
              {"temp2_input", "60000\n"},
              {"temp2_label", "junction\n"},
              {"power1_average", "35123000\n"},
              {"power1_input", "36000000\n"},
              {"power1_label", "PPT\n"},
              {"temp1_crit", "100000\n"}});
        // The model sits in a subfolder and is padded with spaces, which the expected device name
        // no longer has.
        chip("hwmon2", "nvme\n",
             {{"temp1_input", "38850\n"},
              {"temp1_label", "Composite\n"},
              {"temp2_input", "41850\n"},
              {"temp2_label", "Sensor 1\n"},
              {"device/model", "Samsung SSD 980 PRO 1TB          \n"}});
        // A value the driver cannot read right now: the file is there, reading it fails.
        ASSERT_TRUE(
            QFile::link(QStringLiteral("/nonexistent/hwmon/temp3_input"), file("hwmon2", "temp3_input")));
        // "abc" is no number, so temp2 disappears. -62000 is a number and is passed on as -62
        // here; the range check comes later, with the categories.
        chip("hwmon3", "nct6798\n",
             {{"temp1_input", "33000\n"}, {"temp2_input", "abc\n"}, {"temp7_input", "-62000\n"}});
        chip("hwmon4", "acpitz\n", {{"temp1_input", "27800\n"}});
        chip("hwmon5", "", {{"temp1_input", "30000\n"}});  // no name: not a chip we can place
        chip("hwmon6", "iwlwifi_1\n", {{"temp1_input", "40000\n"}});
        chip("hwmon7", "spd5118\n", {{"temp1_input", "41000\n"}});
        // With no average file, the instant value is used: 20000000 gives 20 W.
        chip("hwmon8", "nouveau\n", {{"power1_input", "20000000\n"}});
    }

    QString file(const char* chipFolder, const char* name) const {
        return root.filePath(QString::fromUtf8(chipFolder) + QLatin1Char('/') + QString::fromUtf8(name));
    }
    void chip(const char* folder, const char* name,
              std::initializer_list<std::pair<const char*, const char*>> files) {
        QDir().mkpath(root.filePath(QString::fromUtf8(folder)));
        // An empty name writes no name file at all, which is how the nameless chip is made.
        if (*name) write(file(folder, "name"), name);
        for (const auto& [attribute, content] : files) write(file(folder, attribute), content);
    }
    // gtest's fatal assertions need a function that returns void. On failure they leave this
    // helper only, not the test that called it.
    static void write(const QString& path, const char* content) {
        // The parent folder is made here because an attribute such as device/model lies one level
        // below its chip.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir root;
};

// The order is part of the check: folder by folder, then channel by channel. The nameless chip is
// absent, as are the dangling link, the "abc" value and the chip with power alone. The wireless
// card is still there, since categories play no part at this level.
TEST_F(HwmonTree, TemperatureChannelsInDegreesWithTheirLabels) {
    const QList<HwmonSensor> sensors = platform::readHwmonTemperatures(root.path());
    QStringList seen;
    // The four texts are put in together and the number last; 43000 shows as 43 because the
    // default number format drops trailing zeros.
    for (const HwmonSensor& s : sensors)
        seen << QStringLiteral("%1/%2/%3/%4=%5").arg(s.chip, s.channel, s.label, s.device).arg(s.value);
    EXPECT_EQ(seen,
              (QStringList{"k10temp/temp1/Tctl/=45.25", "k10temp/temp3/Tccd1/=43", "amdgpu/temp1/edge/=52",
                           "amdgpu/temp2/junction/=60", "nvme/temp1/Composite/Samsung SSD 980 PRO 1TB=38.85",
                           "nvme/temp2/Sensor 1/Samsung SSD 980 PRO 1TB=41.85", "nct6798/temp1//=33",
                           "nct6798/temp7//=-62", "acpitz/temp1//=27.8", "iwlwifi_1/temp1//=40",
                           "spd5118/temp1//=41"}));
}

TEST_F(HwmonTree, PowerChannelsInWattsTheAverageFirst) {
    const QList<HwmonSensor> sensors = platform::readHwmonPower(root.path());
    // Only two of the chips have power files. Asserted because both entries are indexed below.
    ASSERT_EQ(sensors.size(), 2);
    EXPECT_EQ(sensors[0].chip, QStringLiteral("amdgpu"));
    EXPECT_EQ(sensors[0].label, QStringLiteral("PPT"));
    EXPECT_DOUBLE_EQ(sensors[0].value, 35.123);
    EXPECT_EQ(sensors[1].chip, QStringLiteral("nouveau"));
    EXPECT_DOUBLE_EQ(sensors[1].value, 20);
}

// An existing folder without chips and a folder that does not exist give the same empty list,
// without an error.
TEST_F(HwmonTree, AFolderWithoutChipsGivesNothing) {
    QTemporaryDir empty;
    EXPECT_TRUE(platform::readHwmonTemperatures(empty.path()).isEmpty());
    EXPECT_TRUE(platform::readHwmonTemperatures(empty.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(platform::readHwmonPower(empty.path()).isEmpty());
}

// Nine of the eleven temperatures remain. A channel without a label takes its chip's name, as with
// nct6798, and the drive's model stands in for the chip as the device.
TEST_F(HwmonTree, ChipsMapOntoCategoriesAndTheSameRulesApply) {
    const QList<ComponentTemperature> readings = await(BoostService::_readTemperaturesFromHwmon(root.path()));
    // The wireless card is no component family; -62 °C is not believable for a board.
    EXPECT_EQ(readings,
              (QList{temperature("Tctl", 45.25, "Processeur", "k10temp"),
                     temperature("Tccd1", 43, "Processeur", "k10temp"),
                     temperature("edge", 52, "GPU", "amdgpu"), temperature("junction", 60, "GPU", "amdgpu"),
                     temperature("Composite", 38.85, "Stockage", "Samsung SSD 980 PRO 1TB"),
                     temperature("Sensor 1", 41.85, "Stockage", "Samsung SSD 980 PRO 1TB"),
                     temperature("nct6798", 33, "Carte mère", "nct6798"),
                     temperature("acpitz", 27.8, "Carte mère", "acpitz"),
                     temperature("spd5118", 41, "RAM", "spd5118")}));
}

// An empty category means that the chip belongs to no component family, and its readings are then
// dropped.
struct ChipCase {
    const char* chip;
    const char* category;
    friend void PrintTo(const ChipCase& c, std::ostream* os) { *os << c.chip; }
};

class HwmonChipCategory : public ::testing::TestWithParam<ChipCase> {};

TEST_P(HwmonChipCategory, FollowsTheTable) {
    EXPECT_EQ(BoostService::_hwmonChipCategory(QString::fromUtf8(GetParam().chip)),
              QString::fromUtf8(GetParam().category));
}

// Families such as nct67 and it87 are covered by several members, so a whole range of numbers has
// to match. "k10temp_old" shows that the match takes the full name: a known name at the start is
// not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, HwmonChipCategory,
    ::testing::Values(ChipCase{"k10temp", "Processeur"}, ChipCase{"coretemp", "Processeur"},
                      ChipCase{"amdgpu", "GPU"}, ChipCase{"nouveau", "GPU"}, ChipCase{"nvme", "Stockage"},
                      ChipCase{"drivetemp", "Stockage"}, ChipCase{"spd5118", "RAM"}, ChipCase{"jc42", "RAM"},
                      ChipCase{"acpitz", "Carte mère"}, ChipCase{"nct6775", "Carte mère"},
                      ChipCase{"nct6798", "Carte mère"}, ChipCase{"it8792", "Carte mère"},
                      ChipCase{"it8628", "Carte mère"}, ChipCase{"it87", "Carte mère"},
                      ChipCase{"iwlwifi_1", ""}, ChipCase{"k10temp_old", ""}, ChipCase{"bat0", ""}),
    [](const auto& info) { return std::string(info.param.chip); });

// Where Windows' tools are missing, the native readers read hwmon: the combined readings come from it.
class HwmonCombined : public HwmonTree {
protected:
    // The tree has to exist before its path is handed to the sources. The monitor is pointed at a
    // port that refuses, with short limits, so the combined reading quickly falls back to hwmon.
    void SetUp() override {
        HwmonTree::SetUp();
        platform::overrideWindowsFacilitiesForTests(false);
        sources.monitor = HwinfoService(nobody.port(), {300ms, 300ms, 300ms, 300ms});
        sources.hwmonRoot = root.path();
    }
    // The override is global to the process; without this reset, later tests would still run as if
    // Windows' tools were missing.
    void TearDown() override { platform::overrideWindowsFacilitiesForTests(std::nullopt); }

    // Records the programs started, so that a case can check that there were none.
    testing::FakeProcessLauncher launcher;
    const testing::RefusingPort nobody;  // the monitor's port: nothing answers there
    BoostService::SensorSources sources;
};

// One reading is left per family, and it is neither simply the highest nor the lowest: the
// processor gives 43 out of 45.25 and 43, the disk 41.85 out of 38.85 and 41.85.
TEST_F(HwmonCombined, TemperaturesAreSummarisedAndNothingIsStarted) {
    EXPECT_EQ(await(BoostService::getAllTemperatures(sources)),
              (QList{ComponentTemperature{"Carte mère", 27.8, "Carte mère", "board", "acpitz"},
                     ComponentTemperature{"CPU", 43, "Processeur", "cpu", "k10temp"},
                     ComponentTemperature{"GPU", 52, "GPU", "gpu", "amdgpu"},
                     ComponentTemperature{"RAM", 41, "RAM", "ram", "spd5118"},
                     ComponentTemperature{"DISK", 41.85, "Stockage", "disk", "Samsung SSD 980 PRO 1TB"}}));
    EXPECT_TRUE(launcher.calls().empty());
}

// The two graphics chips give 35.123 W and 20 W, and one GPU entry at 35.123 remains. The last
// field is false because the value is measured and not estimated.
TEST_F(HwmonCombined, PowerIsSummarisedFromTheGraphicsChips) {
    EXPECT_EQ(await(BoostService::getComponentPowerReadings(sources)),
              QList{(ComponentPowerReading{"GPU", 35.123, "GPU", "gpu", "amdgpu", false})});
    EXPECT_TRUE(launcher.calls().empty());
}

TEST_F(HwmonCombined, TheEnvironmentPointsDevelopmentRunsAtATree) {
    // Puts the environment back when the case ends, so that the variable does not reach other
    // tests.
    testing::ScopedEnv env;
    env.set("VANTREL_HWMON_ROOT", root.path());
    EXPECT_EQ(platform::hwmonRoot(), root.path());
    // A path passed by the caller wins over the environment, and the environment wins over the
    // system's own folder.
    EXPECT_EQ(platform::hwmonRoot(QStringLiteral("/elsewhere")), QStringLiteral("/elsewhere"));
    // Called without a path, the reader finds the same nine readings as the case that passes the
    // folder itself.
    EXPECT_EQ(await(BoostService::_readTemperaturesFromHwmon()).size(), 9);
    env.unset("VANTREL_HWMON_ROOT");
    EXPECT_EQ(platform::hwmonRoot(), QStringLiteral("/sys/class/hwmon"));
}

}  // namespace
}  // namespace vantrel
