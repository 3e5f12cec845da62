// What the web client tells its callers beyond the decoded body: a time-out apart from a failed
// connection, the raw bytes, a call without a time limit, and how a failed call reads.
#include "app/services/web_client.h"
#include "app/config/api_endpoint.h"
#include "app/services/web_outcome.h"
#include "tests/support/refusing_port.h"
#include "tests/support/web_test.h"

#include <string>
#include <vector>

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

    // A port where nothing answers.
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    ApiEndpoint::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:%1").arg(refusing.port()));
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

// A service (or a proxy) that redirects for ever, each time to a new address and with a body of its
// own, ends the call with words that say so, after one request per hop.
TEST_F(WebClientTest, ARedirectLoopEndsTheCallAndSaysSo) {
    web->on("GET", "/loop", [](const FakeWebService::Request& request) {
        const int n = std::stoi(request.param("n").value_or("0"));
        Reply moved = Reply::text(n % 2 ? 302 : 307, "Moved", "text/plain");
        moved.headers.emplace_back("Location", "/loop?n=" + std::to_string(n + 1));
        return moved;
    });
    WebRequest request;
    request.path = QStringLiteral("/loop?n=0");
    request.timeout = 30s;  // well past what the loop takes: the limit must not be what ends it
    const WebReply reply = await(sendWebRequest(request));
    EXPECT_FALSE(reply.completed);
    EXPECT_FALSE(reply.timedOut);
    const WebOutcome outcome = webFailureOf(reply);
    EXPECT_EQ(outcome.kind, WebOutcome::Kind::Unreachable);
    EXPECT_EQ(outcome.text.toStdString(), "le service Vantrel est injoignable (trop de redirections)");
    // Fifty redirects followed, each address asked once.
    std::vector<std::string> asked;
    for (const auto& hop : web->requestsTo("/loop")) asked.push_back(hop.param("n").value_or("?"));
    std::vector<std::string> expected;
    for (int n = 0; n <= 50; ++n) expected.push_back(std::to_string(n));
    EXPECT_EQ(asked, expected);
}

// A redirect of the service is followed as browsers do: 307 and 308 repeat the request with its body,
// the others ask for the new address with a GET; the account's token and the headers go along.
struct RedirectCase {
    std::string name;
    int status;
    std::string method;  // of the request that reaches the new address
    std::string body;
};

class WebRedirects : public WebTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(WebRedirects, TheNewAddressGetsTheRequestOnce) {
    Reply moved = Reply::text(GetParam().status, "Moved", "text/plain");
    moved.headers.emplace_back("Location", "/api/new.php?action=save");
    web->on("POST", "/api/old.php", moved);
    web->on("POST", "/api/new.php", Reply::json(WireJson{{"ok", true}, {"via", "POST"}}));
    web->on("GET", "/api/new.php", Reply::json(WireJson{{"ok", true}, {"via", "GET"}}));
    WebRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/old.php?action=save");
    request.body = Json{{"name", "x"}};
    request.bearerToken = QStringLiteral("tok");
    const WebReply reply = await(sendWebRequest(request));
    ASSERT_TRUE(reply.isSuccess()) << reply.errorText.toStdString();
    ASSERT_TRUE(reply.object());
    EXPECT_EQ((*reply.object())["via"], GetParam().method);
    EXPECT_EQ(web->requestsTo("/api/old.php").size(), 1u);
    const auto reached = web->requestsTo("/api/new.php");
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0].method, GetParam().method);
    EXPECT_EQ(reached[0].body, GetParam().body);
    EXPECT_EQ(reached[0].param("action"), "save");
    EXPECT_EQ(reached[0].header("Authorization"), "Bearer tok");
}

INSTANTIATE_TEST_SUITE_P(Statuses, WebRedirects,
                         ::testing::Values(RedirectCase{"Moved301", 301, "GET", ""},
                                           RedirectCase{"Found302", 302, "GET", ""},
                                           RedirectCase{"SeeOther303", 303, "GET", ""},
                                           RedirectCase{"Temporary307", 307, "POST", R"({"name":"x"})"},
                                           RedirectCase{"Permanent308", 308, "POST", R"({"name":"x"})"}),
                         [](const auto& info) { return info.param.name; });

// A reply the caller could not use, in the one wording every screen shows: after a colon, and as a
// sentence of its own. A 401 reads as the session's end only for a call sent with the account's token.
struct FailureCase {
    std::string name;
    Reply reply;
    QString token;
    WebOutcome::Kind kind;
    QString text;
    // The call's limit: only a silent server meets it; the others answer well within it, which a
    // shorter limit did not leave a loaded Wine the time to do.
    std::chrono::milliseconds timeout = 10s;
};

class WebFailures : public WebTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WebFailures, ReadInOneWording) {
    web->on("GET", "/call", GetParam().reply);
    WebRequest request;
    request.path = QStringLiteral("/call");
    request.bearerToken = GetParam().token;
    request.timeout = GetParam().timeout;
    const WebOutcome outcome = webFailureOf(await(sendWebRequest(request)));
    EXPECT_EQ(outcome.kind, GetParam().kind);
    EXPECT_EQ(outcome.text, GetParam().text);
    QString sentence = GetParam().text;
    sentence[0] = sentence[0].toUpper();
    EXPECT_EQ(outcome.sentence(), sentence + QLatin1Char('.'));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, WebFailures,
    ::testing::Values(
        FailureCase{"Status500WithWords",
                    Reply::json({{"ok", false}, {"error", " panne  interne "}}, 500),
                    {},
                    WebOutcome::Kind::Refused,
                    QStringLiteral("le service Vantrel a refusé la demande (HTTP 500 : panne interne)")},
        FailureCase{"Status503WithMessage",
                    Reply::json({{"message", "Maintenance"}}, 503),
                    {},
                    WebOutcome::Kind::Refused,
                    QStringLiteral("le service Vantrel a refusé la demande (HTTP 503 : Maintenance)")},
        FailureCase{"Status401WithToken", Reply::json({{"error", "unauthorized"}}, 401),
                    QStringLiteral("tok"), WebOutcome::Kind::SessionExpired,
                    QStringLiteral("votre session a expiré : reconnectez-vous à votre compte Vantrel")},
        FailureCase{"Status401WithoutToken",
                    Reply::html(401),
                    {},
                    WebOutcome::Kind::Refused,
                    QStringLiteral("le service Vantrel a refusé la demande (HTTP 401)")},
        FailureCase{"WrongShape",
                    Reply::json(FakeWebService::Json::array({1})),
                    {},
                    WebOutcome::Kind::Unreadable,
                    QStringLiteral("réponse illisible du service Vantrel (HTTP 200)")},
        FailureCase{"Silence",
                    Reply::silence(),
                    {},
                    WebOutcome::Kind::Unreachable,
                    QStringLiteral("le service Vantrel n'a pas répondu à temps"),
                    300ms}),
    [](const auto& info) { return info.param.name; });

}  // namespace web_client_test
}  // namespace vantrel::testing
