#pragma once

#include "app/models/ai_chat_message.h"

#include <QColor>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QSequentialAnimationGroup;

// The chat tab's small views: the mascot, the typing indicator, the input field and one message's row.
namespace vantrel::boosttabs::chatview {

// The chat's own accent (indigo): the user's bubbles, links, chips and the typing dots.
inline const QColor kChatAccent = QColor::fromRgba(0xFF818CF8);

// A rounded chip in the chat's accent: the suggestions and the navigation chips.
QPushButton* accentChip(const QString& text, const QString& objectName, QWidget* parent);

// The mascot in a circle of `size` pixels; none when the picture cannot be drawn.
std::optional<QPixmap> mascot(int size, qreal devicePixelRatio);
// The mascot, or the robot outline in a circle when it cannot be drawn.
QWidget* mascotView(int size, QWidget* parent);

// One dot of the typing indicator: its opacity runs 0.3 → 1.0 → 0.3 (600 ms each way, ease in and out)
// for as long as it lives, starting `delayMs` after it was made.
class ChatDot final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal level READ level WRITE setLevel)
public:
    ChatDot(int delayMs, QColor color, QWidget* parent = nullptr);
    qreal level() const { return _level; }
    void setLevel(qreal level);
    bool running() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void start();

    QColor _color;
    qreal _level = 0.3;
    QSequentialAnimationGroup* _pulse = nullptr;
};

// The mascot and a dark bubble with three pulsing dots: an answer is on its way.
QWidget* typingIndicator(QWidget* parent);

// The message field: grows from one line to four, then scrolls; Enter sends, Shift+Enter breaks the
// line.
class ChatInput final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChatInput(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    int shownLines() const;

signals:
    void submitted(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitLines();
    int _lines = 1;
};

// What a message's row needs of the tab around it.
struct BubbleContext {
    QString userId;  // its first letter is the user's avatar
    // The decoded picture of an attachment; none for a damaged one.
    std::function<std::optional<QPixmap>(const ChatImageAttachment&)> picture;
    // A navigation chip was clicked: the tab to select.
    std::function<void(int tabId)> openTab;
    // A link of an answer did not open: the tab's error, shown until the user has seen it.
    std::function<void(const QString& text)> failed;
};

// One message's row: the assistant's on the left after the mascot, the user's on the right before the
// avatar; pictures, file chips, the text bubble (when there is text to show), navigation chips and the
// time.
QWidget* messageBubble(const AiChatMessage& message, const BubbleContext& context, QWidget* parent);

// A rounded thumbnail of `size` pixels, or a placeholder for a picture that cannot be shown.
QWidget* pictureThumbnail(const std::optional<QPixmap>& picture, int size, QWidget* parent);

// The upper-case first character of the user id in a circle; "U" for an empty id.
QString avatarLetter(const QString& userId);

}  // namespace vantrel::boosttabs::chatview
