// The assistant's web call against the fake web service: what each outcome gives, what the request
// carries, and what the log never holds.
#include "app/common/iso_time.h"
#include "app/common/worker_task.h"
#include "app/config/api_endpoint.h"
#include "app/services/ai_chat_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/web_test.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThreadPool>

#include <future>
#include <optional>

namespace vantrel::testing {
namespace chat_service_test {

using namespace std::chrono_literals;

// The time is the current one; it is not sent, so it does not affect the bodies compared below.
AiChatMessage userMessage(const QString& text) {
    return AiChatMessage{QStringLiteral("user"), text, nowMicros(), {}, {}};
}

// The token is taken by value and the two lists are locals, so they all live in the coroutine's
// frame until the call has ended, whatever the caller's own objects do meanwhile.
QCoro::Task<QString> ask(QString token = {}) {
    const QList<AiChatMessage> messages = {userMessage(QStringLiteral("Salut"))};
    const AiChatService::UserInfo info = {{QStringLiteral("username"), QStringLiteral("Zoé")}};
    co_return co_await AiChatService::sendMessage(token, messages, info);
}

// An empty token stands for a signed-out user, and so does a row that gives none.
struct OutcomeCase {
    const char* name;
    Reply reply;
    QString expected;
    const char* token = "";
};

class ChatOutcome : public WebTest, public ::testing::WithParamInterface<OutcomeCase> {};

// A failure is not thrown: it comes back as the text for the bubble, so one comparison covers
// answers and failures alike.
TEST_P(ChatOutcome, GivesTheAnswerOrATextNamingWhatFailed) {
    on("POST", "/api/ai.php?action=chat", GetParam().reply);
    EXPECT_EQ(await(ask(QString::fromLatin1(GetParam().token))), GetParam().expected);
}

// The opening shared by the failures that name a cause; the statuses with a text of their own do
// not use it.
QString failed(const char* why) {
    return QStringLiteral("⚠️ Zuvez n'a pas pu répondre : ") + QString::fromUtf8(why);
}

// Only a 200 whose response is a text that is not blank counts as an answer; a 201 with a response
// is unreadable. A missing or null response is reported as no text, an empty or blank one as
// empty, and one of another type as unreadable. The statuses 401, 429 and 503 have their own texts
// and are judged before the body, so an HTML page with 503 still gives the configuration notice.
// Other refusals name the status and add the service's error text if there is one; a response
// member in them is ignored.
INSTANTIATE_TEST_SUITE_P(
    Replies, ChatOutcome,
    ::testing::Values(
        OutcomeCase{"TextAnswer", Reply::json(WireJson{{"response", "Bonjour **toi**"}}),
                    QStringLiteral("Bonjour **toi**")},
        OutcomeCase{"NoResponseMember", Reply::json(WireJson{{"ok", true}}),
                    failed("la réponse du service Vantrel ne contient aucun texte.")},
        OutcomeCase{"NullResponse", Reply::json(WireJson{{"response", nullptr}}),
                    failed("la réponse du service Vantrel ne contient aucun texte.")},
        // An answer without text is a notice with its cause, never a message with nothing in it.
        OutcomeCase{"EmptyResponse", Reply::json(WireJson{{"response", ""}}),
                    failed("la réponse du service Vantrel est vide.")},
        OutcomeCase{"BlankResponse", Reply::json(WireJson{{"response", " \n\t\u00a0"}}),
                    failed("la réponse du service Vantrel est vide.")},
        OutcomeCase{"NumberResponse", Reply::json(WireJson{{"response", 42}}),
                    failed("réponse illisible du service Vantrel (HTTP 200).")},
        OutcomeCase{"ListBody", Reply::json(WireJson::array({"Bonjour"})),
                    failed("réponse illisible du service Vantrel (HTTP 200).")},
        OutcomeCase{"HtmlBody", Reply::html(200), failed("réponse illisible du service Vantrel (HTTP 200).")},
        OutcomeCase{
            "SignedOut", Reply::json(WireJson{{"error", "unauthorized"}}, 401),
            QStringLiteral("⚠️ Vous devez être connecté à votre compte Vantrel pour utiliser Zuvez.")},
        // Sent with a token, a 401 is the session the service refused.
        OutcomeCase{
            "SessionRefused", Reply::json(WireJson{{"error", "unauthorized"}}, 401),
            QStringLiteral("⚠️ Votre session a expiré : reconnectez-vous à votre compte Vantrel pour "
                           "utiliser Zuvez."),
            "tok-old"},
        OutcomeCase{"RateLimited", Reply::json(WireJson{{"error", "rate"}}, 429),
                    QStringLiteral("⚠️ Vous avez envoyé trop de messages. Réessayez dans 1 heure.")},
        OutcomeCase{"NotConfigured", Reply::html(503),
                    QStringLiteral(
                        "⚠️ Le service IA n'est pas encore configuré. Contactez le support Vantrel.")},
        OutcomeCase{"ServerError", Reply::json(WireJson{{"response", "ignored"}}, 500),
                    failed("le service Vantrel a refusé la demande (HTTP 500).")},
        OutcomeCase{"ServerErrorWithItsText", Reply::json(WireJson{{"error", "quota épuisé"}}, 502),
                    failed("le service Vantrel a refusé la demande (HTTP 502 : quota épuisé).")},
        OutcomeCase{"Created", Reply::json(WireJson{{"response", "ignored"}}, 201),
                    failed("réponse illisible du service Vantrel (HTTP 201).")}),
    [](const auto& info) { return std::string(info.param.name); });

class ChatCall : public WebTest {};

// The network was fine: the service refused the connection, and the answer names the service and
// the network's own words, never "no internet".
TEST_F(ChatCall, ARefusedConnectionNamesTheServiceOutOfReach) {
    // The address is copied first because the next line destroys the service it is read from.
    const QString unused = web->baseUrl();
    web.reset();  // nobody listens on that port any more
    // Points the call at the port that was just given up, so the connection is refused by this
    // machine at once and no outside network is involved.
    ApiEndpoint::setBaseUrlOverride(unused);
    const QString answer = await(ask());
    // Set back before the checks, so no later test inherits a dead address.
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
    // Only the start is compared: what stands in the parentheses is the network layer's own
    // wording, which differs between systems.
    EXPECT_TRUE(answer.startsWith(
        QStringLiteral("⚠️ Zuvez n'a pas pu répondre : le service Vantrel est injoignable (")))
        << answer.toStdString();
    EXPECT_FALSE(answer.contains(QStringLiteral("internet")));
}

// The answer is held for 1500 ms and the limit is cut to 300 ms, so the call must end by itself
// well before the answer exists. The expected text is the one for a time-out, not the general
// failure.
TEST_F(ChatCall, AServerSlowerThanTheLimitGivesTheTimeOutTextAndItsLateAnswerIsDropped) {
    Reply late = Reply::json(WireJson{{"response", "trop tard"}});
    late.delay = 1500ms;
    web->on("POST", "/api/ai.php?action=chat", late);
    setWebTimeoutCapForTesting(300ms);
    EXPECT_EQ(await(ask()),
              QStringLiteral(
                  "⚠️ Le serveur met trop de temps à répondre. Réessayez dans quelques secondes."));
}

// Signed out, the header must be absent and not an empty Bearer, which a service could take for a
// bad session. The first request is asserted to exist before it is dereferenced.
TEST_F(ChatCall, SignedOutSendsNoAuthorizationAndSignedInSendsTheBearer) {
    (void)await(ask());
    ASSERT_TRUE(web->lastRequest());
    EXPECT_EQ(web->lastRequest()->header("Authorization"), std::nullopt);
    EXPECT_EQ(web->lastRequest()->header("Content-Type"), "application/json");
    (void)await(ask(QStringLiteral("secret-token")));
    EXPECT_EQ(web->lastRequest()->header("Authorization"), "Bearer secret-token");
}

// The service repeats the token in a member the caller does not read, so it could reach the log
// only if the raw body were written there.
TEST_F(ChatCall, NoLogLineHoldsTheTokenEvenWhenTheServerEchoesIt) {
    web->on("POST", "/api/ai.php?action=chat", [](const FakeWebService::Request& request) {
        return Reply::json(
            WireJson{{"response", "ok"}, {"echo", request.header("Authorization").value_or("")}});
    });
    LogCapture log;
    EXPECT_EQ(await(ask(QStringLiteral("tok-4f9e2a"))), QStringLiteral("ok"));
    EXPECT_FALSE(log.contains(QStringLiteral("tok-4f9e2a")));
    // The tail is searched for as well, so a log that cut or masked only the start of the token
    // would still fail.
    EXPECT_FALSE(log.contains(QStringLiteral("4f9e2a")));
    // Shows that the call did log something; without it, an empty log would pass the two checks
    // above.
    EXPECT_TRUE(log.contains(QStringLiteral("[AI]")));
}

// Here the token comes back inside the answer itself, which is logged. The user still gets the
// text unchanged; only the line in the log must be without it.
TEST_F(ChatCall, NoLogLineHoldsTheTokenWhenTheAnswerItselfRepeatsIt) {
    web->on("POST", "/api/ai.php?action=chat", [](const FakeWebService::Request& request) {
        return Reply::json(WireJson{{"response", "vu : " + request.header("Authorization").value_or("")}});
    });
    LogCapture log;
    EXPECT_EQ(await(ask(QStringLiteral("tok-77c1d0"))), QStringLiteral("vu : Bearer tok-77c1d0"));
    EXPECT_FALSE(log.contains(QStringLiteral("77c1d0")));
    EXPECT_TRUE(log.contains(QStringLiteral("[AI] answer:")));
}

// The comparison is on the whole body. Pictures come before files, empty lists are left out, no
// message time is sent, and the user information keeps the order it was given in. The version text
// is written out in the expected string, so a change of that text has to be made here too.
TEST_F(ChatCall, TheBodyCarriesTheMessagesInRequestFormAndTheUserInfoInOrder) {
    AiChatMessage withFiles = userMessage(QStringLiteral("Regarde"));
    withFiles.images = {{QStringLiteral("image/png"), QStringLiteral("iVBORw0KGgo=")}};
    withFiles.files = {{QStringLiteral("log.txt"), QStringLiteral("ligne")}};
    const AiChatMessage answer{QStringLiteral("assistant"), QStringLiteral("Vu"), nowMicros(), {}, {}};
    const QList<AiChatMessage> messages = {withFiles, answer};
    // Built as a local time, because the body shows local time: 14:05:09 gives 14:05 in any time
    // zone, with the seconds dropped.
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

// A request with pictures runs to hundreds of megabytes of body: it is built on a worker of the blocking
// work's pool while the UI thread's event loop goes on. With that pool held, the loop turns and nothing is
// sent; once it is let go, the request goes out with its answer.
TEST_F(ChatCall, TheBodyIsBuiltOnAWorkerWhileTheEventLoopGoesOn) {
    web->on("POST", "/api/ai.php?action=chat", Reply::json(WireJson{{"response", "Vu"}}));
    // This is the pool shared by the whole process, so its thread count is noted here and put back
    // at the end.
    QThreadPool* pool = vantrel::detail::workerPool();
    const int threads = pool->maxThreadCount();
    std::promise<void> gate;
    // Runs on each way out, a failed assertion included. The order matters: the held thread is let
    // go first, since waiting for the pool before that would never end, and the thread count comes
    // back once the pool is idle.
    const auto restore = qScopeGuard([&] {
        gate.set_value();
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
    });
    // With a single thread, one waiting job is enough to hold the whole pool.
    pool->setMaxThreadCount(1);
    // The job takes a shared future because the pool stores a copyable function and a plain future
    // can only be moved. A refused start would mean that the pool was still busy and nothing is
    // being held, so the test stops there.
    ASSERT_TRUE(pool->tryStart([held = gate.get_future().share()] { held.wait(); }));

    // The task runs up to its first suspension as soon as it is created; it is not waited for yet,
    // since that would block on the held pool.
    auto task = ask();
    QElapsedTimer clock;
    clock.start();
    int turns = 0;
    // Turns the event loop by hand for half a second, long enough for a request to reach the
    // service if the body did not need the worker.
    while (clock.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ++turns;
    }
    // Each turn lasts about 20 ms at most when the loop is free; a loop blocked by the building
    // would come back once or not at all within the time.
    EXPECT_GT(turns, 1);
    EXPECT_FALSE(task.isReady());
    EXPECT_TRUE(web->requestsTo("/api/ai.php").empty()) << "the body was built on the UI thread";

    gate.set_value();
    // A promise can be fulfilled only once and throws the second time. The guard fulfils it again
    // at the end, so it needs a fresh one; the job keeps its own hold on the old state.
    gate = std::promise<void>();
    EXPECT_EQ(await(std::move(task)), QStringLiteral("Vu"));
    // Exactly one request, so the wait neither lost the call nor sent it twice.
    EXPECT_EQ(web->requestsTo("/api/ai.php").size(), 1u);
}

// Each picture has 6,291,456 bytes, which base64 makes 8,388,608 characters, so the body is over
// 16 million bytes and has to pass the network in many pieces.
TEST_F(ChatCall, APictureSizedBodyGoesOutByteForByte) {
    web->on("POST", "/api/ai.php?action=chat", Reply::json(WireJson{{"response", "Vu"}}));
    AiChatMessage withPictures = userMessage(QStringLiteral("Deux captures"));
    for (const char* mime : {"image/jpeg", "image/png"}) {
        QByteArray picture(6 << 20, Qt::Uninitialized);
        // The character at index 6 is the first after the slash, j or p, so the two pictures
        // differ and a swap or a repeat shows. The pattern comes round every 251 bytes, which does
        // not line up with blocks of a power of two, so a lost or doubled block shows as well.
        for (qsizetype i = 0; i < picture.size(); ++i) picture[i] = char((i * 131 + mime[6]) % 251);
        withPictures.images.append({QString::fromLatin1(mime), QString::fromLatin1(picture.toBase64())});
    }
    const QList<AiChatMessage> messages = {withPictures};
    const AiChatService::UserInfo info = {{QStringLiteral("username"), QStringLiteral("Zoé")}};
    EXPECT_EQ(await(AiChatService::sendMessage({}, messages, info)), QStringLiteral("Vu"));

    // The expected body is made the plain way, by building the JSON tree and dumping it, while the
    // call writes its own on a worker.
    const QByteArray expected = dumpJson(AiChatService::_requestBody(messages, info));
    // A copy the test holds: the request comes by value.
    const std::optional<FakeWebService::Request> request = web->lastRequest();
    ASSERT_TRUE(request);
    const std::string& sent = request->body;
    // The sizes are compared first because they say at once whether something is missing. The
    // contents go through a plain truth check, so a failure prints one sentence and not two bodies
    // of 16 million bytes.
    EXPECT_EQ(sent.size(), size_t(expected.size()));
    EXPECT_TRUE(sent == expected.toStdString()) << "the body sent differs from the one built";
}

// The body written on the worker is the tree's own writing, byte for byte, whatever the texts hold.
struct BodyCase {
    const char* name;
    QList<AiChatMessage> messages;
    AiChatService::UserInfo info;
};

// There are two ways to write a request: the tree, which is simple, and the encoder, which the
// call uses for large bodies. The tree serves as the reference here.
class ChatRequestBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ChatRequestBody, IsWrittenAsTheTreeWritesIt) {
    // The encoder can give back a null pointer, so that is asserted before the bytes are read.
    const std::shared_ptr<EncodedBody> body =
        AiChatService::_encodeRequestBody(GetParam().messages, GetParam().info);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->bytes().toByteArray().toStdString(),
              dumpJson(AiChatService::_requestBody(GetParam().messages, GetParam().info)).toStdString());
}

// The text has quotes in it, so even the rows about attachments need an escape next to them.
AiChatMessage withAttachments(QList<ChatImageAttachment> images, QList<ChatFileAttachment> files) {
    AiChatMessage message = userMessage(QStringLiteral("Regarde \"ça\""));
    message.images = std::move(images);
    message.files = std::move(files);
    return message;
}

// A list of pairs and not a map, since the order counts and a key may come twice. The name holds
// quotes so that the context values need escaping too.
const AiChatService::UserInfo kInfo = {{QStringLiteral("username"), QStringLiteral("Zoé \"Z\"")},
                                       {QStringLiteral("currentTab"), QStringLiteral("26")}};

// The rows compare the two writings with each other, not with a fixed text. TextsThatNeedEscapes
// mixes quotes, a backslash, control characters, a sign of four UTF-8 bytes and a lone half of a
// surrogate pair, which has no valid UTF-8 form, so both ways must replace it alike. Empty file
// contents and empty picture data must still be written as members. For RepeatedContextKey, the
// keys a, b, a with 1, 2, 3 give a with 3, then b with 2.
INSTANTIATE_TEST_SUITE_P(
    Conversations, ChatRequestBody,
    ::testing::Values(
        BodyCase{"Nothing", {}, {}},
        BodyCase{
            "PlainExchange",
            {userMessage(QStringLiteral("Salut")),
             AiChatMessage{QStringLiteral("assistant"), QStringLiteral("Bonjour !"), nowMicros(), {}, {}}},
            kInfo},
        BodyCase{"TextsThatNeedEscapes",
                 {userMessage(QStringLiteral("a \"b\" \\ c\nd\te\x01 </script> é 😎 ") + QChar(0xD800)),
                  AiChatMessage{QStringLiteral("rôle"), QString(), nowMicros(), {}, {}}},
                 {{QStringLiteral("clé\n"), QStringLiteral("\"valeur\"")}}},
        BodyCase{"PicturesAndFiles",
                 {withAttachments({{QStringLiteral("image/png"), QStringLiteral("iVBORw0KGgo=")},
                                   {QStringLiteral("image/gif"), QStringLiteral("R0lGODlh+/A=")}},
                                  {{QStringLiteral("a\\b.log"), QStringLiteral("ligne 1\r\nligne \"2\"")},
                                   {QStringLiteral("vide.txt"), QString()}}),
                  withAttachments({}, {{QStringLiteral("seul.json"), QStringLiteral("{\"k\":1}")}}),
                  withAttachments({{QStringLiteral("image/webp"), QString()}}, {})},
                 kInfo},
        // A damaged history can hand back any text as a picture's data: escaped like any text.
        BodyCase{"DataThatIsNotBase64",
                 {withAttachments({{QStringLiteral("image/png"), QStringLiteral("ab\"c\\d\né")},
                                   {QStringLiteral("image/jpeg"), QStringLiteral("QUJD RA==")}},
                                  {})},
                 kInfo},
        // The tree keeps one member per key, where the first came, with the last value.
        BodyCase{"RepeatedContextKey",
                 {userMessage(QStringLiteral("x"))},
                 {{QStringLiteral("a"), QStringLiteral("1")},
                  {QStringLiteral("b"), QStringLiteral("2")},
                  {QStringLiteral("a"), QStringLiteral("3")}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The window is cut at the old end: of 25 messages the first 5 go, so it opens with 6 and closes
// with 25, the question just asked. A conversation of exactly 20 passes unchanged.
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

// The token decides, not the account name: without a token the local name is used even though an
// account name is still given.
TEST(ChatUser, TheAccountNameWhileSignedInElseTheLocalName) {
    EXPECT_EQ(
        AiChatService::_chatUserId(QStringLiteral("t"), QStringLiteral("compte"), QStringLiteral("local")),
        QStringLiteral("compte"));
    EXPECT_EQ(AiChatService::_chatUserId({}, QStringLiteral("compte"), QStringLiteral("local")),
              QStringLiteral("local"));
}

}  // namespace chat_service_test
}  // namespace vantrel::testing
