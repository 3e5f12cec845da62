// What the web client tells its callers beyond the decoded body: a time-out apart from a failed
// connection, the raw bytes, and a call without a time limit.
#include "app/services/web_client.h"
#include "app/config/api_endpoint.h"
#include "tests/support/web_test.h"

#include <QTcpServer>

namespace vantrel::testing {
namespace web_client_test {

using namespace std::chrono_literals;

class WebClientTest : public WebTest {};

TEST_F(WebClientTest, ASilentServerIsATimeOutAndARefusedConnectionIsNot) {
    web->on("GET", "/slow", Reply::silence());
    WebRequest slow;
    slow.path = QStringLiteral("/slow");
    slow.timeout = 300ms;
    const WebReply late = await(sendWebRequest(slow));
    EXPECT_FALSE(late.completed);
    EXPECT_TRUE(late.timedOut);

    // A port nobody listens on: taken and released again.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 freePort = probe.serverPort();
    probe.close();
    ApiEndpoint::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:%1").arg(freePort));
    WebRequest refused;
    refused.path = QStringLiteral("/anything");
    const WebReply nobody = await(sendWebRequest(refused));
    ApiEndpoint::setBaseUrlOverride(web->baseUrl());
    EXPECT_FALSE(nobody.completed);
    EXPECT_FALSE(nobody.timedOut);
}

TEST_F(WebClientTest, TheRawBodyIsKeptBesideTheLenientText) {
    const std::string bytes = "{\"name\":\"caf\xE9\"}";  // Latin-1, not UTF-8
    web->on("GET", "/latin", Reply::text(200, bytes, "application/json"));
    WebRequest request;
    request.path = QStringLiteral("/latin");
    const WebReply reply = await(sendWebRequest(request));
    ASSERT_TRUE(reply.completed);
    EXPECT_FALSE(reply.timedOut);
    EXPECT_EQ(reply.body, QByteArray::fromStdString(bytes));
    EXPECT_TRUE(reply.text.contains(QChar(0xFFFD)));
    EXPECT_EQ(parseStrictUtf8Json(reply.body), std::nullopt);
    EXPECT_TRUE(parseStrictUtf8Json(QByteArray("{\"name\":\"caf\xC3\xA9\"}")).has_value());
}

TEST_F(WebClientTest, WithoutATimeLimitASlowReplyStillArrives) {
    Reply slow = Reply::json(WireJson{{"success", true}});
    slow.delay = 600ms;
    web->on("POST", "/patient", slow);
    WebRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/patient");
    request.body = Json::object();
    request.timeout = WebRequest::kNoTimeLimit;
    const WebReply reply = await(sendWebRequest(request));
    ASSERT_TRUE(reply.completed);
    EXPECT_EQ(reply.status, 200);
}

TEST_F(WebClientTest, AZeroLimitStillEndsTheCallAtOnce) {
    web->on("GET", "/slow", Reply::silence());
    WebRequest request;
    request.path = QStringLiteral("/slow");
    request.timeout = 0ms;
    const WebReply reply = await(sendWebRequest(request));
    EXPECT_FALSE(reply.completed);
    EXPECT_TRUE(reply.timedOut);
}

}  // namespace web_client_test
}  // namespace vantrel::testing
