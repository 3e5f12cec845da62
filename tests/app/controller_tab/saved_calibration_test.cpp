// What a new boost screen restores of the controller calibration: the seven settings keys (with their
// start values for anything unreadable) and the firmware calibration history, and how the keys are
// written so that they read back the same.
#include "tests/support/controller_tab_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel::testing {
namespace {

using namespace boosttabs;

struct StoredKeysCase {
    const char* name;
    // What the settings hold before the screen opens; values are stored as text, and a missing key
    // is simply not in the map.
    QMap<QString, QString> stored;
    // The expected centres go left before right, unlike the order in which the keys are written,
    // so take care when adding a row.
    double lx, ly, rx, ry, rangeL, rangeR;
    int pollingRate;
};

class StoredKeys : public ControllerTabTest, public ::testing::WithParamInterface<StoredKeysCase> {};

TEST_P(StoredKeys, AreReadWhenTheScreenOpens) {
    const StoredKeysCase& c = GetParam();
    // The settings have to be in place before openController, because the screen reads them while
    // it opens.
    env.settings = c.stored;
    openController(kOverviewTab);
    EXPECT_EQ(module->_calibCenterLX, c.lx);
    EXPECT_EQ(module->_calibCenterLY, c.ly);
    EXPECT_EQ(module->_calibCenterRX, c.rx);
    EXPECT_EQ(module->_calibCenterRY, c.ry);
    EXPECT_EQ(module->_stickRangeL, c.rangeL);
    EXPECT_EQ(module->_stickRangeR, c.rangeR);
    EXPECT_EQ(module->_pollingRate, c.pollingRate);
}

// Builds the stored map from plain literals. A key given twice keeps its last value, as
// QMap::insert replaces.
QMap<QString, QString> keys(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    QMap<QString, QString> map;
    for (const auto& [key, value] : pairs) map.insert(QString::fromLatin1(key), QString::fromLatin1(value));
    return map;
}

INSTANTIATE_TEST_SUITE_P(Settings, StoredKeys,
                         ::testing::Values(StoredKeysCase{"NothingStored", {}, 0, 0, 0, 0, 1, 1, 60},
                                           StoredKeysCase{"AWholeCalibration",
                                                          keys({{"manette_stick_range_l", "0.5"},
                                                                {"manette_stick_range_r", "0.875"},
                                                                {"manette_polling_rate", "250"},
                                                                {"manette_calib_center_rx", "0.0234375"},
                                                                {"manette_calib_center_ry", "-0.0234375"},
                                                                {"manette_calib_center_lx", "1e-7"},
                                                                {"manette_calib_center_ly", "-1.0"}}),
                                                          1e-7, -1.0, 0.0234375, -0.0234375, 0.5, 0.875, 250},
                                           StoredKeysCase{"TextsThatDoNotParse",
                                                          keys({{"manette_stick_range_l", "abc"},
                                                                {"manette_stick_range_r", ""},
                                                                {"manette_polling_rate", "1000Hz"},
                                                                {"manette_calib_center_rx", "0,5"},
                                                                {"manette_calib_center_ry", "nan"},
                                                                {"manette_calib_center_lx", "inf"},
                                                                {"manette_calib_center_ly", "--0.1"}}),
                                                          0, 0, 0, 0, 1, 1, 60},
                                           StoredKeysCase{"ValuesOutsideTheirRange",
                                                          keys({{"manette_stick_range_l", "0.49"},
                                                                {"manette_stick_range_r", "1.01"},
                                                                {"manette_polling_rate", "-8"},
                                                                {"manette_calib_center_rx", "1.5"},
                                                                {"manette_calib_center_ry", "-1.0000001"},
                                                                {"manette_calib_center_lx", "0.3"},
                                                                {"manette_calib_center_ly", "2"}}),
                                                          0.3, 0, 0, 0, 1, 1, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SettingTextCase {
    double value;
    const char* text;
};

class SettingText : public ::testing::TestWithParam<SettingTextCase> {};

TEST_P(SettingText, IsTheShortestThatReadsBackWithAPointOrAnExponent) {
    const SettingTextCase& c = GetParam();
    const QString text = shortestDoubleText(c.value);
    EXPECT_EQ(text, QString::fromLatin1(c.text));
    // Exact equality is intended: the text must give back the same double, not merely a close one.
    EXPECT_EQ(text.toDouble(), c.value);
}

// Whole numbers keep a ".0" so that they still look like doubles. 0.000001 is written out while
// 1e-7 takes an exponent, without a padded zero as in 1e-07. 0.1 + 0.2 needs all 17 digits, since
// "0.3" would read back as a different double.
INSTANTIATE_TEST_SUITE_P(Doubles, SettingText,
                         ::testing::Values(SettingTextCase{1.0, "1.0"}, SettingTextCase{0.0, "0.0"},
                                           SettingTextCase{-0.046875, "-0.046875"},
                                           SettingTextCase{0.0234375, "0.0234375"},
                                           SettingTextCase{-0.0234375, "-0.0234375"},
                                           SettingTextCase{1e-7, "1e-7"}, SettingTextCase{-2.5e-9, "-2.5e-9"},
                                           SettingTextCase{0.000001, "0.000001"},
                                           SettingTextCase{0.1 + 0.2, "0.30000000000000004"}));

TEST_F(ControllerTabTest, SavedKeysAreWrittenInOrderAndReadBackByTheNextScreen) {
    openController(kOverviewTab);
    // Only four of the seven values are changed; the other three keep their start values and must
    // be written all the same.
    module->_calibCenterRX = 0.0234375;
    module->_calibCenterRY = -0.0234375;
    module->_calibCenterLX = 1e-7;
    module->_stickRangeL = 0.75;
    await(module->_saveManetteReglages());
    QStringList order;
    for (const auto& [key, value] : env.settingWrites) {
        order << key;
        // The type is checked before toString() below, which would turn a number into text and
        // hide a value written as a double.
        EXPECT_EQ(value.typeId(), QMetaType::QString) << key.toStdString();
        // Copies the writes into the settings, so that the second screen reads exactly what the
        // first one saved.
        env.settings.insert(key, value.toString());
    }
    EXPECT_EQ(order, (QStringList{"manette_stick_range_l", "manette_stick_range_r", "manette_polling_rate",
                                  "manette_calib_center_rx", "manette_calib_center_ry",
                                  "manette_calib_center_lx", "manette_calib_center_ly"}));
    EXPECT_EQ(env.settings.value(QStringLiteral("manette_calib_center_rx")), QStringLiteral("0.0234375"));
    EXPECT_EQ(env.settings.value(QStringLiteral("manette_calib_center_lx")), QStringLiteral("1e-7"));
    EXPECT_EQ(env.settings.value(QStringLiteral("manette_polling_rate")), QStringLiteral("60"));

    // Destroys the first screen, so the values below can only have come from the settings. module
    // belongs to that screen and is used again only after openController has run.
    screen.reset();
    openController(kOverviewTab);
    EXPECT_EQ(module->_calibCenterRX, 0.0234375);
    EXPECT_EQ(module->_calibCenterRY, -0.0234375);
    EXPECT_EQ(module->_calibCenterLX, 1e-7);
    EXPECT_EQ(module->_stickRangeL, 0.75);
    EXPECT_EQ(module->_stickRangeR, 1.0);
}

// The history is read once when the screen opens, so deleting a row keeps the other stored ones.
TEST_F(ControllerTabTest, DeletingARowRightAfterOpeningKeepsTheOtherStoredRows) {
    storedHistory = {calibRecordAt("2026-03-05T14:07:00", CalibType::center, true, ControllerType::ds5),
                     calibRecordAt("2026-03-01T10:00:00", CalibType::range, true, ControllerType::ds5),
                     calibRecordAt("2026-02-01T09:30:00", CalibType::range, false, ControllerType::ds4)};
    openController(kOverviewTab);
    // The history arrives some time after the screen opens; deleting before that would act on an
    // empty list.
    VANTREL_EVENTUALLY(module->_calibRecords.size() == 3);
    module->_deleteCalibRecord(1);
    // Stops the test here if nothing was written, as the next line indexes the first write.
    ASSERT_EQ(historyWrites.size(), 1);
    // A deletion writes the whole remaining list in one go, so the rows at 0 and 2 must both be in
    // it, in their old order.
    EXPECT_EQ(historyWrites[0], (QList<CalibRecord>{storedHistory[0], storedHistory[2]}));
}

// The byte is 128 + value x 128, so 0.25 gives 160 and -0.25 gives 96.
TEST(CentreByte, RoundsHalvesAwayFromZeroWithinTheByte) {
    EXPECT_EQ(centreByte(0.0), 128);
    EXPECT_EQ(centreByte(0.25), 160);
    EXPECT_EQ(centreByte(-0.25), 96);
    EXPECT_EQ(centreByte(0.0234375), 131);   // 131.0
    // Rounding halves to the even neighbour would give 128 here and lose the smallest offset.
    EXPECT_EQ(centreByte(0.00390625), 129);  // 128.5 goes up
    EXPECT_EQ(centreByte(-1.0), 0);
    // The formula gives 256, one more than a byte holds, so the result is limited to 255.
    EXPECT_EQ(centreByte(1.0), 255);
}

}  // namespace
}  // namespace vantrel::testing
