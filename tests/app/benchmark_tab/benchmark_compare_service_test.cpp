// The benchmark upload and delete against the fake web service: what is sent, and what each reply gives.
#include "app/services/benchmark_compare_service.h"
#include "app/config/api_endpoint.h"
#include "tests/app/benchmark_tab/benchmark_tab_fixture.h"
#include "tests/support/web_test.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace benchmark_compare_service_test {

namespace compare = BenchmarkCompareService;

// Sends benchmark uploads and deletes to a scripted web service and checks both directions: the
// request that arrived, and the outcome and address or text the caller gets back. The fixture
// awaits the upload and fetches the latest recorded request; the reply suites inherit it and run
// once per table row. A reply has to be scripted with on() before the call that should receive it.
// The suite for unread members needs no service, since it inspects the JSON body directly. The
// last test destroys the service first, so that the delete finds nobody listening.
const std::string kSubmit = "/api/account.php?action=submit-benchmark";
const std::string kDelete = "/api/account.php?action=delete-benchmark";

class BenchmarkUpload : public WebTest {
protected:
    // The defaults describe a signed-out upload with all three models known, so each test names
    // only what it changes. The id 17413 and the user name neo are fixed here and come back as
    // client_benchmark_id and username in the body checks.
    compare::SubmitReply submitted(std::optional<QString> token = std::nullopt,
                                   std::optional<QString> cpu = QStringLiteral("Ryzen 5"),
                                   std::optional<QString> gpu = QStringLiteral("RTX 3060"),
                                   std::optional<QString> board = QStringLiteral("B550")) {
        return await(
            compare::submitBenchmark(token, cpu, gpu, board, readResult("17413", 5), QStringLiteral("neo")));
    }
    // The address of an accepted upload; none when it was not accepted.
    std::optional<QString> submit(std::optional<QString> token = std::nullopt,
                                  std::optional<QString> cpu = QStringLiteral("Ryzen 5"),
                                  std::optional<QString> gpu = QStringLiteral("RTX 3060"),
                                  std::optional<QString> board = QStringLiteral("B550")) {
        const compare::SubmitReply reply = submitted(token, cpu, gpu, board);
        // An accepted upload with an empty address gives an optional holding an empty string,
        // which stays distinct from the nullopt of a failure.
        return reply.outcome.done() ? reply.compareUrl : std::nullopt;
    }
    FakeWebService::Request lastSubmit() const {
        const auto sent = web->requestsTo("/api/account.php", "submit-benchmark");
        // Calling back() on an empty vector is undefined, so when no upload was recorded a default
        // request is returned instead.
        return sent.empty() ? FakeWebService::Request{} : sent.back();
    }
};

TEST_F(BenchmarkUpload, TheBodyHasItsKeysInOrderAndTheModelsOnlyWhenGiven) {
    on("POST", kSubmit, Reply::json({{"compare_url", "https://site.example/c/17413"}}));
    EXPECT_EQ(submit(), QStringLiteral("https://site.example/c/17413"));
    const WireJson body = lastSubmit().json();
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    // Comparing vectors checks the order as well as the presence of the keys. The expected order
    // is not alphabetical, so the check relies on WireJson keeping the order in which the keys
    // were sent.
    EXPECT_EQ(keys, (std::vector<std::string>{"client_benchmark_id", "username", "app_version", "os",
                                              "benchmark"}));
    EXPECT_EQ(body["client_benchmark_id"], "17413");
    EXPECT_EQ(body["username"], "neo");
    EXPECT_EQ(body["os"], "windows");
    const WireJson& benchmark = body["benchmark"];
    // 43 members of the result plus the three models. This is an ASSERT because the iterator below
    // steps back three entries from the end, which a shorter object would not allow.
    ASSERT_EQ(benchmark.size(), 46u);
    auto it = benchmark.end();
    // Walking backwards from end() shows that the models close the object, in the order cpuModel,
    // gpuModel, motherboard.
    EXPECT_EQ((--it).key(), "motherboard");
    EXPECT_EQ((--it).key(), "gpuModel");
    EXPECT_EQ((--it).key(), "cpuModel");
    EXPECT_EQ(benchmark["cpuModel"], "Ryzen 5");

    // A null QString and a nullopt both count as not given: two models drop out, so 46 becomes 44,
    // and the board alone remains.
    submit(std::nullopt, QString(), std::nullopt, QStringLiteral("B550"));
    const WireJson partial = lastSubmit().json()["benchmark"];
    EXPECT_EQ(partial.size(), 44u);
    EXPECT_FALSE(partial.contains("cpuModel"));
    EXPECT_FALSE(partial.contains("gpuModel"));
    EXPECT_EQ(partial["motherboard"], "B550");
}

// A member whose 0 stands for "not read" leaves the machine only as a reading: the memory Windows did not
// describe, the temperatures a run never reads, maxima no sample raised, rates of a GPU no frame was
// counted for. The figures that were measured go as they are.
struct UnreadCase {
    // Becomes the test's name suffix through the generator at the end of the suite, so it must be
    // unique and made of characters GoogleTest accepts in a name.
    const char* label;
    // A plain function pointer, so the rows can only use lambdas without captures.
    void (*unread)(BenchmarkResult&);
    // The keys that must be missing. Their number is also subtracted from the expected size, so
    // list each key once, and only keys a fully read result sends.
    std::vector<std::string> absent;
};

class BenchmarkUnreadMembers : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(BenchmarkUnreadMembers, AreLeftOutOfTheUpload) {
    BenchmarkResult result = readResult("1", 1);
    // The row alters a fully read result, so whatever disappears from the body is due to the
    // fields it touched.
    GetParam().unread(result);
    const Json body =
        compare::_submitBody(std::nullopt, std::nullopt, std::nullopt, result, QStringLiteral("a"));
    const Json& benchmark = body["benchmark"];
    for (const std::string& key : GetParam().absent) EXPECT_FALSE(benchmark.contains(key)) << key;
    EXPECT_FALSE(benchmark.contains("ramInstalledUnread"));
    EXPECT_FALSE(benchmark.contains("ramFrequencyUnread"));
    // No model is passed here, so the full count is 43. The memory row expects 41 and the
    // telemetry row 38; the size catches a key dropped or added beyond those listed.
    EXPECT_EQ(benchmark.size(), 43u - GetParam().absent.size());
    EXPECT_EQ(benchmark["cpuScore"], 4000);
    EXPECT_EQ(benchmark["diskScore"], 6100);
}

INSTANTIATE_TEST_SUITE_P(
    Members, BenchmarkUnreadMembers,
    ::testing::Values(
        UnreadCase{"allRead", [](BenchmarkResult&) {}, {}},
        UnreadCase{"memory",
                   [](BenchmarkResult& r) {
                       r.ramInstalledGb = 0;
                       r.ramFrequencyMhz = 0;
                       // Why is this computer's own: it stays in its history.
                       r.ramInstalledUnread = QStringLiteral("Windows n'a pas répondu à temps");
                       // Both reasons hold text in this row, so the checks that neither key is in
                       // the body have something to catch.
                       r.ramFrequencyUnread = r.ramInstalledUnread;
                   },
                   {"ramInstalledGb", "ramFrequencyMhz"}},
        UnreadCase{"temperatures",
                   [](BenchmarkResult& r) {
                       r.maxCpuTemp = 0;
                       r.maxGpuTemp = 0;
                   },
                   {"maxCpuTemp", "maxGpuTemp"}},
        UnreadCase{"telemetry",
                   [](BenchmarkResult& r) {
                       r.maxCpuUsage = r.maxGpuUsage = r.maxRamUsage = 0;
                       r.peakCpuClockMhz = r.peakGpuClockMhz = 0;
                   },
                   {"maxCpuUsage", "maxGpuUsage", "maxRamUsage", "peakCpuClockMhz", "peakGpuClockMhz"}},
        // A score from WinSAT's figures alone: no frame counted, so no stutter share either.
        UnreadCase{"noFrames",
                   [](BenchmarkResult& r) {
                       r.gpuFpsMax = r.gpuFpsMin = 0;
                       r.gpu3dFrames = 0;
                       // The same 0 as in the noStutter row, but here gpu3dFrames is 0 too, so the
                       // share is left out rather than sent as a measurement.
                       r.gpuStutterPercent = 0;
                   },
                   {"gpuFpsMax", "gpuFpsMin", "gpu3dFrames", "gpuStutterPercent"}},
        // WinSAT's counted frames timed no interval: no stutter share goes with them.
        UnreadCase{
            "framesNotTimed", [](BenchmarkResult& r) { r.gpuStutterPercent.reset(); }, {"gpuStutterPercent"}},
        // Frames that never stuttered: a measured 0 goes.
        UnreadCase{"noStutter", [](BenchmarkResult& r) { r.gpuStutterPercent = 0; }, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(BenchmarkUpload, TheBearerHeaderGoesOnlyWithAToken) {
    on("POST", kSubmit, Reply::json({{"compare_url", "https://site.example/c/1"}}));
    submit(QStringLiteral("secret-token"));
    EXPECT_EQ(lastSubmit().header("Authorization"), std::optional<std::string>("Bearer secret-token"));
    // rfind with position 0 tests for a prefix, so a charset after the media type is accepted. A
    // missing header becomes an empty string and fails the check.
    EXPECT_EQ(lastSubmit().header("Content-Type").value_or("").rfind("application/json", 0), 0u);
    // A null token must act like no token at all, rather than send a Bearer header with nothing
    // after it.
    submit(QString());
    EXPECT_FALSE(lastSubmit().header("Authorization"));
    submit(std::nullopt);
    EXPECT_FALSE(lastSubmit().header("Authorization"));
}

struct SubmitCase {
    const char* label;
    Reply reply;
    std::optional<QString> address;
    // Done and the empty text below are defaults, so a row for an accepted upload needs only its
    // label, reply and address.
    WebOutcome::Kind outcome = WebOutcome::Kind::Done;
    // Every string contains the empty string, so a row that leaves this out makes no check on the
    // text.
    const char* says = "";
};

// BenchmarkUpload is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BenchmarkSubmitReplies : public BenchmarkUpload, public ::testing::WithParamInterface<SubmitCase> {};

// Accepted only with a text address in a 2xx object; any other answer is a named failure.
TEST_P(BenchmarkSubmitReplies, GiveTheAddressOnlyFromATextInASuccessfulObject) {
    on("POST", kSubmit, GetParam().reply);
    const compare::SubmitReply reply = submitted(QStringLiteral("tok"));
    EXPECT_EQ(reply.outcome.kind, GetParam().outcome);
    EXPECT_TRUE(reply.outcome.text.contains(QString::fromUtf8(GetParam().says)))
        << reply.outcome.text.toStdString();
    // The same filter as submit(), written out because the outcome is needed as well and calling
    // submit() would send a second upload.
    EXPECT_EQ(reply.outcome.done() ? reply.compareUrl : std::nullopt, GetParam().address);
}

// The notFound row carries a well-formed address on purpose: the status decides first, so nothing
// is taken from a 404 body. The unavailable row shows the service's own error words joined to the
// status, while the HTML 500 gives the status alone.
INSTANTIATE_TEST_SUITE_P(
    Replies, BenchmarkSubmitReplies,
    ::testing::Values(
        SubmitCase{"address", Reply::json({{"ok", true}, {"compare_url", "https://site.example/c/9"}}),
                   QStringLiteral("https://site.example/c/9")},
        SubmitCase{"noAddress", Reply::json({{"ok", true}}), std::nullopt, WebOutcome::Kind::Unreadable,
                   "réponse illisible du service Vantrel (HTTP 200)"},
        SubmitCase{"notAnObject", Reply::json(WireJson::array({"https://site.example"})), std::nullopt,
                   WebOutcome::Kind::Unreadable, "illisible"},
        SubmitCase{"invalidJson", Reply::text(200, "{compare_url:", "application/json"), std::nullopt,
                   WebOutcome::Kind::Unreadable, "illisible"},
        SubmitCase{"numericAddress", Reply::json({{"compare_url", 42}}), std::nullopt,
                   WebOutcome::Kind::Unreadable, "illisible"},
        // The service's text as it is: whether it may be stored and opened is the tab's to decide.
        SubmitCase{"fileAddress", Reply::json({{"compare_url", "file:///C:/Windows/notepad.exe"}}),
                   QStringLiteral("file:///C:/Windows/notepad.exe")},
        SubmitCase{"javascriptAddress", Reply::json({{"compare_url", "javascript:alert(1)"}}),
                   QStringLiteral("javascript:alert(1)")},
        SubmitCase{"emptyAddress", Reply::json({{"compare_url", ""}}), QString()},
        SubmitCase{"notFound", Reply::json({{"compare_url", "https://site.example/c/9"}}, 404), std::nullopt,
                   WebOutcome::Kind::Refused, "a refusé la demande (HTTP 404)"},
        SubmitCase{"serverError", Reply::html(500), std::nullopt, WebOutcome::Kind::Refused,
                   "a refusé la demande (HTTP 500)"},
        SubmitCase{"unavailable", Reply::json({{"error", "Maintenance"}}, 503), std::nullopt,
                   WebOutcome::Kind::Refused, "(HTTP 503 : Maintenance)"},
        SubmitCase{"sessionEnded", Reply::json({{"ok", false}}, 401), std::nullopt,
                   WebOutcome::Kind::SessionExpired, "votre session a expiré"},
        SubmitCase{"timeOut", Reply::silence(), std::nullopt, WebOutcome::Kind::Unreachable,
                   "n'a pas répondu à temps"}),
    [](const auto& info) { return std::string(info.param.label); });

struct DeleteCase {
    const char* label;
    Reply reply;
    WebOutcome::Kind outcome;
    const char* says;  // in the failure's text
};

class BenchmarkDeleteReplies : public BenchmarkUpload, public ::testing::WithParamInterface<DeleteCase> {};

// Done only when the service removed it or never held it; any other answer names its failure, so the
// screen never says "supprimé" for a result the online list still holds.
TEST_P(BenchmarkDeleteReplies, DoneOnlyFor2xxOrNotFoundElseTheFailureNamed) {
    on("POST", kDelete, GetParam().reply);
    // The space in the id shows that it travels in the JSON body exactly as given, without URL
    // encoding.
    const WebOutcome outcome = await(compare::deleteBenchmark(QStringLiteral("tok"), QStringLiteral("a b")));
    EXPECT_EQ(outcome.kind, GetParam().outcome);
    EXPECT_TRUE(outcome.text.contains(QString::fromUtf8(GetParam().says))) << outcome.text.toStdString();
    // Text is present exactly when the delete failed. The Done rows depend on this line, because
    // their empty expected text matches anything.
    EXPECT_EQ(outcome.done(), outcome.text.isEmpty());
    const auto sent = web->requestsTo("/api/account.php", "delete-benchmark");
    // Exactly one request, even after a refusal or a timeout, so a failed delete is not retried.
    // The ASSERT also guards the back() calls below.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back().json(), WireJson({{"client_benchmark_id", "a b"}}));
    EXPECT_EQ(sent.back().header("Authorization"), std::optional<std::string>("Bearer tok"));
}

// A 404 is Done here but Refused in the upload table. The 204 row has an empty body, so a
// successful delete does not depend on readable JSON.
INSTANTIATE_TEST_SUITE_P(
    Replies, BenchmarkDeleteReplies,
    ::testing::Values(DeleteCase{"ok", Reply::json({{"ok", true}}), WebOutcome::Kind::Done, ""},
                      DeleteCase{"noContent", Reply::text(204, ""), WebOutcome::Kind::Done, ""},
                      DeleteCase{"notFound", Reply::json({{"ok", false}}, 404), WebOutcome::Kind::Done, ""},
                      DeleteCase{"serverError", Reply::html(500), WebOutcome::Kind::Refused,
                                 "a refusé la demande (HTTP 500)"},
                      DeleteCase{"unavailableWithWords",
                                 Reply::json({{"ok", false}, {"error", "Maintenance en cours"}}, 503),
                                 WebOutcome::Kind::Refused, "(HTTP 503 : Maintenance en cours)"},
                      DeleteCase{"sessionEnded", Reply::json({{"ok", false}}, 401),
                                 WebOutcome::Kind::SessionExpired, "session a expiré"},
                      DeleteCase{"timeOut", Reply::silence(), WebOutcome::Kind::Unreachable,
                                 "n'a pas répondu à temps"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(BenchmarkUpload, ADeleteWithNobodyListeningSaysTheServiceCannotBeReached) {
    // The address must be read before reset() destroys the service; web is null afterwards, so
    // lastSubmit() cannot be used in the rest of this test.
    const QString unused = web->baseUrl();
    web.reset();
    ApiEndpoint::setBaseUrlOverride(unused);
    const WebOutcome outcome = await(compare::deleteBenchmark(QStringLiteral("tok"), QStringLiteral("a")));
    // Cleared as soon as the call has ended, so the dead address does not carry over into later
    // tests.
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
    EXPECT_EQ(outcome.kind, WebOutcome::Kind::Unreachable);
    // The kind is the same as for a timeout, so only the text tells a service that cannot be
    // reached from one that did not answer in time.
    EXPECT_TRUE(outcome.text.contains(QStringLiteral("injoignable"))) << outcome.text.toStdString();
}

}  // namespace benchmark_compare_service_test
}  // namespace vantrel::testing
