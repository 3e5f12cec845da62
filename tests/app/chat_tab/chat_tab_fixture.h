#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/screens/boost/tabs/chat/chat_module.h"
#include "app/screens/boost/tabs/chat/chat_tab.h"
#include "app/services/ai_chat_service.h"
#include "app/services/web_client.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_file_chooser.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/shown_widgets.h"
#include "tests/support/temp_home.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocumentFragment>

#include <memory>
#include <optional>

namespace vantrel::testing {

using Reply = FakeWebService::Reply;
using WireJson = FakeWebService::Json;

inline const std::string kChatRoute = "/api/ai.php?action=chat";

// A shown boost screen on the chat tab, over a temporary home (the history files), the fake web service
// (the assistant) and a fake file chooser. `user` is who chats; change it to play a sign-in.
class ChatTabTest : public BoostScreenTest {
protected:
    TempHome home;
    std::unique_ptr<FakeWebService> web = std::make_unique<FakeWebService>();
    FakeFileChooser chooser;
    boosttabs::ChatUser user{QString(), QStringLiteral("Zoé")};

    void TearDown() override {
        screen.reset();
        setWebTimeoutCapForTesting(std::nullopt);
        web.reset();
    }

    // Answers every message with `text`.
    void answerWith(const std::string& text) {
        web->on("POST", kChatRoute, Reply::json(WireJson{{"response", text}}));
    }

    void openChat(int width = 1100, int height = 720) {
        tabModules = {boosttabs::makeOverviewModule,
                      [this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          boosttabs::ChatServices services;
                          services.currentUser = [this] { return user; };
                          return std::make_unique<boosttabs::ChatModule>(c, std::move(services));
                      }};
        open();
        // The attachment messages float over the window's message area, as in the application.
        screen->setProperty("vantrelMessageArea", true);
        screen->resize(width, height);
        screen->show();
        showChat();
    }
    void showChat() {
        await(screen->_selectTab(kChatTab));
        settle();
        VANTREL_EVENTUALLY(module()->chatHistoryLoaded() && view());
        settle();
    }

    boosttabs::ChatModule* module() const {
        return screen ? screen->findChild<boosttabs::ChatModule*>() : nullptr;
    }
    boosttabs::ChatTab* view() const { return screen ? screen->findChild<boosttabs::ChatTab*>() : nullptr; }
    QWidget* find(const QString& name) const { return shownChild(view(), name); }
    QList<QWidget*> findAll(const QString& name) const { return shownChildren(view(), name); }
    bool visible(const QString& name) const {
        QWidget* widget = find(name);
        return widget && widget->isVisible();
    }
    QPlainTextEdit* input() const { return qobject_cast<QPlainTextEdit*>(find(QStringLiteral("chatInput"))); }

    void click(QWidget* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    void click(const QString& name) { click(find(name)); }

    // Types the text into the field and presses Enter.
    void typeAndSend(const QString& text) {
        QPlainTextEdit* field = input();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
    // Waits until no answer is awaited any more.
    void waitForAnswer() {
        VANTREL_EVENTUALLY(!module()->chatSending());
        settle();
    }

    // The texts of the shown bubbles, in order.
    QStringList bubbleTexts() const {
        QStringList out;
        for (QWidget* row : findAll(QStringLiteral("chatMessageRow"))) {
            auto* bubble = row->findChild<QLabel*>(QStringLiteral("chatBubbleText"));
            out << (bubble ? QTextDocumentFragment::fromHtml(bubble->text()).toPlainText()
                           : QStringLiteral("<none>"));
        }
        return out;
    }
    QStringList contents() const {
        QStringList out;
        for (const AiChatMessage& message : module()->chatMessages()) out << message.content;
        return out;
    }

    // The history file of `id` as stored, none when there is none.
    std::optional<QByteArray> historyFile(const QString& id) const {
        QFile file(AiChatService::_historyPath(id));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    }
    QStringList storedContents(const QString& id) const {
        QStringList out;
        for (const AiChatMessage& message : await(AiChatService::loadHistory(id))) out << message.content;
        return out;
    }
    void store(const QString& id, const QList<AiChatMessage>& messages) const {
        await(AiChatService::saveHistory(id, messages));
    }

    static AiChatMessage said(const QString& role, const QString& content) {
        return AiChatMessage{role, content, nowMicros(), {}, {}};
    }

    // The newest attachment message over the screen; the empty text when none is left.
    QString snack() const {
        const QList<QLabel*> shown = screen->findChildren<QLabel*>(QStringLiteral("snackBar"));
        return shown.isEmpty() ? QString() : shown.last()->text();
    }
};

}  // namespace vantrel::testing
