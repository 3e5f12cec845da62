#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/ai_chat_message.h"
#include "app/screens/boost/boost_tab_module.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::boosttabs {

// Who talks with the assistant now: the token the call carries (empty when signed out) and the id that
// names the history file and is sent as "username" (the account user name while signed in, else the
// local display name).
struct ChatUser {
    QString token;
    QString id;
};

// What the chat reads of the application around it; tests answer in its place.
struct ChatServices {
    std::function<ChatUser()> currentUser;

    // The state object's account and display name; nobody (empty token and id) without one.
    static ChatServices live(BoostScreenEnvironment& environment);
};

// Tab 26, "Chat IA": the conversation with the assistant "Zuvez". The conversation, the pending
// attachments, the input's text and the flags live here with the screen, so an answer awaited goes on
// while the user visits other tabs and coming back shows it as it is; a new boost screen loads the
// history again.
//
// One user's conversation is never shown to another: the conversation belongs to the user whose history
// was loaded, and when the account or display name changes (checked at every build of the view, every
// send and every change of the state object) it is put away, with the pending attachments and the
// input, and the new user's history is loaded. An answer that arrives for the user who left is saved
// to that user's history and not shown.
class ChatModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit ChatModule(const BoostModuleContext& context, ChatServices services);

    QList<int> tabIds() const override { return {kChatTab}; }
    // The view; its first build starts the history load.
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // --- Hooks ---
    // Each showing of the tab ends at the newest message, after the next frame.
    void tabShown(int tabId) override;
    // The screen's end: the input, its focus and the list's scroll are released; an answer still on its
    // way is dropped and nothing more is saved.
    void screenClosing(int tabId) override;

    // --- Operations, public under their design names ---
    // Loads the user's history, once per user and screen.
    QCoro::Task<> _loadChatHistory();
    // Sends one message: the trimmed text and the pending attachments. Nothing for a blank text with no
    // attachment, nor while a send is under way.
    QCoro::Task<> _chatSendMessage(QString text);
    // Lets the user choose one file and adds it to the pending pictures or files; refusals are told in a
    // 4 s message. What fails unexpectedly is raised to the caller once the flag is down.
    QCoro::Task<> _chatAttachFile();
    // Asks, then deletes the user's history and empties the conversation (pending attachments, the
    // input and a send under way stay).
    QCoro::Task<> _chatClear();
    // Asks the shown view, if any, to scroll smoothly to the newest message after the next frame.
    void _chatScrollToBottom();

    // --- What the view changes ---
    void removePendingImage(int index);
    void removePendingFile(int index);
    void setChatInput(const QString& text) { _chatInput = text; }
    // A navigation chip: selects the tab as its navigation item would.
    void openTab(int tabId);
    // An error of the tab's views: it stays until closed or until the next message, and goes with the tab.
    void showFailure(const QString& text) { host().showFailure(text); }
    // The state object changed: a new account or display name puts the conversation away.
    void checkUser();

    // --- State, as the views read it ---
    const QList<AiChatMessage>& chatMessages() const { return _chatMessages; }
    bool chatSending() const { return _chatSending; }
    bool chatHistoryLoaded() const { return _chatHistoryLoaded; }
    bool chatAttaching() const { return _chatAttaching; }
    const QList<ChatImageAttachment>& chatPendingImages() const { return _chatPendingImages; }
    const QList<ChatFileAttachment>& chatPendingFiles() const { return _chatPendingFiles; }
    const QString& chatInput() const { return _chatInput; }
    // The user whose conversation this is.
    const QString& chatUserId() const { return _chatOwner; }
    // Changes whenever the conversation is replaced rather than grown (a load, a clear, another user), so
    // a view appends bubbles while it stays the same and rebuilds them all when it changes.
    int conversationGeneration() const { return _conversationGeneration; }

    // A picture of the conversation, decoded once for the screen's life; none when its data is not a
    // picture (a damaged history), which the view shows as a placeholder.
    std::optional<QPixmap> picture(const ChatImageAttachment& image);

signals:
    // The view empties and focuses its input (a message went out).
    void inputCleared();
    // The view scrolls to the newest message.
    void scrollToBottomRequested();

private:
    ChatUser currentUser();
    void putConversationAway();
    void emitChangedAndScroll();
    QCoro::Task<> saveConversation(QString userId, QList<AiChatMessage> conversation);

    ChatServices _services;

    QList<AiChatMessage> _chatMessages;
    bool _chatSending = false;
    bool _chatHistoryLoaded = false;
    QString _chatInput;
    QList<ChatImageAttachment> _chatPendingImages;
    QList<ChatFileAttachment> _chatPendingFiles;
    bool _chatAttaching = false;

    QString _chatOwner;
    int _conversationGeneration = 0;
    // While the history is being read, an answer's save waits for it: saving the few messages sent
    // meanwhile would replace the whole stored conversation.
    bool _historyLoading = false;
    bool _saveAfterLoad = false;
    bool _closing = false;
    QHash<QString, std::optional<QPixmap>> _pictures;
};

std::unique_ptr<BoostTabModule> makeChatModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
