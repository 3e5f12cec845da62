// A test program never reaches the web service the build is configured with: the clients go nowhere
// unless a fake service lives, and a request for the configured one fails the test before it leaves.
#include "tests/support/web_service_guard.h"
#include "app/config/api_endpoint.h"
#include "app/config/build_config.h"
#include "app/services/web_client.h"
#include "tests/support/async.h"
#include "tests/support/fake_web_service.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>

namespace vantrel::testing {
namespace web_service_guard_test {

TEST(WebServiceGuard, WithoutAFakeServiceTheClientsGoNowhere) {
    EXPECT_EQ(ApiEndpoint::baseUrl(), unreachableWebService());
    {
        FakeWebService web;
        EXPECT_EQ(ApiEndpoint::baseUrl(), web.baseUrl());
    }
    EXPECT_EQ(ApiEndpoint::baseUrl(), unreachableWebService());

    WebRequest request;
    request.path = QStringLiteral("/api/account.php?action=me");
    const WebReply reply = await(sendWebRequest(request));
    EXPECT_FALSE(reply.completed);
    EXPECT_FALSE(reply.errorText.isEmpty());
}

TEST(WebServiceGuard, ARequestForTheConfiguredServiceFailsTheTestAndIsStopped) {
    const QString configured = QString::fromUtf8(config::kApiBaseUrl);
    ApiEndpoint::setBaseUrlOverride(configured + QStringLiteral("/"));
    WebRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/speedtest.php");
    request.body = Json::object();
    std::optional<WebReply> reply;
    EXPECT_NONFATAL_FAILURE(reply = await(sendWebRequest(request)),
                            "to the web service this build is configured with");
    ApiEndpoint::setBaseUrlOverride(unreachableWebService());
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->completed);
    EXPECT_EQ(reply->errorText,
              QStringLiteral("request to the configured web service stopped by the test guard"));
}

}  // namespace web_service_guard_test
}  // namespace vantrel::testing
