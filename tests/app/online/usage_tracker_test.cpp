/*
 * Drives the usage tracker against the fake web service of the base fixture and real storage in a
 * temporary home. The tracker reads the time from a clock the tests move by hand, so a two-hour
 * sleep costs nothing to simulate. Most tests call start(), advance that clock, await one tick,
 * then look at the requests received and the settings stored. One test instead leaves the ticking
 * to short real timers.
 */
#include "app/services/storage_service.h"
#include "app/services/usage_tracker_service.h"
#include "tests/support/temp_home.h"
#include "tests/support/web_test.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

class UsageTrackerTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it is checked for here
        // before storage is opened.
        if (IsSkipped()) return;
        await(storage.initialize());
        ASSERT_FALSE(storage.isDegraded());
    }

    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(1'700'000'000'000ms);
    // Reads now on each call, so moving now after the tracker is built still changes the time it
    // sees.
    UsageTrackerService::Clock clock = [this] { return now; };

    TempHome home;
    StorageService storage;
};

TEST_F(UsageTrackerTest, ReportsTheTimeSinceTheLastTickWithTheToken) {
    storage.setAccountToken(QStringLiteral("tok-u"));
    // Both intervals are an hour, so no timer fires during the test and each tick is one awaited
    // by hand.
    UsageTrackerService usage(storage, {1h, 1h}, clock);
    usage.start();
    const QString uuid = storage.getSetting<QString>(QStringLiteral("usage_session_uuid"), {}).value();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(uuid).hasMatch())
        << uuid.toStdString();

    // The half second is dropped: 61500 ms is reported as 61 s.
    now += 61500ms;
    await(usage._tick());
    now += 2h;  // the computer slept
    // The two hours would be 7200 s; one report carries at most 1800.
    await(usage._tick());

    const auto reports = web->requestsTo("/api/app-usage.php");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].method, "POST");
    EXPECT_EQ(reports[0].header("Authorization"), "Bearer tok-u");
    EXPECT_EQ(reports[0].header("Content-Type"), "application/json");
    EXPECT_EQ(reports[0].body, R"({"session_uuid":")" + uuid.toStdString() +
                                   R"(","delta_sec":61,"version":"1.1.5 BÊTA","os":"windows"})");
    EXPECT_EQ(reports[1].json()["delta_sec"], 1800);
    const auto lastPing = storage.getSetting<qint64>(QStringLiteral("usage_last_ping_ms"), 0);
    EXPECT_EQ(lastPing,
              std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

TEST_F(UsageTrackerTest, TimeWithoutAnAccountIsNeverReported) {
    UsageTrackerService usage(storage, {1h, 1h}, clock);
    usage.start();
    now += 10min;
    // Without a token this tick sends nothing but still moves the last tick forward, which is why
    // the later report says 30 s and not 630.
    await(usage._tick());
    EXPECT_TRUE(web->requestsTo("/api/app-usage.php").empty());

    // Signing in later restarts the clock from the last tick, not from the start.
    storage.setAccountToken(QStringLiteral("tok"));
    now += 30s;
    await(usage._tick());
    const auto reports = web->requestsTo("/api/app-usage.php");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].json()["delta_sec"], 30);
}

TEST_F(UsageTrackerTest, SessionIdIsMadeOnceAndKept) {
    storage.setSetting(QStringLiteral("usage_session_uuid"),
                       QStringLiteral("0123456789abcdef0123456789abcdef"));
    UsageTrackerService usage(storage, {1h, 1h}, clock);
    usage.start();
    // A second start must leave the stored id alone too.
    usage.start();
    EXPECT_EQ(storage.getSetting<QString>(QStringLiteral("usage_session_uuid"), {}),
              QStringLiteral("0123456789abcdef0123456789abcdef"));
}

TEST_F(UsageTrackerTest, AFailedReportStoresNoPing) {
    storage.setAccountToken(QStringLiteral("tok"));
    on("POST", "/api/app-usage.php", Reply::silence());
    UsageTrackerService usage(storage, {1h, 1h}, clock);
    usage.start();
    now += 1min;
    await(usage._tick());
    EXPECT_FALSE(storage.getSettingValue(QStringLiteral("usage_last_ping_ms")).has_value());

    // Any reply counts, whatever its status.
    on("POST", "/api/app-usage.php", Reply::html(500));
    await(usage._tick());
    EXPECT_TRUE(storage.getSettingValue(QStringLiteral("usage_last_ping_ms")).has_value());
}

TEST_F(UsageTrackerTest, TimersRunTheFirstReportThenEveryPeriod) {
    storage.setAccountToken(QStringLiteral("tok"));
    UsageTrackerService usage(storage, {50ms, 80ms}, UsageTrackerService::Clock{});
    // Connected before start() so that no tick is missed. The third tick can only come from the
    // repeating timer, after the 50 ms first delay and two periods of 80 ms.
    QSignalSpy ticks(&usage, &UsageTrackerService::tickFinished);
    usage.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 3; }, 5000));
    EXPECT_GE(web->requestsTo("/api/app-usage.php").size(), 3u);
}

}  // namespace
}  // namespace vantrel::testing
