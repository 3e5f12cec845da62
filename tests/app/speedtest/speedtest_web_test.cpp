// The leaderboard and the publication against the fake web service.
#include "app/config/api_endpoint.h"
#include "app/services/boost/speedtest.h"
#include "tests/support/web_test.h"

namespace vantrel::testing {
namespace speedtest_web_test {

using namespace vantrel::BoostService;
using namespace std::chrono_literals;

struct LeaderboardCase {
    const char* name;
    Reply reply;
    std::optional<std::vector<std::string>> names;  // none: the load fails
    const char* says = "";                          // in the failure's message
};

class Leaderboard : public WebTest, public ::testing::WithParamInterface<LeaderboardCase> {};

TEST_P(Leaderboard, ReadsTheEntriesOrNamesTheFailure) {
    web->on("GET", "/api/speedtest.php?limit=500", GetParam().reply);
    std::optional<std::vector<std::string>> names;
    QString failure;
    try {
        names.emplace();
        for (const Json& entry : await(getSpeedtestLeaderboard()))
            names->push_back(entry.value("username", std::string("?")));
    } catch (const SpeedtestError& e) {
        names.reset();
        failure = e.message();
    }
    EXPECT_EQ(names, GetParam().names);
    EXPECT_TRUE(failure.contains(QString::fromUtf8(GetParam().says))) << failure.toStdString();
}

const char* const kUnreadable = "réponse illisible du service Vantrel";

INSTANTIATE_TEST_SUITE_P(
    Replies, Leaderboard,
    ::testing::Values(
        LeaderboardCase{
            "TwoEntriesInServiceOrder",
            Reply::json(WireJson{{"entries", WireJson::array({{{"username", "b"}}, {{"username", "a"}}})}}),
            std::vector<std::string>{"b", "a"}},
        LeaderboardCase{"EmptyEntries", Reply::json(WireJson{{"entries", WireJson::array()}}),
                        std::vector<std::string>{}},
        // Without its list the reply is not the leaderboard: empty, it would say nobody published.
        LeaderboardCase{"NoEntries", Reply::json(WireJson{{"success", true}}), std::nullopt, kUnreadable},
        LeaderboardCase{"NullEntries", Reply::json(WireJson{{"entries", nullptr}}), std::nullopt,
                        kUnreadable},
        // A refusal is one whatever its body holds.
        LeaderboardCase{"Status500WithAList",
                        Reply::json(WireJson{{"entries", WireJson::array({{{"username", "x"}}})}}, 500),
                        std::nullopt, "le service Vantrel a refusé la demande (HTTP 500)"},
        LeaderboardCase{"Status503", Reply::html(503), std::nullopt, "a refusé la demande (HTTP 503)"},
        LeaderboardCase{"Status401", Reply::json(WireJson{{"error", "Non autorisé"}}, 401), std::nullopt,
                        "a refusé la demande (HTTP 401 : Non autorisé)"},
        LeaderboardCase{"ListRoot", Reply::json(WireJson::array({{{"username", "x"}}})), std::nullopt,
                        kUnreadable},
        LeaderboardCase{"EntriesNotAList", Reply::json(WireJson{{"entries", "x"}}), std::nullopt,
                        kUnreadable},
        LeaderboardCase{"ElementNotAnObject",
                        Reply::json(WireJson{{"entries", WireJson::array({{{"username", "x"}}, 3})}}),
                        std::nullopt, kUnreadable},
        LeaderboardCase{"BadUtf8",
                        Reply::text(200, "{\"entries\":[{\"username\":\"Jos\xE9\"}]}", "application/json"),
                        std::nullopt, kUnreadable},
        LeaderboardCase{"Html", Reply::html(200), std::nullopt, kUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

class SpeedtestWeb : public WebTest {};

TEST_F(SpeedtestWeb, TheDefaultLeaderboardOfTheFakeServiceAnswers) {
    const QList<Json> entries = await(getSpeedtestLeaderboard());
    ASSERT_EQ(entries.size(), 1);
    ASSERT_TRUE(web->lastRequest());
    EXPECT_EQ(web->lastRequest()->param("limit"), "500");
    EXPECT_EQ(web->lastRequest()->header("Authorization"), std::nullopt);
}

TEST_F(SpeedtestWeb, ANetworkFailureFailsTheLeaderboard) {
    on("GET", "/api/speedtest.php?limit=500", Reply::silence());
    try {
        (void)await(getSpeedtestLeaderboard());
        ADD_FAILURE() << "no failure";
    } catch (const SpeedtestError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("le service Vantrel n'a pas répondu à temps"));
    }
}

TEST_F(SpeedtestWeb, WithNobodyListeningTheLeaderboardSaysTheServiceCannotBeReached) {
    const QString unused = web->baseUrl();
    web.reset();
    ApiEndpoint::setBaseUrlOverride(unused);
    QString failure;
    try {
        (void)await(getSpeedtestLeaderboard());
    } catch (const SpeedtestError& e) {
        failure = e.message();
    }
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("le service Vantrel est injoignable")))
        << failure.toStdString();
}

const SpeedtestResult kResult{
    940.4, 512.25, 8.5, 0.75, QStringLiteral("Orange — Paris, France"), QStringLiteral("203.0.113.7")};

struct SubmitCase {
    const char* name;
    Reply reply;
    std::optional<QString> failure;  // the error's message; none: success
};

class Submit : public WebTest, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(Submit, SucceedsOnlyWhenSuccessIsTrue) {
    web->on("POST", "/api/speedtest.php", GetParam().reply);
    std::optional<QString> failure;
    try {
        const Json reply = await(submitSpeedtestResult(kResult, QStringLiteral("Zoé")));
        EXPECT_EQ(reply.value("success", false), true);
    } catch (const SpeedtestError& e) {
        failure = e.message();
    }
    EXPECT_EQ(failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Submit,
    ::testing::Values(
        SubmitCase{"SuccessTrue", Reply::json(WireJson{{"success", true}, {"message", "Bravo"}}),
                   std::nullopt},
        // A refusal stays one whatever its body claims.
        SubmitCase{"SuccessTrueWithStatus500", Reply::json(WireJson{{"success", true}}, 500),
                   QStringLiteral("le service Vantrel a refusé la demande (HTTP 500)")},
        SubmitCase{"Status503WithError",
                   Reply::json(WireJson{{"success", false}, {"error", "Maintenance"}}, 503),
                   QStringLiteral("le service Vantrel a refusé la demande (HTTP 503 : Maintenance)")},
        SubmitCase{"Status401", Reply::html(401),
                   QStringLiteral("le service Vantrel a refusé la demande (HTTP 401)")},
        SubmitCase{"SuccessFalseWithError",
                   Reply::json(WireJson{{"success", false}, {"error", "Trop rapide"}}),
                   QStringLiteral("Trop rapide")},
        SubmitCase{"SuccessFalseWithoutError", Reply::json(WireJson{{"success", false}}),
                   QStringLiteral("Erreur serveur")},
        SubmitCase{"SuccessOneIsNotTrue", Reply::json(WireJson{{"success", 1}}),
                   QStringLiteral("Erreur serveur")},
        SubmitCase{"SuccessTextIsNotTrue", Reply::json(WireJson{{"success", "true"}}),
                   QStringLiteral("Erreur serveur")},
        SubmitCase{"NotJson", Reply::html(200),
                   QStringLiteral("réponse illisible du service Vantrel (HTTP 200)")},
        SubmitCase{"ListBody", Reply::json(WireJson::array({true})),
                   QStringLiteral("réponse illisible du service Vantrel (HTTP 200)")},
        SubmitCase{"BadUtf8", Reply::text(200, "{\"success\":true,\"message\":\"\xE9\"}", "application/json"),
                   QStringLiteral("réponse illisible du service Vantrel (HTTP 200)")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedtestWeb, ThePublicationSendsTheKeysInOrderAndNoAuthorization) {
    (void)await(submitSpeedtestResult(kResult, QStringLiteral("Zoé")));
    ASSERT_TRUE(web->lastRequest());
    const FakeWebService::Request request = *web->lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/speedtest.php");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(request.body, R"({"username":"Zoé","download_mbps":940.4,"upload_mbps":512.25,"ping_ms":8.5,)"
                            R"("jitter_ms":0.75,"server":"Orange — Paris, France"})");
}

TEST_F(SpeedtestWeb, ThePublicationWaitsForASlowServer) {
    Reply slow = Reply::json(WireJson{{"success", true}, {"message", "enfin"}});
    slow.delay = 1200ms;
    web->on("POST", "/api/speedtest.php", slow);
    // Every call with a limit is cut at 300 ms here; the publication has none to cut.
    setWebTimeoutCapForTesting(300ms);
    const Json reply = await(submitSpeedtestResult(kResult, QStringLiteral("Zoé")));
    EXPECT_EQ(reply.value("message", std::string()), "enfin");
}

TEST_F(SpeedtestWeb, ARefusedPublicationFailsWithAFrenchText) {
    const QString unused = web->baseUrl();
    web.reset();
    ApiEndpoint::setBaseUrlOverride(unused);
    try {
        (void)await(submitSpeedtestResult(kResult, QStringLiteral("Zoé")));
        ADD_FAILURE() << "no failure";
    } catch (const SpeedtestError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("le service Vantrel est injoignable (")))
            << e.message().toStdString();
    }
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
}

// A figure the tool did not give would go out as 0 and rank the connection on nothing: nothing is sent.
TEST_F(SpeedtestWeb, AResultWithoutItsUploadIsNotPublished) {
    SpeedtestResult partial = kResult;
    partial.uploadMbps.reset();
    try {
        (void)await(submitSpeedtestResult(partial, QStringLiteral("Zoé")));
        ADD_FAILURE() << "published";
    } catch (const SpeedtestError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Mesure incomplète (upload non mesuré) : ce résultat ne peut pas être "
                                 "publié au classement."));
    }
    EXPECT_TRUE(web->requestsTo("/api/speedtest.php").empty());
}

}  // namespace speedtest_web_test
}  // namespace vantrel::testing
