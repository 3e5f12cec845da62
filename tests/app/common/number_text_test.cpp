/*
 * Checks how numbers are turned into text for the user: a table of values goes through
 * fixedDecimals(), then a byte size is written by two routes that must give the same string.
 * Together they pin the decimal comma, the rounding and the spacing before the unit.
 */
#include "app/common/number_text.h"
#include "app/common/byte_format.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>

using vantrel::testing::nb;

// Every figure the user reads is in one French form: a screen once showed "5.1" beside "600,0 Mo".
namespace vantrel {
namespace {

struct DecimalsCase {
    const char* name;
    double value;
    int decimals;
    const char* text;
};

class FixedDecimals : public ::testing::TestWithParam<DecimalsCase> {};

TEST_P(FixedDecimals, WriteTheFrenchForm) {
    EXPECT_EQ(fixedDecimals(GetParam().value, GetParam().decimals), QString::fromUtf8(GetParam().text));
}

// 2.5 and -1.25 are exact in binary, so they show that a true half goes away from zero: 3 and
// -1,3. A value that rounds to zero, such as -0.04, also loses its minus sign.
INSTANTIATE_TEST_SUITE_P(Cases, FixedDecimals,
                         ::testing::Values(DecimalsCase{"oneDecimal", 5.1, 1, "5,1"},
                                           DecimalsCase{"twoDecimals", 1.234, 2, "1,23"},
                                           DecimalsCase{"halfAwayFromZero", 99.95, 1, "100,0"},
                                           DecimalsCase{"noDecimals", 2.5, 0, "3"},
                                           DecimalsCase{"noNegativeZero", -0.04, 1, "0,0"},
                                           DecimalsCase{"negative", -1.25, 1, "-1,3"},
                                           DecimalsCase{"noThousandsSeparator", 12345.6, 1, "12345,6"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sizes beside them use the same separator.
TEST(FrenchFigures, SizesAndDecimalsAgree) {
    // 600 shifted left by 20 is 600 × 1,048,576 bytes, so one Mo here is 1024 × 1024 bytes.
    EXPECT_EQ(formatBytes(600LL << 20), nb("600,0_Mo"));
    EXPECT_EQ(withUnit(fixedDecimals(600.0, 1), u"Mo"), formatBytes(600LL << 20));
}

}  // namespace
}  // namespace vantrel
