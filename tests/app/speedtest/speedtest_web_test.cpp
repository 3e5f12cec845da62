// The leaderboard and the publication against the fake web service.
#include "app/config/api_endpoint.h"
#include "app/services/boost/speedtest.h"
#include "tests/support/web_test.h"

namespace vantrel::testing {
namespace speedtest_web_test {

using namespace vantrel::BoostService;
using namespace std::chrono_literals;

// One canned reply and what the load has to make of it. A case expects either a list of names,
// which may be empty, or a failure, and both kinds run through the same test body.
struct LeaderboardCase {
    const char* name;
    Reply reply;
    std::optional<std::vector<std::string>> names;  // none: the load fails
    const char* says = "";                          // in the failure's message
    int leftOut = 0;                                // entries sent that could not be read
};

class Leaderboard : public WebTest, public ::testing::WithParamInterface<LeaderboardCase> {};

// The read and its failure are folded into one optional, so a single comparison covers both
// outcomes. The names are compared in order, which also proves that the client does not sort what
// the service sent.
TEST_P(Leaderboard, ReadsTheEntriesOrNamesTheFailure) {
    web->on("GET", "/api/speedtest.php?limit=500", GetParam().reply);
    std::optional<std::vector<std::string>> names;
    QString failure;
    int leftOut = 0;
    try {
        // The optional is filled before the call so that a leaderboard with no entries ends as an
        // empty vector. The catch empties the optional itself, which keeps EmptyEntries (an empty
        // list) apart from NoEntries (no list at all).
        names.emplace();
        const LeaderboardRead read = await(getSpeedtestLeaderboard());
        for (const LeaderboardEntry& entry : read.entries) names->push_back(entry.username.toStdString());
        // Reached only when the load did not throw. A failed load therefore leaves the count at 0,
        // which is what the failure cases expect through the field's default.
        leftOut = read.leftOut;
    } catch (const SpeedtestError& e) {
        names.reset();
        failure = e.message();
    }
    EXPECT_EQ(names, GetParam().names);
    EXPECT_EQ(leftOut, GetParam().leftOut);
    EXPECT_TRUE(failure.contains(QString::fromUtf8(GetParam().says))) << failure.toStdString();
}

// An entry with a single figure, which is enough to be kept. EntryWithoutAnyFigure below sends a
// name alone and is dropped, so this download speed is what makes the good neighbours in these
// cases readable.
WireJson ranked(const char* name) {
    return {{"username", name}, {"download_mbps", 100}};
}

// A fragment, not the whole message: the leaderboard test looks for it with contains, so a text
// that goes on with the HTTP status still matches. The bytes are UTF-8 and have to be decoded
// before the comparison.
const char* const kUnreadable = "réponse illisible du service Vantrel";

// The cases separate a reply that fails as a whole from one with bad elements. In
// ElementNotAnObject the list holds four elements, 3 and "y" are dropped, so x and z remain and
// the count is 2. BadUtf8 goes the other way: a lone E9 byte is not valid UTF-8, and it spoils the
// whole document instead of costing one entry.
INSTANTIATE_TEST_SUITE_P(
    Replies, Leaderboard,
    ::testing::Values(
        LeaderboardCase{"TwoEntriesInServiceOrder",
                        Reply::json(WireJson{{"entries", WireJson::array({ranked("b"), ranked("a")})}}),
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
        // One bad entry never hides the good ones: it is left out and counted.
        LeaderboardCase{
            "ElementNotAnObject",
            Reply::json(WireJson{{"entries", WireJson::array({ranked("x"), 3, "y", ranked("z")})}}),
            std::vector<std::string>{"x", "z"}, "", 2},
        LeaderboardCase{
            "EntryWithoutAnyFigure",
            Reply::json(WireJson{{"entries", WireJson::array({{{"username", "x"}}, ranked("y")})}}),
            std::vector<std::string>{"y"}, "", 1},
        LeaderboardCase{"BadUtf8",
                        Reply::text(200, "{\"entries\":[{\"username\":\"Jos\xE9\"}]}", "application/json"),
                        std::nullopt, kUnreadable},
        LeaderboardCase{"Html", Reply::html(200), std::nullopt, kUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry's figures as the tab shows them: a figure missing, not a number or out of range is not read
// (shown "--", without a grade), never a number; an entry with no figure at all is left out.
struct EntryCase {
    // Becomes the end of the test's name through the lambda at the foot of the table. GoogleTest
    // accepts only letters, digits and underscores there, and two cases of one suite may not share
    // a name.
    const char* name;
    WireJson entry;
    std::optional<LeaderboardEntry> read;  // none: left out
};

// Needs no web service: the cases hand the JSON value straight to the function that reads one
// entry.
class LeaderboardEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(LeaderboardEntries, ReadsOnlyTheFiguresThatAreMeasurements) {
    // Both sides are optional whole entries, so a case also fails when a good figure is lost or
    // changed beside the bad one, not just when the bad one gets through.
    EXPECT_EQ(_leaderboardEntryOf(GetParam().entry), GetParam().read);
}

// The sound entry the cases start from. Spoiling one key at a time leaves the other values as a
// control, so a failure points at the key that was changed.
WireJson full() {
    return {{"username", "ana"},
            {"download_mbps", 940.5},
            {"upload_mbps", 512},
            {"ping_ms", 8.5},
            {"jitter_ms", 0.75}};
}
WireJson fullWith(const char* key, WireJson value) {
    WireJson entry = full();
    entry[key] = std::move(value);
    return entry;
}
// Removes the key altogether, which is a different input from a key holding null: NoPing covers
// the first and UploadNull the second, and both must end as a figure not read.
WireJson fullWithout(const char* key) {
    WireJson entry = full();
    entry.erase(key);
    return entry;
}
// The expected counterpart of full(), with nullopt where a figure must not be read. The name is
// fixed, which is why NameNotAText spells out its own entry.
LeaderboardEntry ana(std::optional<double> down, std::optional<double> up, std::optional<double> ping,
                     std::optional<double> jitter) {
    return {QStringLiteral("ana"), down, up, ping, jitter};
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, LeaderboardEntries,
    ::testing::Values(
        EntryCase{"Complete", full(), ana(940.5, 512, 8.5, 0.75)},
        EntryCase{"MeasuredZeros", fullWith("ping_ms", 0), ana(940.5, 512, 0, 0.75)},
        EntryCase{"DownloadAsText", fullWith("download_mbps", "rapide"), ana(std::nullopt, 512, 8.5, 0.75)},
        EntryCase{"DownloadAsNumberText", fullWith("download_mbps", "900"),
                  ana(std::nullopt, 512, 8.5, 0.75)},
        EntryCase{"NegativeDownload", fullWith("download_mbps", -5), ana(std::nullopt, 512, 8.5, 0.75)},
        EntryCase{"HugeDownload", fullWith("download_mbps", 1e308), ana(std::nullopt, 512, 8.5, 0.75)},
        EntryCase{"AboveAHundredGigabits", fullWith("upload_mbps", 100'001),
                  ana(940.5, std::nullopt, 8.5, 0.75)},
        EntryCase{"UploadNull", fullWith("upload_mbps", nullptr), ana(940.5, std::nullopt, 8.5, 0.75)},
        EntryCase{"UploadAnObject", fullWith("upload_mbps", WireJson::object()),
                  ana(940.5, std::nullopt, 8.5, 0.75)},
        EntryCase{"UploadTrue", fullWith("upload_mbps", true), ana(940.5, std::nullopt, 8.5, 0.75)},
        EntryCase{"NoPing", fullWithout("ping_ms"), ana(940.5, 512, std::nullopt, 0.75)},
        EntryCase{"NegativePing", fullWith("ping_ms", -3), ana(940.5, 512, std::nullopt, 0.75)},
        EntryCase{"PingBeyondAMinute", fullWith("ping_ms", 60'001), ana(940.5, 512, std::nullopt, 0.75)},
        EntryCase{"JitterAList", fullWith("jitter_ms", WireJson::array({1})),
                  ana(940.5, 512, 8.5, std::nullopt)},
        EntryCase{"NameNotAText", fullWith("username", 12),
                  LeaderboardEntry{QStringLiteral("???"), 940.5, 512, 8.5, 0.75}},
        EntryCase{"NoFigureAtAll", WireJson{{"username", "ana"}}, std::nullopt},
        EntryCase{"NoFigureReadable",
                  WireJson{{"username", "ana"},
                           {"download_mbps", "x"},
                           {"upload_mbps", -1},
                           {"ping_ms", nullptr},
                           {"jitter_ms", 1e308}},
                  std::nullopt},
        EntryCase{"ANumber", WireJson(3), std::nullopt}, EntryCase{"AText", WireJson("ana"), std::nullopt},
        EntryCase{"Null", WireJson(nullptr), std::nullopt},
        EntryCase{"AList", WireJson::array({full()}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class SpeedtestWeb : public WebTest {};

TEST_F(SpeedtestWeb, TheDefaultLeaderboardOfTheFakeServiceAnswers) {
    // No reply is set here, so this reads what the fake service answers by itself. Other tests
    // lean on that one entry, among them the reload failures of the leaderboard tab.
    const QList<LeaderboardEntry> entries = await(getSpeedtestLeaderboard()).entries;
    ASSERT_EQ(entries.size(), 1);
    // The request is an optional, so it is asserted before the lines below dereference it.
    ASSERT_TRUE(web->lastRequest());
    EXPECT_EQ(web->lastRequest()->param("limit"), "500");
    // The leaderboard is read anonymously: the header must be absent, not merely empty.
    EXPECT_EQ(web->lastRequest()->header("Authorization"), std::nullopt);
}

TEST_F(SpeedtestWeb, ANetworkFailureFailsTheLeaderboard) {
    // The service takes the request but gives no answer. That has to read as a timeout, with a
    // text of its own, and not as the unreachable service of the next test.
    on("GET", "/api/speedtest.php?limit=500", Reply::silence());
    try {
        (void)await(getSpeedtestLeaderboard());
        // Without this line a load that returned normally would pass the test, since the only
        // expectation sits in the catch.
        ADD_FAILURE() << "no failure";
    } catch (const SpeedtestError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("le service Vantrel n'a pas répondu à temps"));
    }
}

TEST_F(SpeedtestWeb, WithNobodyListeningTheLeaderboardSaysTheServiceCannotBeReached) {
    // The address is taken while the service still exists. Resetting the pointer then stops the
    // service, and the override sends the client to an address where nobody listens any more.
    const QString unused = web->baseUrl();
    web.reset();
    ApiEndpoint::setBaseUrlOverride(unused);
    QString failure;
    try {
        (void)await(getSpeedtestLeaderboard());
    } catch (const SpeedtestError& e) {
        failure = e.message();
    }
    // The override is set through a static call and so outlives this test's objects. It is taken
    // back before the check, so that later tests do not inherit a dead address.
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("le service Vantrel est injoignable")))
        << failure.toStdString();
}

// A complete result, given by position: download, upload, ping, jitter, server, external address.
// The last one is there to show what is held back, because the body expected further down does not
// contain it.
const SpeedtestResult kResult{
    940.4, 512.25, 8.5, 0.75, QStringLiteral("Orange — Paris, France"), QStringLiteral("203.0.113.7")};

// One reply to a publication and the exact message it must lead to. Unlike the leaderboard cases,
// the whole text is compared, so a changed status suffix or wording fails here.
struct SubmitCase {
    const char* name;
    Reply reply;
    std::optional<QString> failure;  // the error's message; none: success
};

class Submit : public WebTest, public ::testing::WithParamInterface<SubmitCase> {};

// A normal return leaves the failure unset and an exception fills it, so one comparison at the end
// also catches a publication that succeeds where it should fail, and the reverse.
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

// The cases show an order of checks. The HTTP status comes first, so a true success under a 500 is
// still a refusal. The body must then be a readable JSON object. Last, success must be the boolean
// true: 1 and "true" both fail. The service's own error text is used when there is one, "Erreur
// serveur" otherwise.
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
    // Copied out of the service, so the checks below all look at the same request.
    const FakeWebService::Request request = *web->lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/speedtest.php");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
    // Compared as raw text, not as parsed JSON, because key order and number format are part of
    // what is checked: 940.4 must go out as 940.4, and the accented name as UTF-8 instead of an
    // escape.
    EXPECT_EQ(request.body, R"({"username":"Zoé","download_mbps":940.4,"upload_mbps":512.25,"ping_ms":8.5,)"
                            R"("jitter_ms":0.75,"server":"Orange — Paris, France"})");
}

TEST_F(SpeedtestWeb, ThePublicationWaitsForASlowServer) {
    Reply slow = Reply::json(WireJson{{"success", true}, {"message", "enfin"}});
    // Four times the 300 ms cap set below, so a publication that came under that cap would be cut
    // long before this answer arrives.
    slow.delay = 1200ms;
    web->on("POST", "/api/speedtest.php", slow);
    // Every call with a limit is cut at 300 ms here; the publication has none to cut.
    setWebTimeoutCapForTesting(300ms);
    const Json reply = await(submitSpeedtestResult(kResult, QStringLiteral("Zoé")));
    // The text comes from the delayed reply itself, which proves that the call waited for it and
    // did not end early with some other success.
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
        // The opening bracket belongs to the expected start: the message must go on to give a
        // reason, whose wording is not fixed here.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("le service Vantrel est injoignable (")))
            << e.message().toStdString();
    }
    // ADD_FAILURE and EXPECT_TRUE record a failure without leaving the function, so the address is
    // restored even when one of them fires. An ASSERT in the block above would skip this line.
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
}

// A figure the tool did not give would go out as 0 and rank the connection on nothing: nothing is sent.
TEST_F(SpeedtestWeb, AResultWithoutItsUploadIsNotPublished) {
    // A copy, because the shared result is constant and the other publication tests need it
    // complete.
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
    // The message alone would not show that the check comes before the request. The empty list
    // does: nothing reached the service.
    EXPECT_TRUE(web->requestsTo("/api/speedtest.php").empty());
}

}  // namespace speedtest_web_test
}  // namespace vantrel::testing
