/*
 * Checks sign-in, sign-out, session reads and Discord polling of the account service against a
 * fake web service. A test usually sets a reply with on(), runs the call to its end with await(),
 * then compares the decoded result or the request that the fake service recorded. Tables of
 * replies cover the rules for statuses and bodies. The base URL override is shared by all calls,
 * so the tests that point it at a port without a server set it again before they check anything.
 */
#include "app/services/account_service.h"
#include "app/config/api_endpoint.h"
#include "tests/support/log_capture.h"
#include "tests/support/web_test.h"

#include <optional>
#include <string>

namespace vantrel::testing {
namespace {

// --- Sign-in: the result rule of _post over a table of replies -------------------------------------

struct PostCase {
    // Becomes the suffix of the test's name, so it has to be unique in its table and made of
    // letters and digits.
    std::string name;
    Reply reply;
    std::optional<Json> expected;  // none: the call gives none
};

// WebTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class AccountLoginReplies : public WebTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(AccountLoginReplies, GivesTheDocumentedMap) {
    on("POST", "/api/account.php?action=login", GetParam().reply);
    const std::optional<Json> result =
        await(AccountService::login(QStringLiteral("alice"), QStringLiteral("pw")));
    if (!GetParam().expected) {
        EXPECT_FALSE(result.has_value()) << result->dump();
        return;
    }
    ASSERT_TRUE(result.has_value());
    // Compares the serialised text, so a changed value type, such as "400" in place of 400, fails
    // as well.
    EXPECT_EQ(result->dump(), GetParam().expected->dump());
}

// At status 200 the result is http_status plus the keys of the reply's object, or http_status
// alone if the body is no object. At 4xx it starts with ok false, the status and a text such as
// "HTTP 403", and the reply's own keys replace these: an error of 42 stays 42. At 5xx the reply
// cannot replace ok or error, though its error text is quoted within the message and other keys,
// such as token, pass through. Without a reply there is no http_status key.
INSTANTIATE_TEST_SUITE_P(
    Replies, AccountLoginReplies,
    ::testing::Values(
        PostCase{"Success", Reply::json({{"ok", true}, {"token", "tk"}, {"user", {{"username", "alice"}}}}),
                 Json::parse(R"({"http_status":200,"ok":true,"token":"tk","user":{"username":"alice"}})")},
        PostCase{"RefusedWithServerText",
                 Reply::json({{"ok", false}, {"error", "Identifiants invalides"}}, 401),
                 Json::parse(R"({"ok":false,"http_status":401,"error":"Identifiants invalides"})")},
        PostCase{"ForbiddenWithoutText", Reply::json(WireJson::object(), 403),
                 Json::parse(R"({"ok":false,"http_status":403,"error":"HTTP 403"})")},
        // A server error names the service and its status, whatever its body says.
        PostCase{
            "ServerErrorHtml", Reply::html(500),
            Json::parse(
                R"({"ok":false,"http_status":500,"error":"Le service Vantrel a refusé la demande (HTTP 500)."})")},
        PostCase{
            "ServerErrorWithItsText", Reply::json({{"ok", false}, {"error", "panne"}}, 503),
            Json::parse(
                R"({"ok":false,"http_status":503,"error":"Le service Vantrel a refusé la demande (HTTP 503 : panne)."})")},
        // An error status never becomes a success, whatever the body claims.
        PostCase{
            "ErrorStatusClaimingOk", Reply::json({{"ok", true}, {"token", "tk"}}, 500),
            Json::parse(
                R"({"ok":false,"http_status":500,"error":"Le service Vantrel a refusé la demande (HTTP 500).","token":"tk"})")},
        PostCase{"SuccessBodyNotAnObject", Reply::json(WireJson::array({1, 2})),
                 Json::parse(R"({"http_status":200})")},
        PostCase{"SuccessBodyNotJson", Reply::text(200, "merci"), Json::parse(R"({"http_status":200})")},
        PostCase{"ReplyKeysWinOverStatusKeys", Reply::json({{"http_status", "x"}, {"error", 42}}, 400),
                 Json::parse(R"({"ok":false,"http_status":"x","error":42})")},
        // No reply is a failure with its cause, never nothing.
        PostCase{"NoReplyInTime", Reply::silence(),
                 Json::parse(R"({"ok":false,"error":"Le service Vantrel n'a pas répondu à temps."})")}),
    [](const auto& info) { return info.param.name; });

TEST_F(WebTest, LoginSendsTheCredentialsAsCompactJsonWithoutAuthorization) {
    // No reply is set here, since the test looks only at the request that was sent.
    await(AccountService::login(QStringLiteral("élise"), QStringLiteral("p\"w")));
    const auto requests = web->requestsTo("/api/account.php", "login");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, R"({"username":"élise","password":"p\"w"})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
}

// The first sign-out gets the fake service's default reply and the second a 500 page. Neither
// outcome is inspected: both calls just have to finish and to have sent their own token. The body
// is an empty object, not an empty string.
TEST_F(WebTest, LogoutPostsAnEmptyObjectWithTheBearerAndIgnoresFailures) {
    await(AccountService::logout(QStringLiteral("tok-1")));
    on("POST", "/api/account.php?action=logout", Reply::html(500));
    await(AccountService::logout(QStringLiteral("tok-2")));
    const auto requests = web->requestsTo("/api/account.php", "logout");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "{}");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer tok-2");
}

// --- Reads: _get and meWithStatus --------------------------------------------------------------------

struct GetCase {
    std::string name;
    Reply reply;
    bool givesBody;  // loginWithToken gives the object
    int meStatus;    // what meWithStatus reports
    bool meHasBody;
};

class AccountReadReplies : public WebTest, public ::testing::WithParamInterface<GetCase> {};

// Sends the same reply through both reads to show where they differ. loginWithToken gives the
// object only for an accepted sign-in, while meWithStatus passes on the status and whatever object
// came with it, so that a caller can tell a rejected token from a service that did not answer.
TEST_P(AccountReadReplies, LoginWithTokenAndMeWithStatusFollowTheirRules) {
    on("GET", "/api/account.php?action=me", GetParam().reply);
    const std::optional<Json> body = await(AccountService::loginWithToken(QStringLiteral("tok")));
    EXPECT_EQ(body.has_value(), GetParam().givesBody);
    if (body) {
        EXPECT_EQ(jsonBool(*body, "ok"), true);
    }

    const AccountService::MeReply me = await(AccountService::meWithStatus(QStringLiteral("tok")));
    EXPECT_EQ(me.status, GetParam().meStatus);
    EXPECT_EQ(me.body.has_value(), GetParam().meHasBody);
}

// A 401 with a JSON object gives nothing from loginWithToken, but status 401 and a body from
// meWithStatus. A 403 that claims ok is still refused, and 201 is accepted like 200. A JSON string
// at 200 keeps its status but counts as no body, and silence is reported as -1.
INSTANTIATE_TEST_SUITE_P(
    Replies, AccountReadReplies,
    ::testing::Values(
        GetCase{"Valid", Reply::json({{"ok", true}, {"user", {{"username", "bob"}}}}), true, 200, true},
        GetCase{"Created", Reply::json({{"ok", true}}, 201), true, 201, true},
        GetCase{"Unauthorized", Reply::json({{"ok", false}, {"error", "expired"}}, 401), false, 401, true},
        GetCase{"ForbiddenClaimingOk", Reply::json({{"ok", true}}, 403), false, 403, true},
        GetCase{"ServerErrorHtml", Reply::html(500), false, 500, false},
        GetCase{"BodyNotAnObject", Reply::json("ok"), false, 200, false},
        GetCase{"NoReplyInTime", Reply::silence(), false, -1, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(WebTest, ReadsSendTheBearerOnlyWhenThereIsAToken) {
    await(AccountService::meWithStatus(QStringLiteral("abc")));
    // An empty token leaves the Authorization header out altogether, instead of sending "Bearer "
    // with nothing behind it.
    await(AccountService::meWithStatus(QString()));
    const auto requests = web->requestsTo("/api/account.php", "me");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer abc");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[1].header("Authorization").has_value());
}

// A plain TEST, because no fake service may be running behind the address. The two calls report
// the same failure differently: meWithStatus through -1 and no body, login through a map with ok
// false and a text.
TEST(AccountServiceOffline, MeWithStatusWithoutAServerGivesMinusOne) {
    vantrel::ApiEndpoint::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:1"));
    const AccountService::MeReply me = await(AccountService::meWithStatus(QStringLiteral("tok")));
    const std::optional<Json> login = await(AccountService::login(QStringLiteral("a"), QStringLiteral("b")));
    // The override is removed before the checks, so a failing ASSERT cannot leave it in place for
    // later tests.
    vantrel::ApiEndpoint::setBaseUrlOverride(std::nullopt);
    EXPECT_EQ(me.status, -1);
    EXPECT_FALSE(me.body.has_value());
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(jsonBool(*login, "ok"), false);
    // Only the start of the message is compared, which leaves the rest free to vary.
    EXPECT_TRUE(jsonString(*login, "error")
                    .value_or(QString())
                    .startsWith(QStringLiteral("Le service Vantrel est injoignable")));
}

// --- Discord sign-in -------------------------------------------------------------------------------

TEST_F(WebTest, PollIdIsSentAsOneEncodedParameter) {
    on("GET", "/api/account.php?action=discord-poll", Reply::json({{"ready", true}, {"token", "dsc"}}));
    // The id contains a space, an ampersand and an equals sign. Unencoded, "a b&c=d" would be
    // split into poll_id "a b" and a second parameter c with the value d, which is what the last
    // check rules out.
    const AccountService::DiscordPoll poll =
        await(AccountService::pollDiscordToken(QStringLiteral("a b&c=d")));
    EXPECT_EQ(poll.token, QStringLiteral("dsc"));
    const auto requests = web->requestsTo("/api/account.php", "discord-poll");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("poll_id"), "a b&c=d");
    EXPECT_FALSE(requests[0].param("c").has_value());
}

struct PollCase {
    std::string name;
    Reply reply;
    std::optional<QString> token;
    bool failed;  // the look failed, and says why
};

class DiscordPollReplies : public WebTest, public ::testing::WithParamInterface<PollCase> {};

// A poll has three outcomes: a token, a failure with its reason, or neither, which means that the
// user has not finished yet and the caller may ask again.
TEST_P(DiscordPollReplies, GiveTheTokenOnlyWhenReady) {
    on("GET", "/api/account.php?action=discord-poll", GetParam().reply);
    const AccountService::DiscordPoll poll = await(AccountService::pollDiscordToken(QStringLiteral("p1")));
    EXPECT_EQ(poll.token, GetParam().token);
    EXPECT_EQ(!poll.failure.isEmpty(), GetParam().failed) << poll.failure.toStdString();
}

// Only ready false at status 200 counts as still waiting. The text "true" is not accepted for the
// boolean, and ready without a token is a failure, as is a complete answer that arrives with
// status 500.
INSTANTIATE_TEST_SUITE_P(
    Replies, DiscordPollReplies,
    ::testing::Values(
        PollCase{"NotReady", Reply::json({{"ready", false}}), std::nullopt, false},
        PollCase{"Ready", Reply::json({{"ready", true}, {"token", "t"}}), QStringLiteral("t"), false},
        PollCase{"ReadyWithoutToken", Reply::json({{"ready", true}}), std::nullopt, true},
        PollCase{"ReadyAsText", Reply::json({{"ready", "true"}, {"token", "t"}}), std::nullopt, true},
        PollCase{"ReadyOnErrorStatus", Reply::json({{"ready", true}, {"token", "t"}}, 500), std::nullopt,
                 true}),
    [](const auto& info) { return info.param.name; });

TEST_F(WebTest, DiscordOAuthUrlAsksForTheAppsPage) {
    const AccountService::Answer oauth = await(AccountService::getDiscordOAuthUrlWithPoll());
    ASSERT_TRUE(oauth.object.has_value());
    // The id comes from the fake service's default reply, as this test sets none.
    EXPECT_EQ(jsonString(*oauth.object, "poll_id"), QStringLiteral("poll-1"));
    const auto oauthRequests = web->requestsTo("/api/account.php", "discord-oauth-url");
    ASSERT_EQ(oauthRequests.size(), 1u);
    EXPECT_EQ(oauthRequests[0].param("from"), "app");
}

// --- Secrets ---------------------------------------------------------------------------------------

TEST_F(WebTest, TokenAndPasswordNeverReachALogLine) {
    // Capturing has to begin before the first call, or lines logged by the early failures would be
    // missed.
    LogCapture log;
    // Silence drives the calls into their timeout path. The later base URL without a server drives
    // them into the connection failure path, so both kinds of log line are covered.
    on("POST", "/api/account.php?action=login", Reply::silence());
    await(AccountService::login(QStringLiteral("alice"), QStringLiteral("hunter2-secret")));
    on("GET", "/api/account.php?action=me", Reply::silence());
    await(AccountService::meWithStatus(QStringLiteral("tok-very-secret")));
    vantrel::ApiEndpoint::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:1"));
    await(AccountService::login(QStringLiteral("alice"), QStringLiteral("hunter2-secret")));
    await(AccountService::logout(QStringLiteral("tok-very-secret")));
    await(AccountService::pollDiscordToken(QStringLiteral("poll-id-secret")));
    // Points the calls at the fake service again before the checks, where a failure could
    // otherwise leave the dead address in place.
    vantrel::ApiEndpoint::setBaseUrlOverride(web->baseUrl());

    // Guards the checks below: with nothing captured, every "does not contain" would pass without
    // proving anything.
    EXPECT_FALSE(log.lines().isEmpty()) << "failures are expected to be logged";
    EXPECT_FALSE(log.contains(QStringLiteral("hunter2-secret")));
    EXPECT_FALSE(log.contains(QStringLiteral("tok-very-secret")));
    EXPECT_FALSE(log.contains(QStringLiteral("poll-id-secret")));
    EXPECT_TRUE(log.contains(QStringLiteral("action=discord-poll"))) << "the action still names the call";
    EXPECT_FALSE(log.contains(QStringLiteral("Bearer")));
    EXPECT_FALSE(log.contains(QStringLiteral("Authorization")));
}

}  // namespace
}  // namespace vantrel::testing
