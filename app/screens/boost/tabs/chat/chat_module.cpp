/*
 * Keeps the conversation with the assistant and moves it between the view, the stored history and
 * the chat service. Building the view checks the user and starts the history load; a send appends
 * the question, waits for the answer, appends it and saves the whole list, or leaves the save to a
 * load still running. The work is done in coroutines, so the module, the screen or the user may be
 * gone when a wait ends: a guarded pointer, _closing, _chatOwner and _conversationGeneration tell
 * whether a result still belongs here. Views learn of changes through signals sent after the state
 * is updated.
 */
#include "app/screens/boost/tabs/chat/chat_module.h"

#include "app/common/iso_time.h"
#include "app/common/worker_task.h"
#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/tabs/chat/chat_tab.h"
#include "app/services/ai_chat_service.h"
#include "app/services/chat_attachments.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/safe_file_picker.h"
#include "app/widgets/snack_bar.h"

#include <QDebug>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <stdexcept>
#include <utility>

namespace vantrel::boosttabs {

namespace {

constexpr const char* kTag = "[Chat]";
constexpr int kAttachmentMessageMs = 4000;

// Plain functions, not lambdas inside the coroutines: GCC 12 mishandles those.
QCoro::Task<ChatAttachments::Outcome> readAttachment(const QString& path, int images, int files) {
    // The lambda holds its own copies of the path and counts, so the worker does not depend on the
    // caller's string staying alive.
    return onWorker([path, images, files] { return ChatAttachments::read(path, images, files); });
}

QCoro::Task<std::optional<QString>> pickAttachment() {
    return SafeFilePicker::pickFiles(QStringLiteral("Joindre un fichier à Zuvez"), FileType::Custom,
                                     ChatAttachments::extensions());
}

QCoro::Task<bool> askClear(QWidget* parent) {
    BoostConfirmArgs args;
    args.title = QStringLiteral("Effacer la conversation ?");
    args.text = QStringLiteral("L'historique sera supprimé définitivement. Zuvez repartira de zéro.");
    args.confirmLabel = QStringLiteral("Effacer");
    args.objectName = QStringLiteral("chatClearDialog");
    args.destructive = true;
    return showBoostConfirmDialog(parent, std::move(args));
}

}  // namespace

// The user is looked up again at each call, so a change of account shows at the next one. The
// environment is captured by reference and must outlive these services. Without a provider the
// user is empty; otherwise token and id are taken in the same call, so they belong together.
ChatServices ChatServices::live(BoostScreenEnvironment& environment) {
    ChatServices services;
    services.currentUser = [&environment] {
        const VantrelProvider* provider = environment.stateObject();
        if (!provider) return ChatUser{};
        const QString token = provider->accountToken();
        return ChatUser{token,
                        AiChatService::_chatUserId(token, provider->accountUsername(), provider->userName())};
    };
    return services;
}

// Without a provider at this point there is nothing to connect to; a change of user is then
// noticed by the checkUser() calls made when the view is built and before a send.
ChatModule::ChatModule(const BoostModuleContext& context, ChatServices services)
    : BoostTabModule(context), _services(std::move(services)) {
    if (VantrelProvider* provider = environment().stateObject())
        connect(provider, &VantrelProvider::changed, this, &ChatModule::checkUser);
}

QWidget* ChatModule::buildTabView(int, QWidget* parent) {
    // Before the view is made, so that it is never built on the conversation of a user who has
    // left.
    checkUser();
    auto* view = new ChatTab(*this, parent);
    // Runs at every build of the view; once a load has begun for this conversation,
    // _loadChatHistory() returns at once.
    startTabWork(_loadChatHistory());
    return view;
}

void ChatModule::tabShown(int) {
    _chatScrollToBottom();
}

void ChatModule::screenClosing(int) {
    // What the views borrowed goes with them; what comes back after this is dropped.
    _closing = true;
    _chatInput.clear();
}

ChatUser ChatModule::currentUser() {
    return _services.currentUser ? _services.currentUser() : ChatUser{};
}

// Compares the current user with the owner of the conversation. Until a history load has begun the
// owner just follows the user; after that, a different id empties the conversation. The owner is
// replaced before changed() is sent, so whoever reacts to the signal finds the empty conversation
// and its new owner already in step.
void ChatModule::checkUser() {
    if (_closing) return;
    const QString id = currentUser().id;
    if (!_chatHistoryLoaded) {
        _chatOwner = id;
        return;
    }
    if (id == _chatOwner) return;
    qDebug().noquote() << kTag << "another user: the conversation is put away";
    putConversationAway();
    _chatOwner = id;
    emit changed();
    // The view shown, if any, asks for the new user's history when it rebuilds; without a view, the
    // next build does.
    if (host().currentTab() == kChatTab) startTabWork(_loadChatHistory());
}

// Empties all that belongs to the owner. The new generation makes a load still waiting discard its
// result. _chatSending is left as it is: the send that set it clears it when its answer comes, and
// until then no other send starts.
void ChatModule::putConversationAway() {
    _chatMessages.clear();
    _chatPendingImages.clear();
    _chatPendingFiles.clear();
    _chatInput.clear();
    _chatHistoryLoaded = false;
    _historyLoading = false;  // a load still running was for the user who left
    _saveAfterLoad = false;
    _pictures.clear();
    ++_conversationGeneration;
}

void ChatModule::emitChangedAndScroll() {
    emit changed();
    _chatScrollToBottom();
}

void ChatModule::_chatScrollToBottom() {
    // Waits for the next turn of the event loop, so the slots that changed() called directly have
    // finished before the view is asked to scroll. With the module as context the timer is dropped
    // if the module goes first; _closing is read when it fires, not when it is set.
    QTimer::singleShot(0, this, [this] {
        if (!_closing) emit scrollToBottomRequested();
    });
}

QCoro::Task<> ChatModule::_loadChatHistory() {
    QPointer self(this);
    if (_chatHistoryLoaded || _closing) co_return;
    // Set before the wait, not after it: a second view built during the read would otherwise start
    // a second load and the stored messages would appear twice.
    _chatHistoryLoaded = true;
    _historyLoading = true;
    const QString userId = currentUser().id;
    _chatOwner = userId;
    // Noted before the wait and compared after it, to tell whether the conversation was put away
    // or cleared in between.
    const int generation = _conversationGeneration;
    AiChatService::HistoryRead read = co_await AiChatService::loadHistoryRead(userId);
    // The pointer is tested first, since _closing is a member and cannot be read once the module
    // is gone.
    if (!self || _closing) co_return;
    // Put away meanwhile (another user, a clear): this history is not the conversation any more.
    if (generation != _conversationGeneration || userId != _chatOwner) co_return;
    _historyLoading = false;
    QList<AiChatMessage> loaded = std::move(read.messages);
    // What could not be read is said, never dropped in silence: the conversation shown is not all of it.
    if (const QString notice = AiChatService::_historyNoticeText(read); !notice.isEmpty())
        host().showFailure(notice);
    // Messages sent while the file was read are newer than all of it.
    loaded.append(_chatMessages);
    // With 20 stored messages and 2 sent during the read, the list becomes those 20 followed by
    // the 2.
    _chatMessages = std::move(loaded);
    ++_conversationGeneration;
    emitChangedAndScroll();
    // An answer that came during the read left its save to this point, so what is saved is the
    // joined list and not just the new messages. The exchange clears the request, so it is served
    // once.
    if (std::exchange(_saveAfterLoad, false)) startTabWork(saveConversation(_chatOwner, _chatMessages));
}

// Both arguments are taken by value and live in the coroutine, so the module's own list may change
// or be cleared while the save is under way.
QCoro::Task<> ChatModule::saveConversation(QString userId, QList<AiChatMessage> conversation) {
    co_await AiChatService::saveHistory(std::move(userId), std::move(conversation));
}

// Sends the typed text with the pending attachments; blank text is accepted if there is at least
// one attachment. One send runs at a time. The question is shown at once and the answer is added
// when it arrives.
QCoro::Task<> ChatModule::_chatSendMessage(QString text) {
    QPointer self(this);
    const QString trimmed = text.trimmed();
    if (_closing || _chatSending) co_return;
    if (trimmed.isEmpty() && _chatPendingImages.isEmpty() && _chatPendingFiles.isEmpty()) co_return;
    // Before the message is appended: if the user has changed, the old conversation must be
    // emptied first, or this message would be added to it and then lost with it.
    checkUser();
    const ChatUser user = currentUser();

    AiChatMessage message{QStringLiteral("user"), trimmed, nowMicros(), _chatPendingImages,
                          _chatPendingFiles};
    _chatMessages.append(std::move(message));
    // Set before changed(), so a view rebuilt by that signal already finds the send in progress
    // and the attachments gone.
    _chatSending = true;
    _chatPendingImages.clear();
    _chatPendingFiles.clear();
    _chatInput.clear();
    emit changed();
    emit inputCleared();
    _chatScrollToBottom();

    // Taken after the append, so the new question is in the list the window is cut from.
    const QList<AiChatMessage> window = AiChatService::_requestWindow(_chatMessages);
    const AiChatService::UserInfo userInfo =
        AiChatService::_userInfo(user.id, nowMicros(), host().currentTab());
    // What the sender's history holds if the user changes before the answer comes.
    const QList<AiChatMessage> sendersConversation = _chatMessages;
    QString answer = co_await AiChatService::sendMessage(user.token, window, userInfo);
    if (!self || _closing) co_return;

    AiChatMessage reply{QStringLiteral("assistant"), std::move(answer), nowMicros(), {}, {}};
    // Before the test of the owner, so that both ways out allow sending again.
    _chatSending = false;
    if (user.id != _chatOwner) {
        // The sender left: the answer is theirs, kept in their history and shown to nobody else.
        QList<AiChatMessage> theirs = sendersConversation;
        theirs.append(std::move(reply));
        emit changed();
        co_await saveConversation(user.id, std::move(theirs));
        co_return;
    }
    _chatMessages.append(std::move(reply));
    emitChangedAndScroll();
    // The stored messages are not in the list yet, so saving now would hand over an incomplete
    // conversation; _loadChatHistory() saves once it has joined the two.
    if (_historyLoading) {
        _saveAfterLoad = true;
        co_return;
    }
    co_await saveConversation(user.id, _chatMessages);
}

// Lets the user pick one file, reads it on a worker and adds it to the pending images or files.
// Only one such pick runs at a time, and none starts while a send is waiting.
QCoro::Task<> ChatModule::_chatAttachFile() {
    QPointer self(this);
    if (_chatAttaching || _chatSending || _closing) co_return;
    _chatAttaching = true;
    emit changed();

    std::optional<QString> path;
    // An error is kept here rather than thrown where it occurs: _chatAttaching must first be
    // cleared and changed() sent, or the test at the top would turn away every later attachment.
    QString failure;
    try {
        path = co_await pickAttachment();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    ChatAttachments::Outcome outcome;
    // No path or an empty one means nothing was picked: the flag is reset below without any
    // message.
    if (failure.isEmpty() && path && !path->isEmpty()) {
        try {
            outcome =
                co_await readAttachment(*path, int(_chatPendingImages.size()), int(_chatPendingFiles.size()));
        } catch (const std::exception& e) {
            outcome.kind = ChatAttachments::Outcome::Kind::Failed;
            outcome.message = QString::fromUtf8(e.what());
        }
        if (!self) co_return;
        switch (outcome.kind) {
            case ChatAttachments::Outcome::Kind::Image:
                // The limits again: a send during the read may have emptied the lists, never filled them.
                if (_chatPendingImages.size() < ChatAttachments::kMaxImages)
                    _chatPendingImages.append(std::move(outcome.image));
                break;
            case ChatAttachments::Outcome::Kind::File:
                if (_chatPendingFiles.size() < ChatAttachments::kMaxFiles)
                    _chatPendingFiles.append(std::move(outcome.file));
                break;
            case ChatAttachments::Outcome::Kind::Refused:
                // A refusal is told to the user here and ends normally, whereas a failed read
                // joins the picker's errors and is thrown at the end.
                if (!_closing) SnackBar::show(&host().widget(), outcome.message, kAttachmentMessageMs);
                break;
            case ChatAttachments::Outcome::Kind::Failed:
                failure = outcome.message;
                break;
        }
    }
    _chatAttaching = false;
    emit changed();
    if (!failure.isEmpty()) throw std::runtime_error("pièce jointe non lue : " + failure.toStdString());
}

// Asks for confirmation, then deletes the stored history and the messages in memory. Pending
// attachments and typed text are kept.
QCoro::Task<> ChatModule::_chatClear() {
    QPointer self(this);
    if (_closing) co_return;
    const bool confirmed = co_await askClear(&host().widget());
    if (!self || !confirmed || _closing) co_return;
    // Queued before any later save, so an answer that arrives after this is saved alone.
    startTabWork(AiChatService::clearHistory(_chatOwner));
    _chatMessages.clear();
    _pictures.clear();
    // Makes a load still waiting discard what it read. _chatHistoryLoaded stays true, so the next
    // build of the view does not read the history again.
    ++_conversationGeneration;
    // A load still running would bring the cleared messages back; what it was to save is gone too.
    _historyLoading = false;
    _saveAfterLoad = false;
    emit changed();
}

void ChatModule::openTab(int tabId) {
    if (!_closing) startTabWork(host().selectTab(tabId));
}

// An index outside the list, such as one from a view built before the list was emptied, is ignored
// and sends no signal.
void ChatModule::removePendingImage(int index) {
    if (index < 0 || index >= _chatPendingImages.size()) return;
    _chatPendingImages.removeAt(index);
    emit changed();
}

void ChatModule::removePendingFile(int index) {
    if (index < 0 || index >= _chatPendingFiles.size()) return;
    _chatPendingFiles.removeAt(index);
    emit changed();
}

// Decodes an attachment once and keeps the result under its base64 text, so equal images share one
// entry. Failures are kept too, as an empty optional: an unreadable picture is tried and logged
// once, not at each repaint. The entries go when the conversation is cleared or put away. QPixmap
// ties this to the GUI thread.
std::optional<QPixmap> ChatModule::picture(const ChatImageAttachment& image) {
    const auto found = _pictures.constFind(image.data);
    if (found != _pictures.constEnd()) return *found;
    std::optional<QPixmap> decoded;
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(image.data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty data decodes without error to no bytes, so it is ruled out separately. A character
    // outside the base64 alphabet fails the whole decoding instead of being skipped.
    if (bytes && !image.data.isEmpty()) {
        QImage picture;
        if (picture.loadFromData(*bytes)) decoded = QPixmap::fromImage(std::move(picture));
    }
    if (!decoded) qDebug().noquote() << kTag << "a picture of the conversation is not readable";
    _pictures.insert(image.data, decoded);
    return decoded;
}

// The services keep a reference to the context's environment, which must therefore outlive the
// module.
std::unique_ptr<BoostTabModule> makeChatModule(const BoostModuleContext& context) {
    return std::make_unique<ChatModule>(context, ChatServices::live(context.environment));
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_chat_module.cpp"
