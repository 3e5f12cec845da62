// The assistant's web call against the fake web service: what each outcome gives, what the request
// carries, and what the log never holds.
#include "app/common/iso_time.h"
#include "app/config/api_endpoint.h"
#include "app/services/ai_chat_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/web_test.h"

#include <QDateTime>

namespace vantrel::testing {
namespace chat_service_test {

using namespace std::chrono_literals;

AiChatMessage userMessage(const QString& text) {
    return AiChatMessage{QStringLiteral("user"), text, nowMicros(), {}, {}};
}

QCoro::Task<std::optional<QString>> ask(QString token = {}) {
    const QList<AiChatMessage> messages = {userMessage(QStringLiteral("Salut"))};
    const AiChatService::UserInfo info = {{QStringLiteral("username"), QStringLiteral("Zoé")}};
    co_return co_await AiChatService::sendMessage(token, messages, info);
}

struct OutcomeCase {
    const char* name;
    Reply reply;
    std::optional<QString> expected;
};

class ChatOutcome : public WebTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ChatOutcome, GivesTheAnswerAFixedTextOrNothing) {
    on("POST", "/api/ai.php?action=chat", GetParam().reply);
    EXPECT_EQ(await(ask()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ChatOutcome,
    ::testing::Values(
        OutcomeCase{"TextAnswer", Reply::json(WireJson{{"response", "Bonjour **toi**"}}),
                    QStringLiteral("Bonjour **toi**")},
        OutcomeCase{"NoResponseMember", Reply::json(WireJson{{"ok", true}}), std::nullopt},
        OutcomeCase{"NullResponse", Reply::json(WireJson{{"response", nullptr}}), std::nullopt},
        OutcomeCase{"NumberResponse", Reply::json(WireJson{{"response", 42}}), std::nullopt},
        OutcomeCase{"ListBody", Reply::json(WireJson::array({"Bonjour"})), std::nullopt},
        OutcomeCase{"HtmlBody", Reply::html(200), std::nullopt},
        OutcomeCase{
            "SignedOut", Reply::json(WireJson{{"error", "unauthorized"}}, 401),
            QStringLiteral("⚠️ Vous devez être connecté à votre compte Vantrel pour utiliser Zuvez.")},
        OutcomeCase{"RateLimited", Reply::json(WireJson{{"error", "rate"}}, 429),
                    QStringLiteral("⚠️ Vous avez envoyé trop de messages. Réessayez dans 1 heure.")},
        OutcomeCase{"NotConfigured", Reply::html(503),
                    QStringLiteral(
                        "⚠️ Le service IA n'est pas encore configuré. Contactez le support Vantrel.")},
        OutcomeCase{"ServerError", Reply::json(WireJson{{"response", "ignored"}}, 500), std::nullopt},
        OutcomeCase{"Created", Reply::json(WireJson{{"response", "ignored"}}, 201), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class ChatCall : public WebTest {};

TEST_F(ChatCall, ARefusedConnectionSaysThereIsNoInternet) {
    const QString unused = web->baseUrl();
    web.reset();  // nobody listens on that port any more
    ApiEndpoint::setBaseUrlOverride(unused);
    const std::optional<QString> answer = await(ask());
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
    EXPECT_EQ(answer, QStringLiteral("⚠️ Pas de connexion internet. Reconnectez-vous et réessayez."));
}

TEST_F(ChatCall, AServerSlowerThanTheLimitGivesTheTimeOutTextAndItsLateAnswerIsDropped) {
    Reply late = Reply::json(WireJson{{"response", "trop tard"}});
    late.delay = 1500ms;
    web->on("POST", "/api/ai.php?action=chat", late);
    setWebTimeoutCapForTesting(300ms);
    EXPECT_EQ(await(ask()),
              QStringLiteral(
                  "⚠️ Le serveur met trop de temps à répondre. Réessayez dans quelques secondes."));
}

TEST_F(ChatCall, SignedOutSendsNoAuthorizationAndSignedInSendsTheBearer) {
    (void)await(ask());
    ASSERT_TRUE(web->lastRequest());
    EXPECT_EQ(web->lastRequest()->header("Authorization"), std::nullopt);
    EXPECT_EQ(web->lastRequest()->header("Content-Type"), "application/json");
    (void)await(ask(QStringLiteral("secret-token")));
    EXPECT_EQ(web->lastRequest()->header("Authorization"), "Bearer secret-token");
}

TEST_F(ChatCall, NoLogLineHoldsTheTokenEvenWhenTheServerEchoesIt) {
    web->on("POST", "/api/ai.php?action=chat", [](const FakeWebService::Request& request) {
        return Reply::json(
            WireJson{{"response", "ok"}, {"echo", request.header("Authorization").value_or("")}});
    });
    LogCapture log;
    EXPECT_EQ(await(ask(QStringLiteral("tok-4f9e2a"))), QStringLiteral("ok"));
    EXPECT_FALSE(log.contains(QStringLiteral("tok-4f9e2a")));
    EXPECT_FALSE(log.contains(QStringLiteral("4f9e2a")));
    EXPECT_TRUE(log.contains(QStringLiteral("[AI]")));
}

TEST_F(ChatCall, NoLogLineHoldsTheTokenWhenTheAnswerItselfRepeatsIt) {
    web->on("POST", "/api/ai.php?action=chat", [](const FakeWebService::Request& request) {
        return Reply::json(WireJson{{"response", "vu : " + request.header("Authorization").value_or("")}});
    });
    LogCapture log;
    EXPECT_EQ(await(ask(QStringLiteral("tok-77c1d0"))), QStringLiteral("vu : Bearer tok-77c1d0"));
    EXPECT_FALSE(log.contains(QStringLiteral("77c1d0")));
    EXPECT_TRUE(log.contains(QStringLiteral("[AI] answer:")));
}

TEST_F(ChatCall, TheBodyCarriesTheMessagesInRequestFormAndTheUserInfoInOrder) {
    AiChatMessage withFiles = userMessage(QStringLiteral("Regarde"));
    withFiles.images = {{QStringLiteral("image/png"), QStringLiteral("iVBORw0KGgo=")}};
    withFiles.files = {{QStringLiteral("log.txt"), QStringLiteral("ligne")}};
    const AiChatMessage answer{QStringLiteral("assistant"), QStringLiteral("Vu"), nowMicros(), {}, {}};
    const QList<AiChatMessage> messages = {withFiles, answer};
    const QDateTime when(QDate(2025, 3, 1), QTime(14, 5, 9));
    const SystemTime at{std::chrono::milliseconds(when.toMSecsSinceEpoch())};
    (void)await(
        AiChatService::sendMessage({}, messages, AiChatService::_userInfo(QStringLiteral("Zoé"), at, 26)));

    ASSERT_TRUE(web->lastRequest());
    const std::string expected =
        R"({"messages":[{"role":"user","content":"Regarde","images":[{"mimeType":"image/png","data":"iVBORw0KGgo="}],)"
        R"("files":[{"fileName":"log.txt","content":"ligne"}]},{"role":"assistant","content":"Vu"}],)"
        R"("user_info":{"username":"Zoé","datetime":"01/03/2025 14:05","appVersion":"1.1.5 BÊTA",)"
        R"("platform":"Windows","currentTab":"26"}})";
    EXPECT_EQ(web->lastRequest()->body, expected);
}

TEST(ChatRequestWindow, TwentyFiveMessagesSendTheLastTwentyWithTheNewOneLast) {
    QList<AiChatMessage> conversation;
    for (int i = 1; i <= 25; ++i) conversation.append(userMessage(QString::number(i)));
    const QList<AiChatMessage> window = AiChatService::_requestWindow(conversation);
    ASSERT_EQ(window.size(), 20);
    EXPECT_EQ(window.front().content, QStringLiteral("6"));
    EXPECT_EQ(window.back().content, QStringLiteral("25"));
    const QList<AiChatMessage> small = conversation.mid(0, 20);
    EXPECT_EQ(AiChatService::_requestWindow(small), small);
}

TEST(ChatUser, TheAccountNameWhileSignedInElseTheLocalName) {
    EXPECT_EQ(
        AiChatService::_chatUserId(QStringLiteral("t"), QStringLiteral("compte"), QStringLiteral("local")),
        QStringLiteral("compte"));
    EXPECT_EQ(AiChatService::_chatUserId({}, QStringLiteral("compte"), QStringLiteral("local")),
              QStringLiteral("local"));
}

}  // namespace chat_service_test
}  // namespace vantrel::testing
