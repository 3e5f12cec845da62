/*
 * Builds the widgets a chat conversation is made of: message rows, the typing indicator, the input
 * field and the small pictures and chips inside them. messageBubble does the main assembly: it
 * splits an assistant's answer into text and navigation markers, then stacks pictures, files,
 * text, chips and time on the speaker's side. The builders hand back plain QWidgets owned by the
 * parent they were given, and what a click must do later goes through callbacks copied out of
 * BubbleContext, so the context need not outlive the call. Pixmaps are drawn at the screen's pixel
 * ratio and tagged with it, so that sizes in the layouts stay logical. ChatDot and ChatInput are
 * the two classes with state of their own: one repeats an animation, the other refits its height
 * to its text.
 */
#include "app/screens/boost/tabs/chat/chat_views.h"

#include "app/common/web_address.h"
#include "app/platform/link_opener.h"
#include "app/screens/boost/tabs/chat/chat_markup.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

// Resources of a static library must be registered by hand before first use.
static void initChatAssets() {
    // Qt's macro cannot be used inside a namespace, which is why this wrapper stands at global
    // scope, ahead of the namespace that calls it.
    Q_INIT_RESOURCE(assets);
}

namespace vantrel::boosttabs::chatview {

using namespace boostview;

namespace {

const QString kMascotResource = QStringLiteral(":/vantrel/images/mascotte.svg");
const QColor kAssistantBubble{0x23, 0x26, 0x33};
// Room kept free on the side opposite the speaker, so that a long bubble does not run across the
// whole row.
constexpr int kSideRoom = 60;

// A bubble's text: as wide as its longest line when there is room, wrapped to the width it is given
// otherwise, and always as tall as its wrapped lines (the margins are the label's own, not a style
// sheet's padding, which the label leaves out of its height).
class BubbleText final : public QLabel {
public:
    explicit BubbleText(QWidget* parent) : QLabel(parent) {}
    // Lays the text out in a scratch document with the label's font to find its unwrapped width.
    // With the 14 px side margins messageBubble sets, an ideal width of 100.3 gives 101 + 14 + 14
    // + 2 = 131. The height is then asked for that same width, so the two agree.
    QSize sizeHint() const override {
        QTextDocument document;
        document.setDefaultFont(font());
        document.setDocumentMargin(0);
        // The text is read as HTML whatever the label's format says, so callers must give this
        // class rich text with its special characters escaped.
        document.setHtml(text());
        const QMargins margins = contentsMargins();
        const int width = int(std::ceil(document.idealWidth())) + margins.left() + margins.right() + 2;
        return QSize(width, heightForWidth(width));
    }
};

// A wrapping row that asks for the width of all its items on one line: beside a stretch it takes that
// width when there is room, and wraps within what it gets otherwise.
class FlowBox final : public QWidget {
public:
    FlowBox(int gap, QWidget* parent) : QWidget(parent), _gap(gap) {
        _flow = new FlowLayout(this, gap);
        _flow->setContentsMargins(0, 0, 0, 0);
    }
    void add(QWidget* item) { _flow->addWidget(item); }
    // Adds the gap before every item but the first: three items 50 wide with a gap of 6 ask for 50
    // + 56 + 56 = 162. An empty box asks for a width of 0.
    QSize sizeHint() const override {
        int width = 0;
        for (int i = 0; i < _flow->count(); ++i)
            width += _flow->itemAt(i)->sizeHint().width() + (i > 0 ? _gap : 0);
        return QSize(width, _flow->heightForWidth(width));
    }

private:
    FlowLayout* _flow;
    int _gap;
};

// The part on the message's side of the column: left for the assistant, right for the user.
void addSided(QVBoxLayout* column, QWidget* part, bool assistant) {
    auto* line = new QHBoxLayout();
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // The stretch takes the free width on the far side of the part: before it for the user, after
    // it for the assistant.
    if (!assistant) line->addStretch(1);
    line->addWidget(part);
    if (assistant) line->addStretch(1);
    column->addLayout(line);
}

// A transparent square of `size` logical pixels for the screen's pixel ratio.
QPixmap blank(int size, qreal dpr) {
    // The pixmap holds physical pixels: 36 logical pixels at a ratio of 1.5 make 54 by 54. Setting
    // the ratio afterwards lets painters work in logical coordinates from 0 to `size`.
    QPixmap out(QSize(size, size) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    return out;
}

// Smooth drawing inside `clip` only.
void clipSmoothly(QPainter& p, const QPainterPath& clip) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipPath(clip);
}

// Cuts `source` to a circle. The whole source is stretched onto the square without regard to its
// proportions, so it should be square already, as the one from mascot() is.
QPixmap circled(const QPixmap& source, int size, qreal dpr) {
    QPixmap out = blank(size, dpr);
    QPainter p(&out);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, size, size));
    clipSmoothly(p, clip);
    // The target is in logical pixels while the source rectangle is in the source's own pixels, so
    // the full resolution is used.
    p.drawPixmap(QRectF(0, 0, size, size), source, QRectF(source.rect()));
    return out;
}

QPixmap robotCircle(int size, qreal dpr) {
    QPixmap out = blank(size, dpr);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlphaScaled(kChatAccent, 0.18));
    p.drawEllipse(QRectF(0, 0, size, size));
    const int icon = std::max(8, size * 3 / 5);
    p.drawPixmap(QRect((size - icon) / 2, (size - icon) / 2, icon, icon),
                 namedIconPixmap(QStringLiteral("robot"), kChatAccent, icon, dpr));
    return out;
}

// The label is fixed to the logical size, so the pixmap must carry its pixel ratio; without it a
// high-density picture would be larger than the label and be cropped.
QLabel* pixmapLabel(const QPixmap& pixmap, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(pixmap);
    return label;
}

// A small pill: a document icon and the name cut to `nameWidth`.
QWidget* fileChip(const QString& name, int nameWidth, QWidget* parent) {
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("chatFileChip"));
    chip->setStyleSheet(
        QStringLiteral("QFrame#chatFileChip { background: %1; border: 1px solid %2; "
                       "border-radius: 8px; }")
            .arg(cssColor(withAlphaScaled(palette::kText, 0.06)), cssColor(palette::kHairline)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 5, 10, 5);
    row->setSpacing(6);
    row->addWidget(namedIconLabel(QStringLiteral("document"), kChatAccent, 14, chip));
    auto* label = new ElidedLabel(name, 12, palette::kText, QFont::Normal, Qt::ElideRight, chip);
    label->setObjectName(QStringLiteral("chatFileName"));
    // A short name keeps its own width plus 2 pixels of slack, a long one stops at the limit and
    // is elided. With a limit of 160, a name 90 wide gets 92 and one 400 wide gets 160.
    label->setFixedWidth(std::min(nameWidth, label->fontMetrics().horizontalAdvance(name) + 2));
    row->addWidget(label);
    return chip;
}

// Turns a marker of an answer into a chip. A marker with an id is resolved to its tab now, and the
// click merely passes that number on.
QWidget* navChip(const chatmarkup::NavMarker& marker, const BubbleContext& context, QWidget* parent) {
    QPushButton* chip = accentChip(marker.label, QStringLiteral("chatNavChip"), parent);
    chip->setIcon(namedIcon(QStringLiteral("arrow_right"), kChatAccent));
    chip->setIconSize(QSize(14, 14));
    if (marker.id) {
        const int tab = chatmarkup::navTargetTab(*marker.id);
        chip->setProperty("targetTab", tab);
        // Copied because the click comes long after this call, when the context passed by
        // reference may be gone. An empty callback is allowed and makes the click do nothing.
        const std::function<void(int)> open = context.openTab;
        QObject::connect(chip, &QPushButton::clicked, chip, [open, tab] {
            if (open) open(tab);
        });
    } else {
        // Its number names nothing this application can reach: shown as written, it does nothing.
        chip->setProperty("inert", true);
        chip->setCursor(Qt::ArrowCursor);
    }
    return chip;
}

QString timeText(SystemTime time) {
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm"));
}

// Opens a web address of an answer; when no browser takes it, says why and gives the address through
// `failed`, rather than a click that does nothing.
void openLink(const std::function<void(const QString&)>& failed, const QString& href) {
    // An href that yields no web address ends here without a message; `failed` is reached when
    // there was an address and opening it returned false.
    const std::optional<QUrl> url = webAddress(href);
    if (!url || linkOpener().open(*url)) return;
    if (failed) failed(notOpenedText(QStringLiteral("Le navigateur n'a pas pu ouvrir le lien"), *url));
}

}  // namespace

// The object name is also the style sheet's selector, so it must be a valid identifier there: no
// spaces or punctuation. The id selector keeps the style from reaching other buttons.
QPushButton* accentChip(const QString& text, const QString& objectName, QWidget* parent) {
    auto* chip = new QPushButton(text, parent);
    chip->setObjectName(objectName);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(uiFont(12, QFont::DemiBold));
    chip->setStyleSheet(
        QStringLiteral("QPushButton#%1 { color: %2; background: %3; border: 1px solid %4;"
                       " border-radius: 11px; padding: 4px 13px; }"
                       "QPushButton#%1:hover { background: %5; }")
            .arg(objectName, cssColor(kChatAccent), cssColor(withAlphaScaled(kChatAccent, 0.11)),
                 cssColor(withAlphaScaled(kChatAccent, 0.38)), cssColor(withAlphaScaled(kChatAccent, 0.21))));
    return chip;
}

// ------------------------------------------------------------------------------------------ mascot

std::optional<QPixmap> mascot(int size, qreal devicePixelRatio) {
    // Has to come before the renderer, which looks the picture up by its resource path.
    initChatAssets();
    QSvgRenderer renderer(kMascotResource);
    if (!renderer.isValid()) return std::nullopt;
    // Drawn in physical pixels with no ratio set, so the render rectangle below is the pixmap's
    // raw size. circled() produces the final pixmap that carries the ratio.
    QPixmap source(QSize(size, size) * devicePixelRatio);
    source.fill(Qt::transparent);
    {
        // The inner block ends the painter before circled() reads the pixmap; a pixmap should not
        // be used as a source while it is still being painted on.
        QPainter p(&source);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(source.size())));
    }
    return circled(source, size, devicePixelRatio);
}

// The pixel ratio comes from the parent, since the new label is not on a screen yet; without a
// parent it is 1. The object name tells which of the two pictures was used.
QWidget* mascotView(int size, QWidget* parent) {
    const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
    const std::optional<QPixmap> picture = mascot(size, dpr);
    QLabel* label = pixmapLabel(picture ? *picture : robotCircle(size, dpr), size, parent);
    label->setObjectName(picture ? QStringLiteral("chatMascot") : QStringLiteral("chatRobot"));
    return label;
}

// ------------------------------------------------------------------------------------- typing dots

ChatDot::ChatDot(int delayMs, QColor color, QWidget* parent) : QWidget(parent), _color(color) {
    setObjectName(QStringLiteral("chatDot"));
    setFixedSize(7, 7);
    // The timer belongs to the dot: a dot gone before its delay never starts.
    QTimer::singleShot(delayMs, this, &ChatDot::start);
}

// Chains a rise and a fall, each writing the "level" property, which repaints through setLevel.
// The rise begins at 0.3, the value the dot already shows while it waits, and the fall ends there,
// so neither the start nor the repeat makes a jump.
void ChatDot::start() {
    _pulse = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : {std::pair{0.3, 1.0}, std::pair{1.0, 0.3}}) {
        auto* half = new QPropertyAnimation(this, "level", _pulse);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setDuration(600);
        half->setEasingCurve(QEasingCurve::InOutQuad);
        _pulse->addAnimation(half);
    }
    // -1 repeats without end; the group is a child of the dot and stops when the dot is destroyed.
    _pulse->setLoopCount(-1);
    _pulse->start();
}

// False during the starting delay too, as the group does not exist until start() has run.
bool ChatDot::running() const {
    return _pulse && _pulse->state() == QAbstractAnimation::Running;
}

void ChatDot::setLevel(qreal level) {
    _level = level;
    update();
}

void ChatDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlphaScaled(_color, _level));
    p.drawEllipse(QRectF(rect()));
}

QWidget* typingIndicator(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("chatTyping"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const std::optional<QPixmap> picture = mascot(36, parent ? parent->devicePixelRatioF() : 1.0);
    if (picture) {
        layout->addWidget(pixmapLabel(*picture, 36, row), 0, Qt::AlignTop);
    } else {
        // Keeps the mascot's width empty, so the bubble does not slide to the left edge when there
        // is no picture.
        layout->addSpacing(36);
    }
    auto* bubble = new QFrame(row);
    bubble->setObjectName(QStringLiteral("chatTypingBubble"));
    bubble->setStyleSheet(QStringLiteral("QFrame#chatTypingBubble { background: %1; border-radius: 14px;"
                                         " border-bottom-left-radius: 4px; }")
                              .arg(cssColor(kAssistantBubble)));
    auto* dots = new QHBoxLayout(bubble);
    dots->setContentsMargins(16, 14, 16, 14);
    dots->setSpacing(5);
    // One dot's cycle lasts 1200 ms, so starts 200 ms apart put neighbouring dots a sixth of a
    // cycle out of step and the pulse seems to travel.
    for (int delay : {0, 200, 400}) dots->addWidget(new ChatDot(delay, kChatAccent, bubble));
    layout->addWidget(bubble, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

// ------------------------------------------------------------------------------------------ input

ChatInput::ChatInput(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("chatInput"));
    setPlaceholderText(QStringLiteral("Écrivez votre message…"));
    setFont(uiFont(13));
    // Tab moves on to the next widget instead of typing a tab into the message.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical policy is fixed because fitLines() alone decides the height; layouts may
    // stretch the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, &ChatInput::fitLines);
    // Sets the height of the empty field, for which no textChanged arrives. The font and the
    // document margin must be set by now, as the measurement reads both.
    fitLines();
}

int ChatInput::shownLines() const {
    return _lines;
}

void ChatInput::fitLines() {
    // The lines the text takes at the field's width, wrapped as the field wraps it.
    const int width = std::max(40, viewport()->width() - 2 * int(document()->documentMargin()));
    // An empty text is measured as one space, which has the height of a line.
    const QString text = toPlainText().isEmpty() ? QStringLiteral(" ") : toPlainText();
    // The height given is far beyond any message's need, so that only the width limits the layout.
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    // Rounds up to whole lines and keeps the result from 1 to 4. With a line spacing of 16, a
    // height of 48 gives 3 lines, and 130 gives 9, cut to 4; beyond that the field scrolls.
    const int lines = std::clamp(int(std::ceil(double(bounds.height()) / fontMetrics().lineSpacing())), 1, 4);
    // Must be stored before sizeHint() is called, which computes the height from it.
    _lines = lines;
    const int height = sizeHint().height();
    // Changing the height brings a resize event, which calls this method again; the comparison
    // ends that round as soon as the height is right. The minimum is compared as well, for a field
    // that has the right height by chance but is not yet fixed to it.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
}

QSize ChatInput::sizeHint() const {
    // Everything around the lines: the frame and the document margin on both sides, and 10 pixels
    // of slack. With a frame of 1 and a margin of 2 that is 2 + 4 + 10 = 16, so two lines of 16
    // make a height of 48.
    const int frame = 2 * frameWidth() + 2 * int(document()->documentMargin()) + 10;
    return QSize(200, _lines * fontMetrics().lineSpacing() + frame);
}

void ChatInput::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shift is the one modifier looked at, so Ctrl+Enter submits too. The text is sent as it is,
    // even when empty, and stays in the field: the receiver decides whether to use it and when to
    // clear it.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        emit submitted(toPlainText());
        event->accept();
        // Returning before the base class keeps the line break out of the text.
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatInput::resizeEvent(QResizeEvent* event) {
    // The base class goes first so that the viewport has its new width when the lines are counted
    // again.
    QPlainTextEdit::resizeEvent(event);
    fitLines();
}

// ------------------------------------------------------------------------------------------ bubble

QString avatarLetter(const QString& userId) {
    if (userId.isEmpty()) return QStringLiteral("U");
    // A character outside the basic plane, such as an emoji, takes two UTF-16 units; taking one
    // would leave half a character. The size check covers an id that ends after the first half.
    const qsizetype length = userId.at(0).isHighSurrogate() && userId.size() > 1 ? 2 : 1;
    return userId.left(length).toUpper();
}

QWidget* pictureThumbnail(const std::optional<QPixmap>& picture, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap out = blank(size, dpr);
    QPainter p(&out);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 10, 10);
    clipSmoothly(p, clip);
    // A null pixmap is treated like a missing one, which also keeps its zero width and height out
    // of the divisions below.
    if (picture && !picture->isNull()) {
        // Fills the square, cut to its middle.
        const QSizeF source = picture->size();
        // The larger ratio makes the shorter side fill the square. A 400 by 200 picture at size
        // 120 has ratios 0.3 and 0.6; 0.6 gives 240 by 120, drawn from x = -60, and the clip cuts
        // 60 pixels off each side.
        const qreal scale = std::max(size / source.width(), size / source.height());
        const QSizeF drawn = source * scale;
        p.drawPixmap(
            QRectF((size - drawn.width()) / 2, (size - drawn.height()) / 2, drawn.width(), drawn.height()),
            *picture, QRectF(picture->rect()));
        label->setObjectName(QStringLiteral("chatPicture"));
    } else {
        p.fillRect(QRectF(0, 0, size, size), withAlphaScaled(palette::kText, 0.07));
        const int icon = std::max(12, size / 3);
        p.drawPixmap(
            QRect((size - icon) / 2, (size - icon) / 2, icon, icon),
            namedIconPixmap(QStringLiteral("image"), withAlphaScaled(palette::kText, 0.35), icon, dpr));
        label->setObjectName(QStringLiteral("chatPicturePlaceholder"));
        label->setToolTip(QStringLiteral("Image illisible"));
    }
    // The painter would otherwise live until the function returns; it must let go of the pixmap
    // before the label takes it.
    p.end();
    label->setPixmap(out);
    return label;
}

// Builds the row in two steps: first the column of parts, then the row around it, mirrored by
// speaker. A part with nothing to show is not created, so it leaves no gap in the column.
QWidget* messageBubble(const AiChatMessage& message, const BubbleContext& context, QWidget* parent) {
    const bool assistant = message.isAssistant();
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("chatMessageRow"));
    row->setProperty("assistant", assistant);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    chatmarkup::AssistantText shown;
    // Only an assistant's answer is searched for navigation markers. A user's text goes through
    // whole, so a marker typed by the user stays visible as text and makes no chip.
    if (assistant) {
        shown = chatmarkup::parseAssistantContent(message.content);
    } else {
        shown.displayed = message.content;
    }

    auto* column = new QWidget(row);
    column->setObjectName(QStringLiteral("chatMessageColumn"));
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    const Qt::Alignment side = assistant ? Qt::AlignLeft : Qt::AlignRight;

    if (!message.images.isEmpty()) {
        auto* pictures = new FlowBox(6, column);
        pictures->setObjectName(QStringLiteral("chatMessagePictures"));
        // Without a picture callback the attachments still appear, as placeholders.
        for (const ChatImageAttachment& image : message.images)
            pictures->add(
                pictureThumbnail(context.picture ? context.picture(image) : std::nullopt, 120, pictures));
        addSided(stack, pictures, assistant);
    }
    if (!message.files.isEmpty()) {
        auto* files = new FlowBox(6, column);
        files->setObjectName(QStringLiteral("chatMessageFiles"));
        for (const ChatFileAttachment& file : message.files) files->add(fileChip(file.fileName, 160, files));
        addSided(stack, files, assistant);
    }
    // An answer made of markers alone leaves no text, and then the chips stand without an empty
    // bubble above them. Trimming serves this test only; the text is shown with its spaces.
    if (!shown.displayed.trimmed().isEmpty()) {
        auto* bubble = new BubbleText(column);
        bubble->setObjectName(QStringLiteral("chatBubbleText"));
        // Set outright rather than left to Qt's guess, which could take a short text for plain and
        // show its escapes; BubbleText measures it as HTML too.
        bubble->setTextFormat(Qt::RichText);
        bubble->setText(chatmarkup::richText(chatmarkup::textRuns(shown.displayed), kChatAccent.name()));
        bubble->setWordWrap(true);
        bubble->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        // With external links off, the label emits linkActivated instead of opening the address
        // itself, so clicks reach openLink and its failure message.
        bubble->setOpenExternalLinks(false);
        bubble->setFont(uiFont(13));
        bubble->setContentsMargins(14, 10, 14, 10);
        const QColor text = assistant ? withAlphaScaled(palette::kText, 0.88) : palette::kText;
        const QColor fill = assistant ? kAssistantBubble : withAlphaScaled(kChatAccent, 0.32);
        // The single corner at 4px points to the speaker. It must follow the general radius in the
        // sheet, because the later rule wins.
        bubble->setStyleSheet(
            QStringLiteral(
                "QLabel#chatBubbleText { color: %1; background: %2; border-radius: 14px; %3: 4px; }")
                .arg(cssColor(text), cssColor(fill),
                     assistant ? QStringLiteral("border-bottom-left-radius")
                               : QStringLiteral("border-bottom-right-radius")));
        // The callback is copied into the lambda, since the context is a reference that may not
        // last until the click.
        QObject::connect(bubble, &QLabel::linkActivated, bubble,
                         [failed = context.failed](const QString& href) { openLink(failed, href); });
        addSided(stack, bubble, assistant);
    }
    if (!shown.markers.isEmpty()) {
        auto* chips = new FlowBox(8, column);
        chips->setObjectName(QStringLiteral("chatNavChips"));
        for (const chatmarkup::NavMarker& marker : shown.markers) chips->add(navChip(marker, context, chips));
        addSided(stack, chips, assistant);
    }
    // A message of the history without a readable time shows none: the current time would be no reading.
    if (message.timestamp) {
        QLabel* time = makeLabel(timeText(*message.timestamp), 10, withAlphaScaled(palette::kText, 0.3),
                                 QFont::Normal, column);
        time->setObjectName(QStringLiteral("chatTime"));
        // Added with an alignment so that the label keeps its own width and sits on the speaker's
        // side, as the parts placed by addSided() do.
        stack->addWidget(time, 0, side);
    }

    if (assistant) {
        layout->addWidget(mascotView(36, row), 0, Qt::AlignTop);
        layout->addWidget(column, 1);
        layout->addSpacing(kSideRoom);
    } else {
        layout->addSpacing(kSideRoom);
        layout->addWidget(column, 1);
        auto* avatar = new QLabel(avatarLetter(context.userId), row);
        avatar->setObjectName(QStringLiteral("chatAvatar"));
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setFixedSize(32, 32);
        avatar->setFont(uiFont(13, QFont::Bold));
        // A radius of 16 is half the fixed size of 32, which turns the label's square into a
        // circle.
        avatar->setStyleSheet(
            QStringLiteral("QLabel#chatAvatar { color: white; background: %1; border-radius: 16px; }")
                .arg(cssColor(withAlphaScaled(kChatAccent, 0.55))));
        layout->addWidget(avatar, 0, Qt::AlignTop);
    }
    return row;
}

}  // namespace vantrel::boosttabs::chatview

// Generated meta-object code in this object file, not in the shared one.
#include "moc_chat_views.cpp"
