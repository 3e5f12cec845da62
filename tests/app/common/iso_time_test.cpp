/*
 * Checks the conversion between times and ISO texts, in local time and in UTC, in both directions.
 * The local zone is fixed to Europe/Paris around each test, so summer and winter offsets give
 * known texts.
 */
#include "app/common/iso_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vantrel {
namespace {

// Pins the local zone so the expected texts do not depend on the machine.
class IsoTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string, since the pointer from getenv may no longer hold after setenv. No
        // value means that TZ was not set, which TearDown restores by removing it.
        _saved = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "Europe/Paris", 1);
        // The C library takes up a changed TZ only when it reads it again, hence this call after
        // each change.
        tzset();
    }
    void TearDown() override {
        if (_saved)
            setenv("TZ", _saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static SystemTime utc(std::int64_t seconds, std::int64_t micros = 0) {
        // Whole seconds become microseconds before the extra ones are added, so 1 s and 5'000 give
        // 1'005'000.
        return SystemTime(std::chrono::microseconds(seconds * 1'000'000 + micros));
    }

private:
    std::optional<std::string> _saved;
};

struct FormatCase {
    std::int64_t micros;  // extra microseconds past 2024-07-01T10:00:00Z
    const char* text;
};

class IsoTimeFormat : public IsoTimeTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(IsoTimeFormat, WritesMillisecondsAndMicrosecondsOnlyWhenNotZero) {
    // 2024-07-01T10:00:00Z is 12:00 in Paris (summer time).
    EXPECT_EQ(isoLocalText(utc(1719828000, GetParam().micros)).toStdString(), GetParam().text);
}

// Three decimals are written when the microseconds fill whole milliseconds: 5'000 gives .005.
// Otherwise there are six: 1 gives .000001.
INSTANTIATE_TEST_SUITE_P(Cases, IsoTimeFormat,
                         ::testing::Values(FormatCase{0, "2024-07-01T12:00:00.000"},
                                           FormatCase{5'000, "2024-07-01T12:00:00.005"},
                                           FormatCase{123'456, "2024-07-01T12:00:00.123456"},
                                           FormatCase{1, "2024-07-01T12:00:00.000001"},
                                           FormatCase{999'000, "2024-07-01T12:00:00.999"}));

TEST_F(IsoTimeTest, WinterTimeUsesTheOtherOffset) {
    // This is 10:00 UTC, and Paris is one hour ahead in winter.
    EXPECT_EQ(isoLocalText(utc(1704103200)).toStdString(), "2024-01-01T11:00:00.000");
}

TEST_F(IsoTimeTest, ReadsBackWhatItWrites) {
    const SystemTime t = utc(1719828000, 123'456);
    EXPECT_EQ(parseIsoTime(isoLocalText(t)), t);
    const SystemTime whole = utc(1719828000);
    EXPECT_EQ(parseIsoTime(isoLocalText(whole)), whole);
}

TEST_F(IsoTimeTest, HonoursZones) {
    EXPECT_EQ(parseIsoTime(QStringLiteral("2024-07-01T10:00:00Z")), utc(1719828000));
    // 12:30 less the offset of 2:30 is 10:00 UTC.
    EXPECT_EQ(parseIsoTime(QStringLiteral("2024-07-01T12:30:00+02:30")), utc(1719828000));
    // Midnight in Paris is 22:00 UTC the day before, twelve hours earlier than the times above.
    EXPECT_EQ(parseIsoTime(QStringLiteral("2024-07-01")), utc(1719784800));  // local midnight
}

TEST_F(IsoTimeTest, SaysWhetherTheTextCarriedAZone) {
    // Starts as true, so the first check proves that false is written, not merely left.
    bool zoned = true;
    EXPECT_TRUE(parseIsoTime(QStringLiteral("2024-07-01T12:00:00.000"), &zoned));
    EXPECT_FALSE(zoned);
    EXPECT_TRUE(parseIsoTime(QStringLiteral("2024-07-01T10:00:00Z"), &zoned));
    EXPECT_TRUE(zoned);
    EXPECT_TRUE(parseIsoTime(QStringLiteral("2024-07-01T12:00:00-01:00"), &zoned));
    EXPECT_TRUE(zoned);
    // The Z alone is not enough: a text that cannot be read also resets the flag, which was true
    // until here.
    EXPECT_FALSE(parseIsoTime(QStringLiteral("hier Z"), &zoned));
    EXPECT_FALSE(zoned);
}

TEST_F(IsoTimeTest, WritesUtcWithAZoneLetterWhateverTheLocalZone) {
    EXPECT_EQ(isoUtcText(utc(1719828000)).toStdString(), "2024-07-01T10:00:00.000Z");
    EXPECT_EQ(isoUtcText(utc(1719828000, 123'456)).toStdString(), "2024-07-01T10:00:00.123456Z");
    EXPECT_EQ(isoUtcText(utc(1704103200, 5'000)).toStdString(), "2024-01-01T10:00:00.005Z");
    // The 7 microseconds survive the round trip.
    EXPECT_EQ(parseIsoTime(isoUtcText(utc(1719828000, 7))), utc(1719828000, 7));
}

TEST_F(IsoTimeTest, RefusesWhatIsNotATime) {
    // Month 13, hour 25 and slashes are refused, not adjusted to a nearby time.
    for (const char* text : {"", "hier", "2024-13-01", "2024-07-01T25:00:00", "2024/07/01"})
        EXPECT_FALSE(parseIsoTime(QString::fromLatin1(text))) << text;
}

}  // namespace
}  // namespace vantrel
