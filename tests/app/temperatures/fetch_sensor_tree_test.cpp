/*
 * Checks how the monitor's sensor tree is fetched over HTTP, with a fake server standing in for
 * the monitor on a local port. A case registers one reply for /data.json, awaits fetchSensorTree
 * and looks at the result and at the requests the server recorded. A status of 200 with a JSON
 * object at the root gives the tree; other statuses, other roots, bad bytes, redirects, late
 * answers and a refused connection give an empty optional, not an exception. The last case runs
 * the temperature and power readers against the same server.
 */
#include "app/services/boost/power_readings.h"
#include "app/services/boost/temperatures.h"
#include "app/services/hwinfo_service.h"
#include "tests/app/temperatures/sensor_tree_fixture.h"
#include "tests/support/async.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/refusing_port.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::await;
using testing::FakeWebService;
using Reply = FakeWebService::Reply;
using namespace std::chrono_literals;

// The monitor stands on a port of its own; the application's web-service address is not pointed here.
class SensorTreeFetch : public ::testing::Test {
protected:
    // Without an argument the service keeps its own limits; the timing cases pass four durations,
    // of which the third is the wait for the response head.
    HwinfoService monitor(HwinfoLimits limits = {}) const {
        return HwinfoService(quint16(web.port()), limits);
    }
    void answer(Reply reply) { web.on("GET", "/data.json", std::move(reply)); }

    FakeWebService web{false};
};

TEST_F(SensorTreeFetch, AnObjectRootIsTheTree) {
    answer(Reply::text(200, testing::kDesktopSensorTree, "application/json"));
    const std::optional<Json> tree = await(monitor().fetchSensorTree());
    ASSERT_TRUE(tree);
    EXPECT_EQ((*tree)["Text"], "Sensor");
    const auto requests = web.requestsTo("/data.json");
    // Asserted before the first request is indexed; it also shows that one fetch makes one
    // request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Host").value_or(""), "127.0.0.1:" + std::to_string(web.port()));
}

// The header claims HTML in Latin-1, yet the body is parsed as JSON all the same.
TEST_F(SensorTreeFetch, TheContentTypeDoesNotMatterOnlyTheBytes) {
    answer(Reply::text(200, R"({"Text":"Sensor"})", "text/html; charset=iso-8859-1"));
    EXPECT_TRUE(await(monitor().fetchSensorTree()));
}

struct RefusedCase {
    const char* name;
    int status;
    std::string body;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

// The fixture is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SensorTreeRefused : public SensorTreeFetch, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SensorTreeRefused, GivesNone) {
    answer(Reply::text(GetParam().status, GetParam().body, "application/json"));
    EXPECT_EQ(await(monitor().fetchSensorTree()), std::nullopt);
}

// The 404 and 500 bodies are valid trees, so the status alone refuses them. In "truncated_utf8"
// the object is complete and one stray lead byte follows it: that is enough to refuse the whole
// body.
INSTANTIATE_TEST_SUITE_P(
    Replies, SensorTreeRefused,
    ::testing::Values(RefusedCase{"not_found", 404, R"({"Text":"Sensor"})"},
                      RefusedCase{"server_error", 500, R"({"Text":"Sensor"})"},
                      RefusedCase{"list_root", 200, R"([{"Text":"Sensor"}])"},
                      RefusedCase{"text_root", 200, R"("Sensor")"},
                      RefusedCase{"not_json", 200, "<html>LibreHardwareMonitor</html>"},
                      RefusedCase{"empty_body", 200, ""},
                      // "é" in Latin-1: one byte that is not UTF-8, inside an otherwise valid object.
                      RefusedCase{"bad_utf8", 200, "{\"Text\":\"Capteur \xE9\"}"},
                      RefusedCase{"truncated_utf8", 200, "{\"Text\":\"Sensor\"} \xC3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SensorTreeFetch, ARedirectIsNotFollowed) {
    // The target holds a perfectly good tree, so an empty result can only mean that the redirect
    // was not followed.
    web.on("GET", "/elsewhere.json", Reply::text(200, R"({"Text":"Sensor"})", "application/json"));
    answer(Reply::redirect(web.baseUrl().toStdString() + "/elsewhere.json"));
    EXPECT_EQ(await(monitor().fetchSensorTree()), std::nullopt);
    EXPECT_TRUE(web.requestsTo("/elsewhere.json").empty());
}

// A monitor that redirects to itself for ever is asked once: no redirect is followed, so no loop begins.
TEST_F(SensorTreeFetch, ARedirectLoopIsNeverEntered) {
    answer(Reply::redirect("/data.json"));
    EXPECT_EQ(await(monitor().fetchSensorTree()), std::nullopt);
    EXPECT_EQ(web.requestsTo("/data.json").size(), 1u);
}

// Only the third limit, 300 ms, is short; the others are 2 or 3 seconds.
TEST_F(SensorTreeFetch, AServerThatNeverAnswersEndsAtTheHeadLimit) {
    answer(Reply::silence());
    EXPECT_EQ(await(monitor({2000ms, 3000ms, 300ms, 3000ms}).fetchSensorTree()), std::nullopt);
}

TEST_F(SensorTreeFetch, AnAnswerLaterThanTheHeadLimitIsDropped) {
    Reply late = Reply::text(200, R"({"Text":"Sensor"})", "application/json");
    // 1500 ms is past the 300 ms head limit but below the other three, so no other limit can be
    // the one that drops this answer.
    late.delay = 1500ms;
    answer(late);
    EXPECT_EQ(await(monitor({2000ms, 3000ms, 300ms, 3000ms}).fetchSensorTree()), std::nullopt);
}

TEST_F(SensorTreeFetch, AnAnswerWithinTheLimitsIsRead) {
    Reply slow = Reply::text(200, R"({"Text":"Sensor"})", "application/json");
    // 200 ms is well inside limits of 2 and 3 seconds: a slow answer is not a lost one.
    slow.delay = 200ms;
    answer(slow);
    EXPECT_TRUE(await(monitor({2000ms, 3000ms, 3000ms, 3000ms}).fetchSensorTree()));
}

TEST(SensorTreeFetchRefused, NobodyListeningGivesNone) {
    const testing::RefusingPort nobody;
    // A port of 0 would mean that none was reserved, and the check below would prove nothing.
    ASSERT_NE(nobody.port(), 0);
    EXPECT_EQ(await(HwinfoService(nobody.port()).fetchSensorTree()), std::nullopt);
}

// Temperatures and power may read the tree at the same time: each read has its own connection.
TEST_F(SensorTreeFetch, ConcurrentReadsShareNothing) {
    answer(Reply::text(200, testing::kDesktopSensorTree, "application/json"));
    // Both reads are created before either is awaited. Each must give its full result, 6
    // temperatures and 2 powers, from its own request, hence 2 requests at the end.
    auto temperatures = BoostService::_readTemperaturesFromHwinfoSharedMemory(monitor());
    auto power = BoostService::_readPowerFromHwinfoSharedMemory(monitor());
    EXPECT_EQ(await(std::move(temperatures)).size(), 6);
    EXPECT_EQ(await(std::move(power)).size(), 2);
    EXPECT_EQ(web.requestsTo("/data.json").size(), 2u);
}

}  // namespace
}  // namespace vantrel
