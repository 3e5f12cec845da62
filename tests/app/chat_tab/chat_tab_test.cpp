// The chat tab over the fake assistant, a temporary home and a fake file chooser: what it shows, what it
// sends, what it keeps per user, and what it refuses.
#include "app/services/chat_attachments.h"
#include "app/widgets/palette.h"
#include "tests/app/chat_tab/chat_tab_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/snack_recorder.h"

#include "app/platform/link_opener.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>

namespace vantrel::testing {
namespace chat_tab_test {

using namespace std::chrono_literals;

QStringList requestContents(const FakeWebService::Request& request) {
    QStringList out;
    const WireJson body = request.json();
    for (const auto& message : body["messages"])
        out << QString::fromStdString(message.value("content", std::string("<none>")));
    return out;
}

// Waits for the question by object name and returns it. Both existence and visibility are polled,
// because the dialog may be created some event-loop turns before it is shown. The wait's own
// result is dropped: the pointer from the last lookup tells the caller enough, and it is null when
// no dialog of that name turned up in time.
QDialog* clearDialog(QWidget* screen) {
    QDialog* found = nullptr;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            found = screen->findChild<QDialog*>(QStringLiteral("chatClearDialog"));
            return found && found->isVisible();
        },
        kEventuallyMs));
    return found;
}

// Presses a button of the question by its object name. `button` is a name such as "confirmCancel",
// not a label. A failed ASSERT leaves this helper only; the calling test runs on, which is why a
// test that uses the dialog itself checks the pointer again.
void answer(QDialog* dialog, const char* button) {
    ASSERT_NE(dialog, nullptr);
    auto* target = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(target, nullptr);
    target->click();
}

// ------------------------------------------------------------------------------------------ showing

TEST_F(ChatTabTest, AnEmptyConversationShowsTheWelcomeTheTipAndTheThreeSuggestions) {
    openChat();
    EXPECT_TRUE(visible(QStringLiteral("chatWelcome")));
    EXPECT_FALSE(visible(QStringLiteral("chatMessages")));
    EXPECT_TRUE(visible(QStringLiteral("chatTip")));
    // The labels are compared as one ordered list, so a missing, extra or swapped chip fails here,
    // not just a changed text.
    QStringList suggestions;
    for (QWidget* chip : findAll(QStringLiteral("chatSuggestion")))
        suggestions << qobject_cast<QPushButton*>(chip)->text();
    EXPECT_EQ(suggestions,
              (QStringList{QStringLiteral("Qui es-tu ?"), QStringLiteral("Comment optimiser mon PC ?"),
                           QStringLiteral("Voir mes températures ?")}));
    // With no message there is nothing to clear, so the button is present but disabled; the next
    // test sees it enabled once a history is loaded.
    EXPECT_FALSE(find(QStringLiteral("chatClearButton"))->isEnabled());
    EXPECT_FALSE(visible(QStringLiteral("chatPendingPictures")));
    EXPECT_FALSE(visible(QStringLiteral("chatPendingFiles")));
}

TEST_F(ChatTabTest, AStoredConversationShowsAtOnceWithoutTheWelcome) {
    // The history must be on disk before openChat(), which returns only after the module reports
    // it loaded. The asterisks in the second text are there to show that markdown is rendered: the
    // bubble reads "Bonjour toi".
    store(user.id, {said(QStringLiteral("user"), QStringLiteral("Salut")),
                    said(QStringLiteral("assistant"), QStringLiteral("Bonjour **toi**"))});
    openChat();
    EXPECT_EQ(bubbleTexts(), (QStringList{QStringLiteral("Salut"), QStringLiteral("Bonjour toi")}));
    EXPECT_FALSE(visible(QStringLiteral("chatWelcome")));
    EXPECT_FALSE(visible(QStringLiteral("chatTip")));
    EXPECT_TRUE(find(QStringLiteral("chatClearButton"))->isEnabled());
    // The user's avatar is the first letter of their id.
    EXPECT_EQ(labelText(find(QStringLiteral("chatAvatar"))), QStringLiteral("Z"));
}

// ------------------------------------------------------------------------------------------- sending

TEST_F(ChatTabTest, AMessageGoesOutWithTheTypingRowAndItsAnswerIsShownAndSaved) {
    // The delay keeps the request open long enough to look at the waiting state. With an immediate
    // reply the checks on the typing row and the disabled buttons could run after the answer had
    // already arrived.
    Reply reply = Reply::json(WireJson{{"response", "Bonjour Zoé"}});
    reply.delay = 400ms;
    web->on("POST", kChatRoute, reply);
    openChat();

    // The blanks around the word are trimmed before anything else happens: the bubble, the stored
    // file and the request below all hold just "Salut".
    typeAndSend(QStringLiteral("  Salut  "));
    EXPECT_TRUE(module()->chatSending());
    EXPECT_EQ(input()->toPlainText(), QString());
    EXPECT_TRUE(visible(QStringLiteral("chatTyping")));
    EXPECT_FALSE(find(QStringLiteral("chatSendButton"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("chatAttachButton"))->isEnabled());
    EXPECT_FALSE(visible(QStringLiteral("chatWelcome")));

    waitForAnswer();
    EXPECT_EQ(bubbleTexts(), (QStringList{QStringLiteral("Salut"), QStringLiteral("Bonjour Zoé")}));
    EXPECT_FALSE(visible(QStringLiteral("chatTyping")));
    EXPECT_TRUE(find(QStringLiteral("chatSendButton"))->isEnabled());
    // waitForAnswer() only waits for the sending state to end. The file may be written after that,
    // so its content is polled rather than read once.
    VANTREL_EVENTUALLY_EQ(storedContents(user.id),
                          (QStringList{QStringLiteral("Salut"), QStringLiteral("Bonjour Zoé")}));

    const std::optional<FakeWebService::Request> request = web->lastRequest();
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->header("Authorization"));  // signed out
    EXPECT_EQ(requestContents(*request), QStringList{QStringLiteral("Salut")});
    const WireJson info = request->json()["user_info"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    // Comparing with a vector fixes the order as well as the set of keys: "username" before
    // "datetime" is not alphabetical. An added field fails here too, which keeps what is told
    // about the user to exactly these five.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"username", "datetime", "appVersion", "platform", "currentTab"}));
    EXPECT_EQ(info["username"], "Zoé");
    EXPECT_EQ(info["platform"], "Windows");
    // The tab number travels as a JSON string; a number 26 would not compare equal.
    EXPECT_EQ(info["currentTab"], "26");
}

// One reply body that carries no usable text. `name` becomes part of the test's name, so it has to
// be unique within the suite and made of letters, digits or underscores.
struct EmptyAnswer {
    const char* name;
    WireJson body;
};

// Joins the fixture with a parameter, so one test body can use openChat() and the other helpers
// together with GetParam().
class ChatEmptyAnswer : public ChatTabTest, public ::testing::WithParamInterface<EmptyAnswer> {};

// An answer without text is a notice with its cause, never a message with nothing in it.
TEST_P(ChatEmptyAnswer, IsANoticeWithItsCause) {
    web->on("POST", kChatRoute, Reply::json(GetParam().body));
    openChat();
    typeAndSend(QStringLiteral("Salut"));
    waitForAnswer();
    const QStringList texts = bubbleTexts();
    // An ASSERT, because the next check indexes the second row: the user's message comes first,
    // the notice follows as the answer.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].startsWith(
        QStringLiteral("⚠️ Zuvez n'a pas pu répondre : la réponse du service Vantrel")))
        << texts[1].toStdString();
    // The notice is a real message of the conversation and not merely drawn in the tab, so its
    // content must hold text as well.
    EXPECT_FALSE(module()->chatMessages().back().content.trimmed().isEmpty());
}

// The three ways to have no text: an empty string, one of blanks and a line break only, and a
// valid object without the key. They share the start of the notice, and only that start is
// compared.
INSTANTIATE_TEST_SUITE_P(Answers, ChatEmptyAnswer,
                         ::testing::Values(EmptyAnswer{"Empty", WireJson{{"response", ""}}},
                                           EmptyAnswer{"Blank", WireJson{{"response", "  \n "}}},
                                           EmptyAnswer{"Missing", WireJson{{"ok", true}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the history file held that could not be shown is said in the tab's error bar; the rest shows.
TEST_F(ChatTabTest, AHistoryWithEntriesLeftOutSaysHowMany) {
    // The file is written by hand because store() takes finished messages and could not produce
    // these entries. The number 42 is no message object and the assistant entry has empty content;
    // those are the 2 in the notice, while "a" and "b" are shown.
    QFile file(AiChatService::_historyPath(user.id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"role":"user","content":"a"},42,{"role":"assistant","content":""},)"
               R"({"role":"assistant","content":"b"}])");
    // Closing flushes the buffered bytes, so the module reads the whole array when the chat opens.
    file.close();
    openChat();
    EXPECT_EQ(bubbleTexts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(shownSnack(screen.get()),
              QStringLiteral("2 messages de l'historique sont illisibles et ne sont pas affichés. Le fichier "
                             "sera mis de côté au prochain enregistrement."));
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
}

TEST_F(ChatTabTest, ABlankTextWithNothingAttachedSendsNothing) {
    // A reply is prepared although none should be needed: if the blank text did go out, the
    // conversation would gain messages and the checks below would fail.
    answerWith("jamais");
    openChat();
    // Both ways of sending are tried on the same blank text, first Enter and then the button.
    typeAndSend(QStringLiteral("   "));
    click(QStringLiteral("chatSendButton"));
    EXPECT_TRUE(module()->chatMessages().isEmpty());
    EXPECT_TRUE(web->requestsTo("/api/ai.php").empty());
    EXPECT_TRUE(visible(QStringLiteral("chatWelcome")));
}

TEST_F(ChatTabTest, ASuggestionSendsItsTextAndTheSendButtonSendsTheField) {
    answerWith("Je suis Zuvez.");
    openChat();
    // value(0) gives a null pointer for an empty list, which click() reports as a failure;
    // indexing would read out of range instead.
    click(findAll(QStringLiteral("chatSuggestion")).value(0));
    waitForAnswer();
    // The text is set directly, without key presses, so the button is the only thing that can send
    // it.
    input()->setPlainText(QStringLiteral("Et toi ?"));
    click(QStringLiteral("chatSendButton"));
    waitForAnswer();
    EXPECT_EQ(contents(), (QStringList{QStringLiteral("Qui es-tu ?"), QStringLiteral("Je suis Zuvez."),
                                       QStringLiteral("Et toi ?"), QStringLiteral("Je suis Zuvez.")}));
}

TEST_F(ChatTabTest, TwentyFiveMessagesSendTheLastTwentyWithTheNewOneLast) {
    QList<AiChatMessage> earlier;
    // Odd numbers are the user's and even ones the assistant's, so the stored conversation
    // alternates as a real one does.
    for (int i = 1; i <= 24; ++i)
        earlier << said(i % 2 ? QStringLiteral("user") : QStringLiteral("assistant"), QString::number(i));
    store(user.id, earlier);
    answerWith("ok");
    openChat();
    typeAndSend(QStringLiteral("nouveau"));
    waitForAnswer();
    const QStringList sent = requestContents(*web->lastRequest());
    // 24 stored messages and the new one make 25, and 25 - 20 = 5 are dropped from the front. "6"
    // to "24" are 19 messages, and "nouveau" is the twentieth. The cut goes by count alone: "6" is
    // an assistant message, so the request may begin with an answer.
    ASSERT_EQ(sent.size(), 20);
    EXPECT_EQ(sent.first(), QStringLiteral("6"));
    EXPECT_EQ(sent.last(), QStringLiteral("nouveau"));
}

TEST_F(ChatTabTest, ANewBoostScreenLoadsTheHistoryAgain) {
    answerWith("Réponse");
    openChat();
    typeAndSend(QStringLiteral("Question"));
    waitForAnswer();
    // Both messages must have reached the file before the screen goes; otherwise the second
    // opening could load an older state.
    VANTREL_EVENTUALLY_EQ(storedContents(user.id).size(), 2);
    // Destroying the screen takes the chat module with it, while the temporary home stays. What
    // the second opening shows can therefore only come from the history file.
    screen.reset();
    openChat();
    EXPECT_EQ(bubbleTexts(), (QStringList{QStringLiteral("Question"), QStringLiteral("Réponse")}));
}

// One failing reply and the complete bubble text it must lead to. `name` serves as the test name's
// suffix.
struct FailureCase {
    const char* name;
    Reply reply;
    QString shown;
};

// Gives the failure cases the chat helpers and their parameter in the same test body.
class ChatFailure : public ChatTabTest, public ::testing::WithParamInterface<FailureCase> {};

// A failure is handled like an answer: its text takes the assistant's place in the conversation
// and is written to the history, so it is still there after a restart.
TEST_P(ChatFailure, ShowsItsTextAsTheAnswerAndKeepsIt) {
    web->on("POST", kChatRoute, GetParam().reply);
    openChat();
    typeAndSend(QStringLiteral("Salut"));
    waitForAnswer();
    EXPECT_EQ(bubbleTexts(), (QStringList{QStringLiteral("Salut"), GetParam().shown}));
    VANTREL_EVENTUALLY_EQ(storedContents(user.id), (QStringList{QStringLiteral("Salut"), GetParam().shown}));
}

// What failed and why, never a bare apology.
QString failedBecause(const char* why) {
    return QStringLiteral("⚠️ Zuvez n'a pas pu répondre : ") + QString::fromUtf8(why);
}

// The 429 and 401 replies have sentences of their own, without the common start from
// failedBecause(). The 500 reply carries a `response` on purpose: its text must not be shown, so
// the status decides before the body does. The HTML page comes with status 200, which shows that a
// good status is not enough when the body cannot be read.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ChatFailure,
    ::testing::Values(
        FailureCase{"RateLimited", Reply::json(WireJson{{"error", "rate"}}, 429),
                    QStringLiteral("⚠️ Vous avez envoyé trop de messages. Réessayez dans 1 heure.")},
        FailureCase{
            "SignInNeeded", Reply::json(WireJson{{"error", "auth"}}, 401),
            QStringLiteral("⚠️ Vous devez être connecté à votre compte Vantrel pour utiliser Zuvez.")},
        FailureCase{"ServerError", Reply::json(WireJson{{"response", "jamais montré"}}, 500),
                    failedBecause("le service Vantrel a refusé la demande (HTTP 500).")},
        FailureCase{"NoResponse", Reply::json(WireJson{{"ok", true}}),
                    failedBecause("la réponse du service Vantrel ne contient aucun texte.")},
        FailureCase{"HtmlPage", Reply::html(200),
                    failedBecause("réponse illisible du service Vantrel (HTTP 200).")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatTabTest, TheTokenGoesOnlyIntoTheAuthorizationHeader) {
    // The first member is the token and the second the id. The id names the history file and gives
    // the avatar its letter; the token belongs in the request header alone.
    user = {QStringLiteral("jeton-secret-42"), QStringLiteral("Jean Dupont")};
    web->on("POST", kChatRoute, [](const FakeWebService::Request& request) {
        // A server that echoes what it got must not get the token into the log either.
        return Reply::json(WireJson{{"response", "vu : " + request.header("Authorization").value_or("")}});
    });
    // The capture starts before the chat opens, so it covers loading, sending and the echoed
    // answer alike.
    LogCapture log;
    openChat();
    typeAndSend(QStringLiteral("Salut"));
    waitForAnswer();
    EXPECT_EQ(web->lastRequest()->header("Authorization"),
              std::optional<std::string>("Bearer jeton-secret-42"));
    EXPECT_FALSE(log.contains(QStringLiteral("jeton-secret-42")));
    // The file appears some time after the answer. Waiting for it here also lets the later check
    // dereference the result.
    VANTREL_EVENTUALLY(historyFile(user.id).has_value());
    EXPECT_TRUE(
        AiChatService::_historyPath(user.id).endsWith(QStringLiteral("chat_history_Jean_Dupont.json")));
    // What the answer said is the user's to keep; the request's header is not.
    EXPECT_FALSE(historyFile(user.id)->contains("Authorization"));
}

// ------------------------------------------------------------------------------ leaving and clearing

TEST_F(ChatTabTest, LeavingTheScreenWhileAnAnswerIsAwaitedAppendsAndSavesNothing) {
    store(user.id, {said(QStringLiteral("user"), QStringLiteral("avant"))});
    // The reply is held back for 500 ms so that the screen can be destroyed while the request is
    // still open.
    Reply late = Reply::json(WireJson{{"response", "trop tard"}});
    late.delay = 500ms;
    web->on("POST", kChatRoute, late);
    openChat();
    typeAndSend(QStringLiteral("Question"));
    // Without a request under way the rest would pass without testing anything, so the test stops
    // here if none is open.
    ASSERT_TRUE(module()->chatSending());
    screen.reset();
    // Longer than the reply's 500 ms, which gives a late answer time to arrive and do harm before
    // the file is read.
    QTest::qWait(900);
    // The question is absent too, not only the answer: a sent message is not written to the file
    // while its answer is still awaited.
    EXPECT_EQ(storedContents(user.id), QStringList{QStringLiteral("avant")});
}

TEST_F(ChatTabTest, ClearingAsksThenEmptiesTheConversationAndItsFile) {
    store(user.id, {said(QStringLiteral("user"), QStringLiteral("a")),
                    said(QStringLiteral("assistant"), QStringLiteral("b"))});
    openChat();
    // First round: cancelling must leave both messages in place. The same button is then used
    // again, which also shows that a refused question can be asked anew.
    click(QStringLiteral("chatClearButton"));
    answer(clearDialog(screen.get()), "confirmCancel");
    settle();
    EXPECT_EQ(contents().size(), 2);

    click(QStringLiteral("chatClearButton"));
    QDialog* question = clearDialog(screen.get());
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(labelTextsIn(question).contains(QStringLiteral("Effacer la conversation ?")));
    answer(question, "confirmAccept");
    // Memory and disk are waited for separately, since the file may go later than the messages.
    // The file is removed rather than emptied: historyFile() gives nothing only when it cannot be
    // opened.
    VANTREL_EVENTUALLY(module()->chatMessages().isEmpty());
    VANTREL_EVENTUALLY(!historyFile(user.id));
    settle();
    EXPECT_TRUE(visible(QStringLiteral("chatWelcome")));
}

TEST_F(ChatTabTest, ClearingDuringASendLeavesTheAnswerAloneShownAndSaved) {
    store(user.id, {said(QStringLiteral("user"), QStringLiteral("ancien"))});
    // This reply is held until release() is called, not for a fixed time. The test can thus go
    // through the whole dialog, however long that takes, with the answer certain to be
    // outstanding.
    FakeWebService::HeldReply slow(Reply::json(WireJson{{"response", "la réponse"}}));
    web->on("POST", kChatRoute, slow.handler());
    openChat();
    typeAndSend(QStringLiteral("Question"));
    click(QStringLiteral("chatClearButton"));
    answer(clearDialog(screen.get()), "confirmAccept");
    settle();
    // Clearing drops the stored message and also the question just sent, but it does not cancel
    // the request.
    EXPECT_TRUE(module()->chatMessages().isEmpty());
    EXPECT_TRUE(visible(QStringLiteral("chatTyping")));  // the answer is still on its way
    slow.release();
    waitForAnswer();
    // The answer is appended to the emptied list. Neither "ancien" nor "Question" may come back,
    // in the tab or in the file, as they would if the answer were added to a copy taken at
    // sending.
    EXPECT_EQ(bubbleTexts(), QStringList{QStringLiteral("la réponse")});
    VANTREL_EVENTUALLY_EQ(storedContents(user.id), QStringList{QStringLiteral("la réponse")});
}

// -------------------------------------------------------------------------------------- per user

TEST_F(ChatTabTest, AnotherUserNeverSeesThePreviousConversationNorItsDraft) {
    // Both users have a history, so the check after the switch tells Bob's messages from a list
    // that was merely emptied.
    store(QStringLiteral("Alice"), {said(QStringLiteral("user"), QStringLiteral("secret d'Alice"))});
    store(QStringLiteral("Bob"), {said(QStringLiteral("user"), QStringLiteral("message de Bob"))});
    user = {QStringLiteral("t-alice"), QStringLiteral("Alice")};
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block closes the file at its end, so its bytes are on disk before the chat
        // attaches it.
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("notes privées");
    }
    // The fake chooser takes its answers from this queue, so the path has to be there before the
    // button is clicked.
    chooser.answers.push_back(notes);
    openChat();
    click(QStringLiteral("chatAttachButton"));
    // Attaching finishes after the click returns. The file has to be pending before the switch, or
    // its absence afterwards would prove nothing.
    VANTREL_EVENTUALLY_EQ(module()->chatPendingFiles().size(), 1);
    input()->setPlainText(QStringLiteral("brouillon d'Alice"));
    EXPECT_EQ(bubbleTexts(), QStringList{QStringLiteral("secret d'Alice")});

    // Alice signs out, Bob signs in; the state object tells the tab.
    user = {QStringLiteral("t-bob"), QStringLiteral("Bob")};
    // The callback given in openChat() returns the fixture's current `user`, so the module finds
    // Bob when it asks again here.
    module()->checkUser();
    // Both conditions are needed: the loaded state alone may still be the one from Alice's
    // history.
    VANTREL_EVENTUALLY(module()->chatHistoryLoaded() && module()->chatUserId() == QStringLiteral("Bob"));
    VANTREL_EVENTUALLY_EQ(bubbleTexts(), QStringList{QStringLiteral("message de Bob")});
    EXPECT_TRUE(module()->chatPendingFiles().isEmpty());
    EXPECT_EQ(input()->toPlainText(), QString());

    // Coming back to the tab later shows Bob's too.
    await(screen->_selectTab(kOverviewTab));
    showChat();
    EXPECT_EQ(bubbleTexts(), QStringList{QStringLiteral("message de Bob")});
    EXPECT_EQ(labelText(find(QStringLiteral("chatAvatar"))), QStringLiteral("B"));
}

TEST_F(ChatTabTest, AnAnswerForAUserWhoLeftGoesToTheirHistoryOnly) {
    store(QStringLiteral("Alice"), {said(QStringLiteral("user"), QStringLiteral("a1"))});
    user = {QStringLiteral("t-alice"), QStringLiteral("Alice")};
    Reply slow = Reply::json(WireJson{{"response", "pour Alice"}});
    // Long enough for the change of user to happen while Alice's request is still open.
    slow.delay = 800ms;
    web->on("POST", kChatRoute, slow);
    openChat();
    typeAndSend(QStringLiteral("question d'Alice"));

    user = {QStringLiteral("t-bob"), QStringLiteral("Bob")};
    module()->checkUser();
    waitForAnswer();
    // Gives an answer that is still being handled some time to turn up in the wrong conversation
    // before the checks look for it.
    QTest::qWait(200);
    settle();
    // Bob has no history, so his conversation must be empty; a stray question or answer from Alice
    // would be visible at once.
    EXPECT_TRUE(bubbleTexts().isEmpty());
    EXPECT_TRUE(module()->chatMessages().isEmpty());
    // The answer is saved under the user who asked, together with the question and after what was
    // stored before.
    VANTREL_EVENTUALLY_EQ(storedContents(QStringLiteral("Alice")),
                          (QStringList{QStringLiteral("a1"), QStringLiteral("question d'Alice"),
                                       QStringLiteral("pour Alice")}));
    // Not even an empty file may be created for Bob, since he has neither sent nor received
    // anything.
    EXPECT_FALSE(historyFile(QStringLiteral("Bob")));
}

// ---------------------------------------------------------------------------------------- bubbles

TEST_F(ChatTabTest, NavigationChipsOpenTheirTabAndAnIdBeyondIntShowsTheOverview) {
    // Three ids of different size. "013" reads as 13 despite the leading zero. 4294967309 is 2^32
    // + 13 and would become 13 if cut to 32 bits. The third is beyond 64 bits, so its chip is
    // shown but does nothing. The bracketed numbers [1] and [12] are markers as well and vanish
    // from the shown text.
    const QString answerText = QStringLiteral(
        "Voici [NAV:013:Lancer un benchmark][1] puis [NAV:4294967309:Trop loin] "
        "et [NAV:99999999999999999999:Inerte] [12]");
    store(user.id, {said(QStringLiteral("assistant"), answerText)});
    openChat();
    // Rich text shows the blanks the markers leave as one.
    EXPECT_EQ(bubbleTexts(), QStringList{QStringLiteral("Voici puis et")});
    // A chip gets its label even when its id cannot be used, and the chips keep the order of their
    // markers.
    QStringList labels;
    for (QWidget* chip : findAll(QStringLiteral("chatNavChip")))
        labels << qobject_cast<QPushButton*>(chip)->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Lancer un benchmark"), QStringLiteral("Trop loin"),
                                   QStringLiteral("Inerte")}));
    // The stored answer keeps every marker.
    EXPECT_EQ(storedContents(user.id), QStringList{answerText});

    click(findAll(QStringLiteral("chatNavChip")).value(2));  // inert
    EXPECT_EQ(screen->currentTab(), kChatTab);
    click(findAll(QStringLiteral("chatNavChip")).value(0));
    VANTREL_EVENTUALLY_EQ(screen->currentTab(), kBenchmarkTab);

    // The benchmark tab is open now, so the chat has to be shown again, and the chips looked up
    // again, before the next click.
    showChat();
    click(findAll(QStringLiteral("chatNavChip")).value(1));
    // 2^32 + 13 is no tab: not tab 13, the overview.
    VANTREL_EVENTUALLY(screen->currentTab() != kChatTab);
    EXPECT_NE(screen->currentTab(), kBenchmarkTab);
    // The overview shown for an unknown id is not a tab of its own here: currentTab() lies outside
    // the range from 0 to kTabCount - 1.
    EXPECT_TRUE(screen->currentTab() < 0 || screen->currentTab() >= kTabCount);
}

TEST_F(ChatTabTest, AnAnswerOfChipsOnlyHasNoTextBubble) {
    store(user.id,
          {said(QStringLiteral("assistant"), QStringLiteral("[NAV:3:Températures] [NAV:21:Manette]"))});
    openChat();
    EXPECT_EQ(bubbleTexts(), QStringList{QStringLiteral("<none>")});
    EXPECT_EQ(findAll(QStringLiteral("chatNavChip")).size(), 2);
}

TEST_F(ChatTabTest, ADamagedStoredPictureShowsAPlaceholderAndTheRestStillShows) {
    // A real picture, encoded in memory, to serve as the one good entry between two damaged ones.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    AiChatMessage withPictures = said(QStringLiteral("user"), QStringLiteral("regarde"));
    // The outer two fail at different steps: the first text is not base64, while the third decodes
    // well but to bytes that are no picture. That makes two placeholders and one picture, and the
    // good one in the middle shows that a failure does not stop the rest.
    withPictures.images = {
        {QStringLiteral("image/png"), QStringLiteral("%%%pas du base64")},
        {QStringLiteral("image/png"), QString::fromLatin1(png.toBase64())},
        {QStringLiteral("image/png"), QString::fromLatin1(QByteArray("pas une image").toBase64())}};
    store(user.id, {withPictures, said(QStringLiteral("assistant"), QStringLiteral("Joli"))});
    openChat();
    EXPECT_EQ(findAll(QStringLiteral("chatPicturePlaceholder")).size(), 2);
    EXPECT_EQ(findAll(QStringLiteral("chatPicture")).size(), 1);
    EXPECT_EQ(bubbleTexts(), (QStringList{QStringLiteral("regarde"), QStringLiteral("Joli")}));
}

TEST_F(ChatTabTest, ALinkInAnAnswerOpensThroughTheLinkOpener) {
    class RecordingOpener final : public LinkOpener {
    public:
        // Accepts every address, so a link that fails to reach open() was held back before the
        // opener and not by it.
        bool canOpen(const QUrl&) override { return true; }
        bool open(const QUrl& url) override {
            opened << url;
            return true;
        }
        QList<QUrl> opened;
    } opener;
    LinkOpener::install(&opener);
    store(user.id, {said(QStringLiteral("assistant"), QStringLiteral("Va sur (https://vantrel.fr/aide) !"))});
    openChat();
    auto* bubble = qobject_cast<QLabel*>(find(QStringLiteral("chatBubbleText")));
    ASSERT_NE(bubble, nullptr);
    // The signal is emitted directly, which spares the test from finding the link's position
    // inside the rich text.
    emit bubble->linkActivated(QStringLiteral("https://vantrel.fr/aide"));
    emit bubble->linkActivated(QStringLiteral("javascript:alert(1)"));
    // The opener is a local object installed by pointer, so it must be taken out before it goes
    // out of scope.
    LinkOpener::install(nullptr);
    // Exactly one address arrived: the javascript one, though sent through the same signal, was
    // never passed on.
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://vantrel.fr/aide"))});
    EXPECT_TRUE(bubble->text().contains(QStringLiteral("href=\"https://vantrel.fr/aide\"")));
}

// No browser took the link (a bare Wine): the tab says why and gives the address, not a dead click, in
// the red bar of the tab's errors, which stays past its time until the user closes it.
// A markdown link in an answer shows its text as the link; one of another scheme stays text and never
// reaches the opener.
TEST_F(ChatTabTest, AMarkdownLinkShowsItsTextAsALink) {
    class RecordingOpener final : public LinkOpener {
    public:
        bool canOpen(const QUrl&) override { return true; }
        bool open(const QUrl& url) override {
            opened << url;
            return true;
        }
        QList<QUrl> opened;
    } opener;
    LinkOpener::install(&opener);
    // One link with a web scheme, one with another scheme, and a piece of raw HTML. Only the first
    // may become a link; the other two must come out as the literal characters.
    store(user.id, {said(QStringLiteral("assistant"),
                         QStringLiteral("Consultez [la page d'aide](http://vantrel.fr/aide) ou "
                                        "[ceci](javascript:alert(1)) <b>fin</b>"))});
    openChat();
    auto* bubble = qobject_cast<QLabel*>(find(QStringLiteral("chatBubbleText")));
    ASSERT_NE(bubble, nullptr);
    // bubbleTexts() reads the label as HTML, so "<b>" can only survive in its result if the bubble
    // had escaped it.
    EXPECT_EQ(
        bubbleTexts(),
        QStringList{QStringLiteral("Consultez la page d'aide ou [ceci](javascript:alert(1)) <b>fin</b>")});
    EXPECT_TRUE(bubble->text().contains(QStringLiteral("href=\"http://vantrel.fr/aide\"")));
    // Counting the anchors catches a second link whatever its address, which the search for the
    // expected href would miss.
    EXPECT_EQ(bubble->text().count(QStringLiteral("<a ")), 1);
    // Emitting the second address as well checks the click handler by itself, apart from whether
    // the text offers such a link.
    emit bubble->linkActivated(QStringLiteral("http://vantrel.fr/aide"));
    emit bubble->linkActivated(QStringLiteral("javascript:alert(1)"));
    LinkOpener::install(nullptr);
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("http://vantrel.fr/aide"))});
}

TEST_F(ChatTabTest, ALinkNoBrowserOpenedSaysWhyAndGivesTheAddress) {
    class RefusingOpener final : public LinkOpener {
    public:
        bool canOpen(const QUrl&) override { return true; }
        bool open(const QUrl&) override { return false; }
        // This reason ends up in brackets inside the message, so the user reads why the opening
        // failed as well as the address.
        QString failureText() const override {
            return QStringLiteral("le programme chargé d'ouvrir l'adresse s'est arrêté avec le code 1");
        }
    } opener;
    LinkOpener::install(&opener);
    store(user.id, {said(QStringLiteral("assistant"), QStringLiteral("Va sur (https://vantrel.fr/aide) !"))});
    openChat();
    auto* bubble = qobject_cast<QLabel*>(find(QStringLiteral("chatBubbleText")));
    ASSERT_NE(bubble, nullptr);
    emit bubble->linkActivated(QStringLiteral("https://vantrel.fr/aide"));
    LinkOpener::install(nullptr);
    const QString said = QStringLiteral(
        "Le navigateur n'a pas pu ouvrir le lien (le programme chargé d'ouvrir l'adresse s'est arrêté avec "
        "le code 1). Ouvrez cette adresse : https://vantrel.fr/aide");
    EXPECT_EQ(shownSnack(screen.get()), said);
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
    // Its reading time is over: it stays until the user has seen it.
    endShownSnack(screen.get());
    // Same text after its time has run out; only the explicit close below removes it, and then no
    // bar is left.
    EXPECT_EQ(shownSnack(screen.get()), said);
    EXPECT_TRUE(closeShownSnack(screen.get()));
    EXPECT_EQ(shownSnack(screen.get()), QString());
}

// ------------------------------------------------------------------------------------- attaching

struct AttachCase {
    // Suffix of the test's name; the file name below decides by its extension whether the case is
    // about a picture or a text file.
    const char* name;
    const char* fileName;
    // Size in bytes of the file under test. The files attached beforehand have small fixed sizes,
    // so they never meet the size limits.
    qint64 size;
    // These two counts say how many attachments are pending before the file under test is chosen.
    int picturesBefore;
    int filesBefore;
    QString refusal;  // empty: accepted
};

// Adds files of any chosen size and the complete way through the chooser to the chat fixture. It
// is separate from ChatAttach so that tests without a parameter can use it too.
class ChatAttachTest : public ChatTabTest {
protected:
    QTemporaryDir dir;
    // Creates a file of exactly `size` bytes and returns its path. A picture name gets a small PNG
    // at the front, whatever its extension, and zero bytes behind it; other names get zero bytes
    // only, which are still valid UTF-8.
    QString makeFile(const QString& name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        if (ChatAttachments::imageMimeType(ChatAttachments::extensionOf(name))) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::blue);  // a few dozen bytes, the same every time
            picture.save(&buffer, "PNG");
            // left() keeps small sizes exact. For a size below the PNG's length the picture is cut
            // short and `size` drops to 0, so nothing is added afterwards; otherwise `size` is
            // left holding the padding still needed.
            file.write(png.left(size));
            size -= std::min<qint64>(size, png.size());
        }
        file.resize(file.size() + size);  // sparse: sizes beyond a few bytes cost nothing
        return path;
    }
    // Takes one file through the button, as a user would. Each call queues one answer for one
    // chooser, and it returns only when the module has finished, so the caller can check the
    // pending lists or the message at once.
    void attach(const QString& path) {
        chooser.answers.push_back(path);
        click(QStringLiteral("chatAttachButton"));
        VANTREL_EVENTUALLY(!module()->chatAttaching());
        settle();
    }
};

// Adds the table of limits to the attachment helpers.
class ChatAttach : public ChatAttachTest, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(ChatAttach, TakesOrRefusesTheFileWithItsMessage) {
    const AttachCase& c = GetParam();
    openChat();
    // The files attached beforehand get numbered names, p0.png, p1.png and so on, so none
    // overwrites another.
    for (int i = 0; i < c.picturesBefore; ++i) attach(makeFile(QStringLiteral("p%1.png").arg(i), 100));
    for (int i = 0; i < c.filesBefore; ++i) attach(makeFile(QStringLiteral("f%1.txt").arg(i), 10));
    // If the files attached beforehand were not all taken, the limit would not be reached and the
    // result below would mean nothing.
    ASSERT_EQ(module()->chatPendingImages().size(), c.picturesBefore);
    ASSERT_EQ(module()->chatPendingFiles().size(), c.filesBefore);

    attach(makeFile(QString::fromUtf8(c.fileName), c.size));
    // The two lists are added up because a case does not say which kind it attaches. A refusal
    // must leave the sum unchanged, so it may not push out an earlier file either.
    const qsizetype pending = module()->chatPendingImages().size() + module()->chatPendingFiles().size();
    if (c.refusal.isEmpty()) {
        EXPECT_EQ(pending, c.picturesBefore + c.filesBefore + 1);
    } else {
        EXPECT_EQ(pending, c.picturesBefore + c.filesBefore);
        EXPECT_EQ(snack(), c.refusal);
    }
    // The last chooser opened is the one for the file under test. It is checked in refused cases
    // too, since the limits do not keep the chooser from opening.
    const FakeChooserDialog& asked = *chooser.dialogs.back();
    EXPECT_EQ(asked.title, QStringLiteral("Joindre un fichier à Zuvez"));
    EXPECT_EQ(asked.type, FileType::Custom);
    EXPECT_EQ(asked.extensions, ChatAttachments::extensions());
}

// Each limit is tested on both sides. The fourth picture and the third file are the last accepted.
// In bytes, 6 * 1024 * 1024 = 6291456 and 300 * 1024 = 307200 still pass, and one more is refused.
INSTANTIATE_TEST_SUITE_P(Limits, ChatAttach,
                         ::testing::Values(AttachCase{"FourthPicture", "d.png", 100, 3, 0, {}},
                                           AttachCase{"FifthPicture", "e.png", 100, 4, 0,
                                                      QStringLiteral("Maximum 4 images par message.")},
                                           AttachCase{"ThirdFile", "c.json", 10, 0, 2, {}},
                                           AttachCase{"FourthFile", "d.log", 10, 0, 3,
                                                      QStringLiteral("Maximum 3 fichiers par message.")},
                                           AttachCase{"PictureAtTheLimit", "big.png", 6'291'456, 0, 0, {}},
                                           AttachCase{"PictureOneByteOver", "big.png", 6'291'457, 0, 0,
                                                      QStringLiteral("Image trop volumineuse (max 6 Mo).")},
                                           AttachCase{"FileAtTheLimit", "big.txt", 307'200, 0, 0, {}},
                                           AttachCase{
                                               "FileOneByteOver", "big.txt", 307'201, 0, 0,
                                               QStringLiteral("Fichier trop volumineux (max 300 Ko).")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatAttachTest, AnUpperCaseExtensionIsAPictureAndALatin1TextIsRefused) {
    openChat();
    // The extension is matched whatever its case. makeFile() writes PNG bytes here, cut to 50, yet
    // the type is image/jpeg: it comes from the name, not from the content.
    attach(makeFile(QStringLiteral("PHOTO.JPG"), 50));
    ASSERT_EQ(module()->chatPendingImages().size(), 1);
    EXPECT_EQ(module()->chatPendingImages().first().mimeType, QStringLiteral("image/jpeg"));

    const QString latin1 = dir.filePath(QStringLiteral("ancien.txt"));
    {
        QFile file(latin1);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // In UTF-8 the byte E9 opens a sequence of three, but a blank follows it, so the text is
        // invalid and the file must be refused rather than shown with replaced letters.
        file.write("caf\xE9 cr\xE8me");
    }
    attach(latin1);
    EXPECT_TRUE(module()->chatPendingFiles().isEmpty());
    EXPECT_EQ(snack(), QStringLiteral("Ce fichier ne peut pas être lu comme texte."));
}

TEST_F(ChatAttachTest, ACancelledChooserAddsNothingAndAPictureAloneIsSentWithoutABubble) {
    answerWith("Belle image");
    openChat();
    // An empty optional stands for a chooser closed without a choice.
    chooser.answers.push_back(std::nullopt);
    click(QStringLiteral("chatAttachButton"));
    VANTREL_EVENTUALLY(!module()->chatAttaching());
    EXPECT_TRUE(module()->chatPendingImages().isEmpty());

    // One picture and one text file, with the input field left empty: attachments alone are enough
    // to send.
    attach(makeFile(QStringLiteral("capture.png"), 100));
    attach(makeFile(QStringLiteral("config.ini"), 10));
    EXPECT_TRUE(visible(QStringLiteral("chatPendingPictures")));
    EXPECT_EQ(findAll(QStringLiteral("chatPendingFile")).size(), 1);
    click(QStringLiteral("chatSendButton"));
    waitForAnswer();
    // Sending moves the attachments from the pending lists into the message, so the next message
    // starts without them.
    EXPECT_TRUE(module()->chatPendingImages().isEmpty());
    EXPECT_FALSE(visible(QStringLiteral("chatPendingPictures")));
    const AiChatMessage& sent = module()->chatMessages().first();
    EXPECT_EQ(sent.content, QString());
    EXPECT_EQ(sent.images.size(), 1);
    EXPECT_EQ(sent.files.first().fileName, QStringLiteral("config.ini"));
    EXPECT_EQ(bubbleTexts(), (QStringList{QStringLiteral("<none>"), QStringLiteral("Belle image")}));
    EXPECT_EQ(findAll(QStringLiteral("chatPicture")).size(), 1);
    // The same attachments must reach the service, inside the message they belong to and not
    // beside it.
    const WireJson message = web->lastRequest()->json()["messages"][0];
    EXPECT_EQ(message["images"][0]["mimeType"], "image/png");
    EXPECT_EQ(message["files"][0]["fileName"], "config.ini");
}

TEST_F(ChatAttachTest, TheCrossesRemoveOnePendingPictureOrFile) {
    openChat();
    attach(makeFile(QStringLiteral("a.png"), 100));
    attach(makeFile(QStringLiteral("b.gif"), 100));
    attach(makeFile(QStringLiteral("notes.md"), 10));
    // Removing the first of two pictures must leave the second. The types tell them apart: a.png
    // would be image/png, b.gif is image/gif.
    click(findAll(QStringLiteral("chatRemovePicture")).value(0));
    ASSERT_EQ(module()->chatPendingImages().size(), 1);
    EXPECT_EQ(module()->chatPendingImages().first().mimeType, QStringLiteral("image/gif"));
    click(QStringLiteral("chatRemoveFile"));
    EXPECT_TRUE(module()->chatPendingFiles().isEmpty());
    EXPECT_FALSE(visible(QStringLiteral("chatPendingFiles")));
}

// Keeps the attachments fixed while a message is on its way.
TEST_F(ChatAttachTest, NoAttachingWhileASendIsUnderWay) {
    Reply slow = Reply::json(WireJson{{"response", "ok"}});
    slow.delay = 500ms;
    web->on("POST", kChatRoute, slow);
    openChat();
    typeAndSend(QStringLiteral("Salut"));
    // Counted before the call, so the check is about a new chooser and does not depend on how many
    // were opened earlier.
    const size_t asked = chooser.dialogs.size();
    // The button is disabled during a send, so a click would prove nothing; calling the method
    // directly tests the check inside it.
    await(module()->_chatAttachFile());
    EXPECT_EQ(chooser.dialogs.size(), asked);
    // Lets the delayed reply arrive before the screen and the fake service are taken down.
    waitForAnswer();
}

}  // namespace chat_tab_test
}  // namespace vantrel::testing
