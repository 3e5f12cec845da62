/*
 * Two layers work together: the base URL returns to an unreachable address as each test starts,
 * and a request check refuses whatever still targets the configured host and port.
 */
#include "tests/support/web_service_guard.h"

#include "app/config/api_endpoint.h"
#include "app/services/web_request_check.h"

#include <gtest/gtest.h>

namespace vantrel::testing {

namespace {

class PointAtNothing : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        // Runs before the fixture's SetUp, so an override made there replaces this one.
        ApiEndpoint::setBaseUrlOverride(unreachableWebService());
    }
};

}  // namespace

void guardConfiguredWebService() {
    setWebRequestCheck([](const QByteArray& method, const QUrl& url) -> std::optional<QString> {
        if (!reachesConfiguredWebService(url)) return std::nullopt;
        // ADD_FAILURE doesn't return, so the lambda still reaches the text that stops the request.
        ADD_FAILURE() << "a test sent " << method.constData() << ' ' << url.toString().toStdString()
                      << " to the web service this build is configured with (" << config::kApiBaseUrl
                      << "); a test talks to a FakeWebService (tests/support/fake_web_service.h)";
        return QStringLiteral("request to the configured web service stopped by the test guard");
    });
    // Owned by GoogleTest from here on.
    ::testing::UnitTest::GetInstance()->listeners().Append(new PointAtNothing);
    // Covers code that runs before the first OnTestStart, such as SetUpTestSuite.
    ApiEndpoint::setBaseUrlOverride(unreachableWebService());
}

}  // namespace vantrel::testing
