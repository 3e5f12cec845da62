#include "app/common/byte_format.h"
#include "app/models/system_info.h"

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
    EXPECT_EQ(formatBytes(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Units, FormatBytesTest,
                         ::testing::Values(BytesCase{0, "0 o"}, BytesCase{-5, "-5 o"},
                                           BytesCase{1023, "1023 o"}, BytesCase{1024, "1.0 Ko"},
                                           BytesCase{1536, "1.5 Ko"}, BytesCase{1048575, "1024.0 Ko"},
                                           BytesCase{1048576, "1.0 Mo"}, BytesCase{157286400, "150.0 Mo"},
                                           BytesCase{1073741824, "1.00 Go"},
                                           BytesCase{5LL * 1073741824, "5.00 Go"},
                                           BytesCase{2LL * 1024 * 1073741824, "2048.00 Go"}));

TEST(FormatBytes, IgnoresTheUserLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(formatBytes(1536), QStringLiteral("1.5 Ko"));
    EXPECT_EQ(formatBytes(1234567890123LL), QStringLiteral("1149.78 Go"));
    QLocale::setDefault(saved);
}

TEST(UsageRecords, PercentOfAnUnknownTotalIsZero) {
    EXPECT_EQ(RamUsageInfo{}.usedPercent(), 0.0);
    EXPECT_EQ((DiskUsageInfo{QStringLiteral("C:"), 0, 500}).usedPercent(), 0.0);
    EXPECT_DOUBLE_EQ((RamUsageInfo{1000, 250}).usedPercent(), 75.0);
}

TEST(UsageRecords, DiskTextsUseTheByteFormat) {
    const DiskUsageInfo disk{QStringLiteral("D:"), 4LL * 1073741824, 1073741824};
    EXPECT_EQ(disk.freeFormatted(), QStringLiteral("1.00 Go"));
    EXPECT_EQ(disk.usedFormatted(), QStringLiteral("3.00 Go"));
    EXPECT_DOUBLE_EQ(disk.usedPercent(), 75.0);
}

}  // namespace
}  // namespace vantrel
