/*
 * Checks the heartbeat, the feedback form and its prompt against a fake web service, and the
 * decoding of reply bodies without one. Reply tables fix which statuses and bodies count as a
 * result, while separate tests compare the recorded requests with their exact text and headers.
 * FeedbackService keeps its report source and last error in static state, which outlives a call,
 * so FeedbackTest resets both around each of its tests.
 */
#include "app/services/feedback_service.h"
#include "app/services/presence_service.h"
#include "tests/support/web_test.h"

#include <optional>
#include <string>

namespace vantrel::testing {
namespace {

// --- Presence --------------------------------------------------------------------------------------

struct PresenceCase {
    std::string name;
    Reply reply;
    // None stands for every kind of failure; the heartbeat gives no reason for it.
    std::optional<int> online;
};

class PresenceReplies : public WebTest, public ::testing::WithParamInterface<PresenceCase> {};

// The rule is stricter than "any success": a count sent with 201 is dropped.
TEST_P(PresenceReplies, CountOnlyOnStatus200WithANumber) {
    on("POST", "/api/heartbeat.php", GetParam().reply);
    EXPECT_EQ(await(PresenceService::sendHeartbeat(QStringLiteral("vn-1"))), GetParam().online);
}

// A fraction is cut and not rounded, so 12.9 gives 12. A number sent as text, such as "5", is not
// converted and gives none.
INSTANTIATE_TEST_SUITE_P(
    Replies, PresenceReplies,
    ::testing::Values(PresenceCase{"Integer", Reply::json({{"online", 7}}), 7},
                      PresenceCase{"DoubleIsTruncated", Reply::json({{"online", 12.9}}), 12},
                      PresenceCase{"Missing", Reply::json({{"ok", true}}), std::nullopt},
                      PresenceCase{"Text", Reply::json({{"online", "5"}}), std::nullopt},
                      PresenceCase{"Created", Reply::json({{"online", 3}}, 201), std::nullopt},
                      PresenceCase{"ServerErrorHtml", Reply::html(500), std::nullopt},
                      PresenceCase{"NotAnObject", Reply::json(WireJson::array({4})), std::nullopt},
                      PresenceCase{"NoReplyInTime", Reply::silence(), std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(WebTest, PresenceSendsClientAndVersionWithoutToken) {
    await(PresenceService::sendHeartbeat(QStringLiteral("vn-1700000000000-000042")));
    const auto requests = web->requestsTo("/api/heartbeat.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The client id is passed on unchanged. The app's version is spelled out here, so this text
    // has to change along with it, as do the feedback bodies below.
    EXPECT_EQ(requests[0].body, R"({"clientId":"vn-1700000000000-000042","version":"1.1.5 BÊTA"})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
}

// --- Feedback --------------------------------------------------------------------------------------

class FeedbackTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        // The lambda reads the field when feedback is sent, not now, so a test can still assign
        // diagnosticReport after SetUp.
        FeedbackService::setDiagnosticLogSource([this] { return diagnosticReport; });
        FeedbackService::clearLastError();
    }
    void TearDown() override {
        // The source holds a pointer to this fixture, so it has to be removed before the fixture
        // is destroyed.
        FeedbackService::setDiagnosticLogSource({});
        FeedbackService::clearLastError();
        WebTest::TearDown();
    }
    // Empty unless a test fills it, and an empty report adds no diag_log key to the request.
    QString diagnosticReport;
};

struct FeedbackCase {
    std::string name;
    Reply reply;
    bool sent;
    std::optional<QString> lastError;  // exact text, or a prefix for network failures
};

class FeedbackReplies : public FeedbackTest, public ::testing::WithParamInterface<FeedbackCase> {};

TEST_P(FeedbackReplies, ResultAndLastError) {
    // A failure before must not leak into a later success.
    on("POST", "/api/feedback.php", Reply::html(503));
    // Makes a first call fail on purpose, and the ASSERT proves that an error was really stored.
    // Without that, the Accepted cases could not show that a success clears it.
    await(FeedbackService::sendFeedback({}, QStringLiteral("m"), QStringLiteral("bug")));
    ASSERT_EQ(FeedbackService::lastError(),
              QStringLiteral("Le service Vantrel a refusé la demande (HTTP 503)."));

    on("POST", "/api/feedback.php", GetParam().reply);
    EXPECT_EQ(await(FeedbackService::sendFeedback(QStringLiteral("moi@x.fr"), QStringLiteral("Bravo"),
                                                  QStringLiteral("idea"))),
              GetParam().sent);
    const std::optional<QString> error = FeedbackService::lastError();
    if (!GetParam().lastError) {
        EXPECT_FALSE(error.has_value()) << error->toStdString();
    } else {
        ASSERT_TRUE(error.has_value());
        // The prefix comparison applies to all failing cases, so text that follows the expected
        // message is not checked.
        EXPECT_TRUE(error->startsWith(*GetParam().lastError)) << error->toStdString();
    }
}

// Status 200 alone means sent, whatever the body holds, even HTML; 201 is reported as an
// unreadable answer. At 4xx the service's own text becomes the error after trimming, so "  Message
// trop long  " loses its outer spaces, while blank text or the number 5 falls back to the general
// message with the status. At 502 the text "panne" is placed in parentheses within that message.
INSTANTIATE_TEST_SUITE_P(
    Replies, FeedbackReplies,
    ::testing::Values(
        FeedbackCase{"Accepted", Reply::json({{"ok", true}}), true, std::nullopt},
        FeedbackCase{"AcceptedWithAnyBody", Reply::html(200), true, std::nullopt},
        FeedbackCase{"CreatedIsNotAccepted", Reply::json({{"ok", true}}, 201), false,
                     QStringLiteral("Réponse illisible du service Vantrel (HTTP 201).")},
        FeedbackCase{"ServerTextTrimmed", Reply::json({{"error", "  Message trop long  "}}, 400), false,
                     QStringLiteral("Message trop long")},
        FeedbackCase{"BlankServerText", Reply::json({{"error", "   "}}, 422), false,
                     QStringLiteral("Le service Vantrel a refusé la demande (HTTP 422).")},
        FeedbackCase{"ServerTextNotText", Reply::json({{"error", 5}}, 400), false,
                     QStringLiteral("Le service Vantrel a refusé la demande (HTTP 400).")},
        FeedbackCase{"ServerErrorHtml", Reply::html(500), false,
                     QStringLiteral("Le service Vantrel a refusé la demande (HTTP 500).")},
        // A server error is the service's, whatever text comes with it.
        FeedbackCase{"ServerErrorWithText", Reply::json({{"error", "panne"}}, 502), false,
                     QStringLiteral("Le service Vantrel a refusé la demande (HTTP 502 : panne).")},
        FeedbackCase{"NoReplyInTime", Reply::silence(), false,
                     QStringLiteral("Le service Vantrel n'a pas répondu à temps.")}),
    [](const auto& info) { return info.param.name; });

TEST_F(FeedbackTest, BodyKeysInOrderWithReportAndPrompt) {
    // This is a real line break. In the raw string below, \n is a backslash and an n, which is the
    // JSON escape it has to turn into.
    diagnosticReport = QStringLiteral("ligne 1\nligne 2");
    ASSERT_TRUE(await(FeedbackService::sendFeedback(QStringLiteral("bob"), QStringLiteral("Oui"),
                                                    QStringLiteral("prompt"), 17)));
    const auto requests = web->requestsTo("/api/feedback.php");
    ASSERT_EQ(requests.size(), 1u);
    // The two literals join into one body. The optional keys come last, and the prompt's id is a
    // number, not text.
    EXPECT_EQ(requests[0].body, R"({"message":"Oui","type":"prompt","contact":"bob","version":"1.1.5 BÊTA",)"
                                R"("diag_log":"ligne 1\nligne 2","prompt_id":17})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
}

TEST_F(FeedbackTest, EmptyReportAndNoPromptLeaveTheirKeysOut) {
    diagnosticReport.clear();
    await(FeedbackService::sendFeedback(QString(), QStringLiteral("Bug"), QStringLiteral("bug")));
    const auto requests = web->requestsTo("/api/feedback.php");
    ASSERT_EQ(requests.size(), 1u);
    // An empty contact is still sent as an empty string, unlike the report and the prompt id,
    // whose keys disappear.
    EXPECT_EQ(requests[0].body, R"({"message":"Bug","type":"bug","contact":"","version":"1.1.5 BÊTA"})");
}

// The report is an extra: if reading it throws, the message must still go out, just without
// diag_log.
TEST_F(FeedbackTest, UnreadableReportCountsAsNone) {
    // Replaces the source set in SetUp; TearDown removes this one in the same way.
    FeedbackService::setDiagnosticLogSource([]() -> QString { throw std::runtime_error("disk"); });
    EXPECT_TRUE(
        await(FeedbackService::sendFeedback(QString(), QStringLiteral("x"), QStringLiteral("general"))));
    const auto requests = web->requestsTo("/api/feedback.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].json().contains("diag_log"));
}

// --- Feedback prompt ---------------------------------------------------------------------------------

struct PromptCase {
    std::string name;
    Reply reply;
    bool givesPrompt;
};

class PromptReplies : public WebTest, public ::testing::WithParamInterface<PromptCase> {};

// The call gives the inner prompt object and not the reply around it, which is why id and question
// are read directly from the result.
TEST_P(PromptReplies, PromptOnlyFromA200Object) {
    on("GET", "/api/feedback.php?action=prompt-active", GetParam().reply);
    const std::optional<Json> prompt = await(FeedbackService::fetchActivePrompt(QStringLiteral("tok")));
    ASSERT_EQ(prompt.has_value(), GetParam().givesPrompt);
    if (prompt) {
        EXPECT_EQ(jsonInt(*prompt, "id"), 3);
        EXPECT_EQ(jsonString(*prompt, "question"), QStringLiteral("Ça vous plaît ?"));
    }
}

// A null prompt is the normal answer when nothing is active, and it looks the same to the caller
// as a failure. A valid prompt that comes with status 401 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Replies, PromptReplies,
    ::testing::Values(
        PromptCase{"Active", Reply::json({{"prompt", {{"id", 3}, {"question", "Ça vous plaît ?"}}}}), true},
        PromptCase{"NoPrompt", Reply::json({{"prompt", nullptr}}), false},
        PromptCase{"PromptNotAnObject", Reply::json({{"prompt", "Q"}}), false},
        PromptCase{"Unauthorized", Reply::json({{"prompt", {{"id", 3}}}}, 401), false},
        PromptCase{"ServerErrorHtml", Reply::html(500), false},
        PromptCase{"NotAnObject", Reply::json(WireJson::array()), false},
        PromptCase{"NoReplyInTime", Reply::silence(), false}),
    [](const auto& info) { return info.param.name; });

TEST_F(WebTest, PromptSendsOnlyTheBearerAndNothingWithoutAToken) {
    EXPECT_FALSE(await(FeedbackService::fetchActivePrompt(QString())).has_value());
    // Checks all recorded requests, not just those to the feedback address, so it has to run
    // before the call with a token below.
    EXPECT_TRUE(web->requests().empty());

    await(FeedbackService::fetchActivePrompt(QStringLiteral("tok-9")));
    const auto requests = web->requestsTo("/api/feedback.php", "prompt-active");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-9");
    // This read sends no Content-Type, whereas the account service's reads do.
    EXPECT_FALSE(requests[0].header("Content-Type").has_value());
}

// --- Reply decoding ----------------------------------------------------------------------------------

struct CharsetCase {
    std::string name;
    // The raw bytes as received; the same bytes recur with different content types to show that
    // the header decides.
    QByteArray bytes;
    QString contentType;
    QString text;
};

// Needs no fake web service, since decoding depends only on the two arguments.
class BodyCharsets : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(BodyCharsets, DecodeAsTheReplyNamesIt) {
    EXPECT_EQ(decodeWebBody(GetParam().bytes, GetParam().contentType), GetParam().text);
}

// The bytes C3 8A are one character, Ê, in UTF-8 but two in Latin-1, Ã and U+008A. Without a
// charset, JSON is read as UTF-8 and plain text as Latin-1. A named charset overrides that
// default, with or without quotes around it, and an unknown name falls back to Latin-1, where CA
// is Ê.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyCharsets,
    ::testing::Values(CharsetCase{"JsonWithoutCharsetIsUtf8", QByteArray("\xc3\x8a"),
                                  QStringLiteral("application/json"), QStringLiteral("Ê")},
                      CharsetCase{"OtherWithoutCharsetIsLatin1", QByteArray("\xc3\x8a"),
                                  QStringLiteral("text/plain"), QStringLiteral("Ã\u008a")},
                      CharsetCase{"NamedLatin1", QByteArray("\xca"),
                                  QStringLiteral("application/json; charset=ISO-8859-1"),
                                  QStringLiteral("Ê")},
                      CharsetCase{"QuotedUtf8", QByteArray("\xc3\x8a"),
                                  QStringLiteral("text/html; charset=\"utf-8\""), QStringLiteral("Ê")},
                      CharsetCase{"UnknownCharsetIsLatin1", QByteArray("\xca"),
                                  QStringLiteral("text/plain; charset=x-nope"), QStringLiteral("Ê")}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantrel::testing
