/*
 * Checks that controller settings survive being turned into text and read back.
 * manetteReglagesTexts turns a ManetteReglages into key and text pairs, the tests put these pairs
 * into a QHash, and readFrom offers that hash to readManetteReglages as a lookup by key. A field
 * whose text is absent, unreadable or out of range comes back with its start value while the other
 * fields keep theirs. Doubles are compared exactly, with no tolerance, so the text has to carry
 * enough digits to restore the same value.
 */
#include "app/screens/boost/tabs/controller/controller_calib_keys.h"

#include <gtest/gtest.h>

#include <QHash>

#include <cmath>
#include <limits>

namespace vantrel::boosttabs {
namespace {

struct DoubleTextCase {
    const char* name;
    double value;
    const char* text;
};

class DoubleTextTable : public ::testing::TestWithParam<DoubleTextCase> {};

// The exact text is compared as well as the number read back, because -0.0 == 0.0 in C++: only the
// text comparison would notice a lost minus sign on zero.
TEST_P(DoubleTextTable, ShortestTextWithAPointOrAnExponentThatReadsBackExactly) {
    const DoubleTextCase& c = GetParam();
    const QString text = shortestDoubleText(c.value);
    EXPECT_EQ(text, QString::fromLatin1(c.text));
    bool ok = false;
    EXPECT_EQ(text.toDouble(&ok), c.value);
    EXPECT_TRUE(ok);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DoubleTextTable,
    ::testing::Values(DoubleTextCase{"One", 1.0, "1.0"}, DoubleTextCase{"Zero", 0.0, "0.0"},
                      DoubleTextCase{"NegativeZero", -0.0, "-0.0"},
                      DoubleTextCase{"RightXAtRest131", 0.0234375, "0.0234375"},
                      DoubleTextCase{"RightYAtRest125", -0.0234375, "-0.0234375"},
                      DoubleTextCase{"NegativeSixtyFourth", -0.046875, "-0.046875"},
                      DoubleTextCase{"ReachOf0985", 0.985, "0.985"}, DoubleTextCase{"AHalf", 0.5, "0.5"},
                      DoubleTextCase{"SumThatIsNotATenth", 0.1 + 0.2, "0.30000000000000004"},
                      DoubleTextCase{"OneMillionthStaysPlain", 1e-6, "0.000001"},
                      DoubleTextCase{"OneTenMillionthTakesTheExponent", 1e-7, "1e-7"},
                      DoubleTextCase{"NegativeTinyTakesTheExponent", -1.5e-7, "-1.5e-7"},
                      DoubleTextCase{"SmallestDouble", std::numeric_limits<double>::denorm_min(), "5e-324"},
                      DoubleTextCase{"Large", 123456789.0, "123456789.0"},
                      DoubleTextCase{"HugeTakesTheExponent", 1e21, "1e+21"}),
    [](const ::testing::TestParamInfo<DoubleTextCase>& info) { return std::string(info.param.name); });

// The pairs are compared as a list, so their order counts too: ranges, rate, then the right
// stick's centre before the left's. Fields not set here show the start values: 1.0 for the right
// range, 60 for the rate and 0.0 for the left Y centre.
TEST(ManetteReglagesTexts, SevenKeysInTheirOrderWithTheRateAsAWholeNumber) {
    ManetteReglages r;
    r.calibCenterRX = 0.0234375;
    r.calibCenterRY = -0.0234375;
    r.calibCenterLX = 1e-7;
    r.stickRangeL = 0.5;
    const QList<std::pair<QString, QString>> expected{{"manette_stick_range_l", "0.5"},
                                                      {"manette_stick_range_r", "1.0"},
                                                      {"manette_polling_rate", "60"},
                                                      {"manette_calib_center_rx", "0.0234375"},
                                                      {"manette_calib_center_ry", "-0.0234375"},
                                                      {"manette_calib_center_lx", "1e-7"},
                                                      {"manette_calib_center_ly", "0.0"}};
    EXPECT_EQ(manetteReglagesTexts(r), expected);
}

// An absent key gives nullopt, while a stored empty text is handed over as an empty string, so the
// reader meets these as two different inputs.
ManetteReglages readFrom(const QHash<QString, QString>& stored) {
    return readManetteReglages([&stored](const QString& key) -> std::optional<QString> {
        if (!stored.contains(key)) return std::nullopt;
        return stored.value(key);
    });
}

// The values include the awkward ones: 1e-7 is written with an exponent, and -1.0 and 0.5 lie
// exactly on the limits the reader accepts.
TEST(ReadManetteReglages, WhatTheSaveWroteReadsBackAsItWas) {
    ManetteReglages r;
    r.calibCenterLX = -0.3125;
    r.calibCenterLY = 1e-7;
    r.calibCenterRX = 0.0234375;
    r.calibCenterRY = -1.0;
    r.stickRangeL = 0.5;
    r.stickRangeR = 0.9921875;
    QHash<QString, QString> stored;
    for (const auto& [key, text] : manetteReglagesTexts(r)) stored.insert(key, text);
    EXPECT_EQ(readFrom(stored), r);
}

struct BadKeyCase {
    const char* name;
    const char* key;
    const char* text;
};

class BadKeyTable : public ::testing::TestWithParam<BadKeyCase> {};

// Every other key holds a good value, so only the bad one may fall back.
TEST_P(BadKeyTable, KeepsTheStartValueOfThatFieldOnly) {
    // The good values differ from the start values, for example 250 against a rate of 60. If they
    // were equal, a field that wrongly fell back would look the same as one that was read.
    const BadKeyCase& c = GetParam();
    ManetteReglages good;
    good.calibCenterLX = 0.25;
    good.calibCenterLY = -0.25;
    good.calibCenterRX = 0.125;
    good.calibCenterRY = -0.125;
    good.stickRangeL = 0.75;
    good.stickRangeR = 0.8;
    good.pollingRate = 250;
    QHash<QString, QString> stored;
    for (const auto& [key, text] : manetteReglagesTexts(good)) stored.insert(key, text);
    // QHash::insert replaces the text already held under the key, so the bad text takes the place
    // of the good one.
    stored.insert(QString::fromLatin1(c.key), QString::fromUtf8(c.text));

    const ManetteReglages read = readFrom(stored);
    const ManetteReglages start;
    ManetteReglages expected = good;
    const QString key = QString::fromLatin1(c.key);
    if (key == kStickRangeLKey) expected.stickRangeL = start.stickRangeL;
    if (key == kStickRangeRKey) expected.stickRangeR = start.stickRangeR;
    if (key == kPollingRateKey) expected.pollingRate = start.pollingRate;
    if (key == kCalibCenterRXKey) expected.calibCenterRX = start.calibCenterRX;
    if (key == kCalibCenterRYKey) expected.calibCenterRY = start.calibCenterRY;
    if (key == kCalibCenterLXKey) expected.calibCenterLX = start.calibCenterLX;
    if (key == kCalibCenterLYKey) expected.calibCenterLY = start.calibCenterLY;
    EXPECT_EQ(read, expected);
}

// Ranges are accepted from 0.5 to 1.0 and centres from -1.0 to 1.0, and 0.4999 and 1.0000001 fall
// just outside. "nan" needs its own case because a NaN compares false against both limits, so a
// plain "below or above" test would let it through. "0,25" shows that a decimal comma is not read
// as a point, and a rate of 0 is refused although it is a whole number.
INSTANTIATE_TEST_SUITE_P(
    Keys, BadKeyTable,
    ::testing::Values(BadKeyCase{"ReachNotANumber", "manette_stick_range_l", "large"},
                      BadKeyCase{"ReachBelowAHalf", "manette_stick_range_l", "0.4999"},
                      BadKeyCase{"ReachAboveFull", "manette_stick_range_r", "1.0000001"},
                      BadKeyCase{"ReachEmpty", "manette_stick_range_r", ""},
                      BadKeyCase{"OffsetBelowMinusOne", "manette_calib_center_rx", "-1.5"},
                      BadKeyCase{"OffsetAboveOne", "manette_calib_center_ry", "2"},
                      BadKeyCase{"OffsetNotANumber", "manette_calib_center_lx", "0,25"},
                      BadKeyCase{"OffsetNaN", "manette_calib_center_ly", "nan"},
                      BadKeyCase{"OffsetInfinite", "manette_calib_center_ly", "inf"},
                      BadKeyCase{"RateNotWhole", "manette_polling_rate", "62.5"},
                      BadKeyCase{"RateZero", "manette_polling_rate", "0"}),
    [](const ::testing::TestParamInfo<BadKeyCase>& info) { return std::string(info.param.name); });

TEST(ReadManetteReglages, NothingStoredGivesTheStartValues) {
    EXPECT_EQ(readFrom({}), ManetteReglages{});
}

// Both limits are inclusive; together with the bad cases 0.4999 and 1.0000001 this fixes the
// accepted range from both sides.
TEST(ReadManetteReglages, TheBoundsThemselvesAreKept) {
    const ManetteReglages r = readFrom({{"manette_stick_range_l", "0.5"},
                                        {"manette_stick_range_r", "1.0"},
                                        {"manette_calib_center_rx", "-1.0"},
                                        {"manette_calib_center_ry", "1.0"}});
    EXPECT_EQ(r.stickRangeL, 0.5);
    EXPECT_EQ(r.stickRangeR, 1.0);
    EXPECT_EQ(r.calibCenterRX, -1.0);
    EXPECT_EQ(r.calibCenterRY, 1.0);
}

}  // namespace
}  // namespace vantrel::boosttabs
