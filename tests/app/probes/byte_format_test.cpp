/*
 * Pins how byte counts and decimals become French text, and how the memory and disk records derive
 * their figures from a total and a free amount. A table covers the unit changes, a second suite
 * repeats a few values under several default locales, and the last tests build records directly.
 */
#include "app/common/byte_format.h"
#include "app/models/system_info.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace vantrel {
namespace {

struct BytesCase {
    qint64 bytes;
    const char* text;
};

class FormatBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(FormatBytesTest, WritesTheUnitAndDecimals) {
    EXPECT_EQ(formatBytes(GetParam().bytes), testing::nb(GetParam().text));
}

// The unit is chosen before rounding: 1048575 is below 1024 * 1024, so it reads 1024,0 Ko and not
// 1,0 Mo. Go is the largest unit, hence 2048,00 Go, and a negative count stays in bytes.
INSTANTIATE_TEST_SUITE_P(Units, FormatBytesTest,
                         ::testing::Values(BytesCase{0, "0_o"}, BytesCase{-5, "-5_o"},
                                           BytesCase{1023, "1023_o"}, BytesCase{1024, "1,0_Ko"},
                                           BytesCase{1536, "1,5_Ko"}, BytesCase{1048575, "1024,0_Ko"},
                                           BytesCase{1048576, "1,0_Mo"}, BytesCase{157286400, "150,0_Mo"},
                                           BytesCase{1073741824, "1,00_Go"}, BytesCase{1567663063, "1,46_Go"},
                                           BytesCase{5LL * 1073741824, "5,00_Go"},
                                           BytesCase{2LL * 1024 * 1073741824, "2048,00_Go"}));

// The text is French whatever the system is set to: an English locale keeps the comma, a French one
// adds no thousands separator.
class FormatBytesLocale : public ::testing::TestWithParam<QLocale::Language> {};

TEST_P(FormatBytesLocale, IsFrenchWhateverTheUserLocale) {
    // The default locale belongs to the whole process, so it is put back at the end. EXPECT,
    // unlike ASSERT, lets a mismatch still reach that line.
    const QLocale saved;
    QLocale::setDefault(QLocale(GetParam()));
    EXPECT_EQ(formatBytes(1536), testing::nb("1,5_Ko"));
    EXPECT_EQ(formatBytes(1234567890123LL), testing::nb("1149,78_Go"));
    EXPECT_EQ(frenchDecimal(1.456, 2), QStringLiteral("1,46"));
    EXPECT_EQ(frenchDecimal(21841, 0), QStringLiteral("21841"));
    QLocale::setDefault(saved);
}

INSTANTIATE_TEST_SUITE_P(Locales, FormatBytesLocale,
                         ::testing::Values(QLocale::French, QLocale::English, QLocale::German));

TEST(UsageRecords, PercentOfAnUnknownTotalIsZero) {
    // A zero total would otherwise be a division by zero. In the last case 250 of 1000 are free,
    // so 750 are used: 75 %.
    EXPECT_EQ(RamUsageInfo{}.usedPercent(), 0.0);
    EXPECT_EQ((DiskUsageInfo{QStringLiteral("C:"), 0, 500}).usedPercent(), 0.0);
    EXPECT_DOUBLE_EQ((RamUsageInfo{1000, 250}).usedPercent(), 75.0);
}

TEST(UsageRecords, DiskTextsUseTheByteFormat) {
    const DiskUsageInfo disk{QStringLiteral("D:"), 4LL * 1073741824, 1073741824};
    EXPECT_EQ(disk.freeFormatted(), testing::nb("1,00_Go"));
    EXPECT_EQ(disk.usedFormatted(), testing::nb("3,00_Go"));
    EXPECT_DOUBLE_EQ(disk.usedPercent(), 75.0);
}

}  // namespace
}  // namespace vantrel
