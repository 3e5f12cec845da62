#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace vantrel::boosttabs {

class ChatModule;

namespace chatview {
class ChatInput;
}

// The view of tab 26, "Chat IA": the header, the welcome or the message list, the pending pictures and
// files, the tip with its suggestions and the input row. It shows the module's state as it is now:
// bubbles are added as the conversation grows and all rebuilt only when it is replaced (a load, a clear,
// another user); the input field stays while the view lives.
class ChatTab final : public QWidget {
    Q_OBJECT
public:
    ChatTab(ChatModule& module, QWidget* parent = nullptr);

    // Scrolls the message list smoothly to its end (300 ms, easing out); nothing while it is not shown.
    void _chatScrollToBottom();

private:
    void refresh();
    QWidget* header();
    QWidget* welcome();
    QWidget* messageList();
    QWidget* tips();
    QWidget* inputRow();
    QWidget* _chatSuggestion(const QString& text);
    void syncMessages();
    void syncPending();
    void fade(QGraphicsOpacityEffect* effect, bool enabled);
    void sendInput();

    ChatModule& _module;
    QToolButton* _clear = nullptr;
    QGraphicsOpacityEffect* _clearFade = nullptr;
    QWidget* _welcome = nullptr;
    QScrollArea* _list = nullptr;
    QVBoxLayout* _rows = nullptr;
    int _shownGeneration = -1;
    qsizetype _shownCount = 0;
    QPointer<QWidget> _typing;
    QVariantAnimation* _scroll = nullptr;
    bool _atEnd = true;
    QWidget* _pendingPictures = nullptr;
    QWidget* _pendingFiles = nullptr;
    QString _pendingKey;
    QWidget* _tips = nullptr;
    QToolButton* _attach = nullptr;
    QWidget* _attachSpinner = nullptr;
    QGraphicsOpacityEffect* _attachFade = nullptr;
    chatview::ChatInput* _input = nullptr;
    QToolButton* _send = nullptr;
    QGraphicsOpacityEffect* _sendFade = nullptr;
};

}  // namespace vantrel::boosttabs
