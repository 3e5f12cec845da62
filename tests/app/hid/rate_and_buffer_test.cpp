/*
 * Checks two small pieces of the HID code with plain numbers: the window that turns report times
 * into a rate, and the fixed 64-byte buffer built for a feature report.
 */
#include "app/services/hid_controller_service.h"
#include "app/services/hid_poller.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

struct RateCase {
    const char* name;
    int reports;         // reports in the window, the last one closing it
    qint64 lastAtMs;     // when the last one came, from the window's start
    qint64 othersEndMs;  // the others spread evenly before this
    int expect;
};

class RateWindowTable : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateWindowTable, TheReportThatClosesTheWindowGivesItsRate) {
    const RateCase& c = GetParam();
    const qint64 start = 50'000;
    ReportRateWindow window(start);
    std::vector<int> rates;
    // Each of these times is less than 1000 ms after the start, so no rate may come yet. With a
    // single report the loop does not run.
    for (int i = 1; i < c.reports; ++i) {
        if (const auto hz = window.onReport(start + c.othersEndMs * i / c.reports)) rates.push_back(*hz);
    }
    EXPECT_TRUE(rates.empty()) << "closed early";
    const std::optional<int> closing = window.onReport(start + c.lastAtMs);
    ASSERT_TRUE(closing);
    // The rate is reports * 1000 / elapsed ms in whole numbers: 250 in 1250 ms give 200, and 1 in
    // 4000 ms gives 0.
    EXPECT_EQ(*closing, c.expect);
    // The next window starts at that report, empty.
    EXPECT_FALSE(window.onReport(start + c.lastAtMs + 999));
    // Two reports over 1000 ms give 2: the closing report is not counted again, and 999 ms was
    // still too early.
    EXPECT_EQ(window.onReport(start + c.lastAtMs + 1000), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RateWindowTable,
    ::testing::Values(RateCase{"FiveHundredInOneSecond", 500, 1000, 999, 500},
                      RateCase{"TwoHundredFiftyInOneAndAQuarterSeconds", 250, 1250, 999, 200},
                      RateCase{"TruncatedNotRounded", 1001, 1003, 999, 998},
                      RateCase{"OneLateReportAlone", 1, 4000, 0, 0}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST(FeatureBuffer, IdThenDataThenZerosSixtyFourBytes) {
    const hid::FeatureReport buffer = HidControllerService::_featureBuffer(0x82, {3, 1, 1});
    hid::FeatureReport expect{};
    expect[0] = 0x82;
    expect[1] = 3;
    expect[2] = 1;
    expect[3] = 1;
    EXPECT_EQ(buffer, expect);
}

TEST(FeatureBuffer, KeepsSixtyThreeDataBytesAndTheirLowEightBits) {
    QList<int> data;
    for (int i = 0; i < 70; ++i) data << 0x100 + i;
    // The id keeps its low byte, 0x1A0 becoming 0xA0. Of the 70 values 63 fit behind it, so the
    // last byte holds 62, from 0x13E.
    const hid::FeatureReport buffer = HidControllerService::_featureBuffer(0x1A0, data);
    EXPECT_EQ(buffer[0], 0xA0);
    for (std::size_t i = 1; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], std::uint8_t(i - 1)) << i;
    EXPECT_EQ(HidControllerService::_featureBuffer(0x83, {-1})[1], 0xFF);
}

}  // namespace
}  // namespace vantrel
