/*
 * Draws the chat tab and turns clicks and typing into calls on the ChatModule, which keeps the
 * conversation, the flags and the input's text. The constructor builds the parts, connects the
 * module's signals and calls refresh once; afterwards the module's changed signal calls refresh
 * again, which compares the module's state with what is on screen. To do so the view remembers how
 * many messages it has drawn, of which generation, and a key of the pending attachments, so a
 * refresh adds only new bubbles and rebuilds the attachments only when they differ. Scrolling is
 * separate: the module asks for it by signal and an animation moves the bar.
 */
#include "app/screens/boost/tabs/chat/chat_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/chat/chat_module.h"
#include "app/screens/boost/tabs/chat/chat_views.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vantrel::boosttabs {

using namespace boostview;
using chatview::kChatAccent;

namespace {

// Handed to fireAndForget with each module operation started from this view.
constexpr const char* kTabTag = "[Chat]";
// Opacity of a button that cannot be used now; a usable one has 1.0.
constexpr double kDimmed = 0.4;

QToolButton* iconButton(const QString& icon, const QColor& color, int size, const QString& tip,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(namedIcon(icon, color));
    button->setIconSize(QSize(size, size));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}

// The widget takes ownership of the effect, and a widget holds one effect at a time: setting
// another one on the same button would delete this one and leave the kept pointer dangling.
QGraphicsOpacityEffect* opacityOf(QWidget* widget) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(1.0);
    widget->setGraphicsEffect(effect);
    return effect;
}

// A pending attachment's cross: a small red circle that removes it.
QToolButton* removeCross(const QString& objectName, QWidget* parent) {
    auto* cross = new QToolButton(parent);
    cross->setObjectName(objectName);
    cross->setIcon(namedIcon(QStringLiteral("close"), palette::kText));
    cross->setIconSize(QSize(10, 10));
    // The 9 px radius in the style below is half of this side, which is what makes the square
    // button round; change both together.
    cross->setFixedSize(18, 18);
    cross->setCursor(Qt::PointingHandCursor);
    cross->setToolTip(QStringLiteral("Retirer"));
    cross->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 9px; }"
                       "QToolButton:hover { background: %2; }")
            .arg(cssColor(palette::kToneDanger), cssColor(palette::kToneDanger.lighter(115))));
    return cross;
}

}  // namespace

ChatTab::ChatTab(ChatModule& module, QWidget* parent) : QWidget(parent), _module(module) {
    setObjectName(QStringLiteral("chatTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(header());
    _welcome = welcome();
    // The welcome box and the message list both have stretch 1, and refresh shows exactly one of
    // them, so the visible one takes all the free height.
    column->addWidget(_welcome, 1);
    _list = qobject_cast<QScrollArea*>(messageList());
    column->addWidget(_list, 1);

    _pendingPictures = new QWidget(this);
    _pendingPictures->setObjectName(QStringLiteral("chatPendingPictures"));
    // As high as the 56 px thumbnails that syncPending puts in it.
    _pendingPictures->setFixedHeight(56);
    auto* strip = new QHBoxLayout(_pendingPictures);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(8);
    column->addWidget(_pendingPictures);

    _pendingFiles = new QWidget(this);
    _pendingFiles->setObjectName(QStringLiteral("chatPendingFiles"));
    auto* files = new FlowLayout(_pendingFiles, 8);
    files->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_pendingFiles);

    _tips = tips();
    column->addWidget(_tips);
    column->addWidget(inputRow());

    // The module's text is restored before textChanged is connected, so filling a new view does
    // not write back to the module. The input exists only once inputRow has run, so this must stay
    // below it.
    _input->setPlainText(_module.chatInput());
    _input->moveCursor(QTextCursor::End);
    connect(_input, &QPlainTextEdit::textChanged, this,
            [this] { _module.setChatInput(_input->toPlainText()); });
    connect(_input, &chatview::ChatInput::submitted, this, [this] { sendInput(); });
    // Clearing the field fires textChanged, so the module's copy of the text becomes empty by the
    // same path as typing.
    connect(&_module, &ChatModule::inputCleared, this, [this] {
        _input->clear();
        _input->setFocus();
    });
    connect(&_module, &ChatModule::scrollToBottomRequested, this, &ChatTab::_chatScrollToBottom);
    connect(&_module, &BoostTabModule::changed, this, &ChatTab::refresh);
    // Nothing above sets visibility, bubbles or enabled states from the module; this first call
    // does, so a view built in the middle of a conversation shows it at once.
    refresh();
}

// -------------------------------------------------------------------------------------------- parts

QWidget* ChatTab::header() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("chatHeader"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(chatview::mascotView(38, row));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(1);
    titles->addWidget(makeLabel(QStringLiteral("Zuvez"), 16, palette::kText, QFont::Bold, row));
    titles->addWidget(makeLabel(QStringLiteral("Assistant Vantrel · Toujours là pour vous"), 11.5,
                                withAlphaScaled(palette::kText, 0.45), QFont::Normal, row));
    // The stretch on the titles pushes the clear button to the right edge.
    layout->addLayout(titles, 1);
    _clear = iconButton(QStringLiteral("trash"), withAlphaScaled(palette::kText, 0.7), 18,
                        QStringLiteral("Effacer la conversation"), row);
    _clear->setObjectName(QStringLiteral("chatClearButton"));
    _clearFade = opacityOf(_clear);
    connect(_clear, &QToolButton::clicked, this, [this] { fireAndForget(_module._chatClear(), kTabTag); });
    layout->addWidget(_clear);
    return row;
}

QWidget* ChatTab::welcome() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("chatWelcome"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    // The picture is optional: without it an 80 px robot icon on a tinted square takes the same
    // place.
    const std::optional<QPixmap> picture = chatview::mascot(80, devicePixelRatioF());
    QLabel* face;
    if (picture) {
        face = new QLabel(box);
        face->setFixedSize(80, 80);
        face->setPixmap(*picture);
    } else {
        face = namedIconLabel(QStringLiteral("robot"), kChatAccent, 80, box);
        face->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;")
                                .arg(cssColor(withAlphaScaled(kChatAccent, 0.15))));
    }
    layout->addWidget(face, 0, Qt::AlignHCenter);
    QLabel* hello = makeLabel(QStringLiteral("Salut ! Je suis Zuvez, votre assistant Vantrel."), 16,
                              palette::kText, QFont::Bold, box);
    hello->setAlignment(Qt::AlignCenter);
    layout->addWidget(hello);
    QLabel* more = makeLabel(QStringLiteral("Posez-moi vos questions sur l'app, demandez-moi des conseils\n"
                                            "ou discutez de n'importe quoi 😎"),
                             12.5, withAlphaScaled(palette::kText, 0.5), QFont::Normal, box);
    more->setAlignment(Qt::AlignCenter);
    layout->addWidget(more);
    layout->addStretch(1);
    return box;
}

QWidget* ChatTab::messageList() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("chatMessages"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector names this one widget. A bare background rule would pass down to the child
    // widgets, bubbles included; the same holds for the inner widget below.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#chatMessages { background: transparent; }"));
    auto* inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("chatMessagesInner"));
    inner->setStyleSheet(QStringLiteral("QWidget#chatMessagesInner { background: transparent; }"));
    _rows = new QVBoxLayout(inner);
    _rows->setContentsMargins(0, 4, 8, 4);
    _rows->setSpacing(14);
    // This closing stretch keeps a short conversation at the top. It must remain the last item:
    // syncMessages inserts each row at count() - 1, just before it, and stops clearing when it
    // alone is left.
    _rows->addStretch(1);
    scroll->setWidget(inner);

    _scroll = new QVariantAnimation(this);
    _scroll->setDuration(300);
    _scroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { _list->verticalScrollBar()->setValue(value.toInt()); });
    // Rows laid out while the list moves lengthen the way, and rows laid out after it arrived (a late
    // layout, a picture) push the end further: a list that was at its end stays there.
    QScrollBar* bar = scroll->verticalScrollBar();
    // Two pixels of tolerance count as the end: with a maximum of 500, values from 498 up do. A
    // growing range does not by itself change the value, so in the handler below _atEnd still
    // tells where the list stood before. At 500 of 500, growth to 620 moves the bar to 620; a
    // reader who had scrolled up to 300 stays at 300.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { _atEnd = value >= bar->maximum() - 2; });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (_scroll->state() == QAbstractAnimation::Running) {
            // Only the target moves; the animation keeps its elapsed time and still ends within
            // its 300 ms.
            _scroll->setEndValue(max);
        } else if (_atEnd) {
            bar->setValue(max);
        }
    });
    return scroll;
}

QWidget* ChatTab::tips() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("chatTips"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* tip =
        makeLabel(QStringLiteral("Astuce : joignez une photo ou un fichier (code, log, json...) via le "
                                 "trombone si vous avez besoin d'aide dessus."),
                  11.5, withAlphaScaled(palette::kText, 0.45), QFont::Normal, box);
    tip->setObjectName(QStringLiteral("chatTip"));
    tip->setWordWrap(true);
    tip->setAlignment(Qt::AlignCenter);
    layout->addWidget(tip);
    auto* chips = new QWidget(box);
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (const QString& text : {QStringLiteral("Qui es-tu ?"), QStringLiteral("Comment optimiser mon PC ?"),
                                QStringLiteral("Voir mes températures ?")})
        row->addWidget(_chatSuggestion(text));
    row->addStretch(1);
    layout->addWidget(chips);
    return box;
}

QWidget* ChatTab::_chatSuggestion(const QString& text) {
    QPushButton* chip = chatview::accentChip(text, QStringLiteral("chatSuggestion"), this);
    ChatModule& module = _module;
    // The chip sends its own text directly, without passing through the input field; pending
    // attachments go with it as with any other message.
    connect(chip, &QPushButton::clicked, this,
            [&module, text] { fireAndForget(module._chatSendMessage(text), kTabTag); });
    return chip;
}

QWidget* ChatTab::inputRow() {
    auto* row = new QFrame(this);
    row->setObjectName(QStringLiteral("chatInputRow"));
    row->setStyleSheet(
        QStringLiteral("QFrame#chatInputRow { background: %1; border: 1px solid %2; border-radius: 14px; }"
                       "QPlainTextEdit#chatInput { background: transparent; border: none; color: white;"
                       " selection-background-color: %3; }")
            .arg(cssColor(palette::kBoostPanel), cssColor(palette::kHairline),
                 cssColor(withAlphaScaled(kChatAccent, 0.5))));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);

    _attach = iconButton(QStringLiteral("attach"), withAlphaScaled(palette::kText, 0.75), 20,
                         QStringLiteral("Joindre une image ou un fichier (xml, json, txt…)"), row);
    _attach->setObjectName(QStringLiteral("chatAttachButton"));
    _attach->setFixedSize(34, 34);
    _attachFade = opacityOf(_attach);
    connect(_attach, &QToolButton::clicked, this,
            [this] { fireAndForget(_module._chatAttachFile(), kTabTag); });
    layout->addWidget(_attach, 0, Qt::AlignBottom);
    // The small ring in the button's place while the chooser is open or the file is read.
    _attachSpinner = new QWidget(row);
    _attachSpinner->setObjectName(QStringLiteral("chatAttachSpinner"));
    _attachSpinner->setFixedSize(34, 34);
    auto* ring = new QHBoxLayout(_attachSpinner);
    ring->setContentsMargins(0, 0, 0, 0);
    ring->addWidget(new Spinner(_attachSpinner, 18, kChatAccent), 0, Qt::AlignCenter);
    layout->addWidget(_attachSpinner, 0, Qt::AlignBottom);

    _input = new chatview::ChatInput(row);
    layout->addWidget(_input, 1, Qt::AlignVCenter);

    // Aligned to the bottom like the attach button, so both stay beside the last line if the input
    // is taller than they are.
    _send = iconButton(QStringLiteral("send"), kChatAccent, 20, QStringLiteral("Envoyer"), row);
    _send->setObjectName(QStringLiteral("chatSendButton"));
    _send->setFixedSize(34, 34);
    _sendFade = opacityOf(_send);
    connect(_send, &QToolButton::clicked, this, [this] { sendInput(); });
    layout->addWidget(_send, 0, Qt::AlignBottom);
    return row;
}

// ------------------------------------------------------------------------------------------- refresh

void ChatTab::refresh() {
    // The field is written below only when its text differs from the module's: setPlainText puts
    // the cursor back at the start and drops the undo history, which would disturb typing if every
    // refresh did it.
    const bool empty = _module.chatMessages().isEmpty();
    const bool sending = _module.chatSending();
    const bool attaching = _module.chatAttaching();
    // An empty conversation with a send under way is not quiet. After a clear during a send, for
    // example, the list stays visible with its typing row instead of giving way to the welcome
    // box.
    const bool quiet = empty && !sending;

    // The module empties the field when it puts a conversation away; the field writes every other change.
    if (_input->toPlainText() != _module.chatInput()) _input->setPlainText(_module.chatInput());
    _clear->setEnabled(!empty);
    _clearFade->setOpacity(empty ? kDimmed : 1.0);

    _welcome->setVisible(quiet);
    _list->setVisible(!quiet);
    _tips->setVisible(quiet);
    syncMessages();
    syncPending();

    _attach->setVisible(!attaching);
    _attachSpinner->setVisible(attaching);
    // Attaching is blocked during a send, but the send button below depends on sending alone, so a
    // message can go out while the file chooser is open.
    _attach->setEnabled(!sending && !attaching);
    fade(_attachFade, !sending && !attaching);
    _send->setEnabled(!sending);
    fade(_sendFade, !sending);
}

// No start value is set, so the animation begins at the opacity the effect has when it starts. It
// is a child of the effect and goes with it if the button is destroyed first; otherwise it deletes
// itself when it stops.
void ChatTab::fade(QGraphicsOpacityEffect* effect, bool enabled) {
    const double target = enabled ? 1.0 : kDimmed;
    // refresh runs on every change of the module, mostly with the same flags; this avoids starting
    // an animation that would go nowhere.
    if (qFuzzyCompare(effect->opacity(), target)) return;
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(200);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatTab::syncMessages() {
    const QList<AiChatMessage>& messages = _module.chatMessages();
    // Drawn bubbles are kept while the generation is the same and the list has only grown. A new
    // generation means other contents even at an equal count; fewer messages than drawn also
    // forces a rebuild.
    const bool replaced =
        _module.conversationGeneration() != _shownGeneration || messages.size() < _shownCount;
    if (replaced) {
        // Everything but the closing stretch goes; the typing row is made again below when due.
        while (_rows->count() > 1) {
            QLayoutItem* item = _rows->takeAt(0);
            if (QWidget* widget = item->widget()) {
                // Hidden now, destroyed later: the row leaves the screen at once, but is not
                // deleted while one of its own signals may still be running. The layout item is
                // separate from the widget and is deleted here.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        // The typing row was among the rows just removed, so the pointer must be dropped before
        // the code below tests it.
        _typing = nullptr;
        _shownCount = 0;
        _shownGeneration = _module.conversationGeneration();
    }
    const bool typing = _module.chatSending();
    // The typing row also goes when new messages are due, because bubbles are inserted just before
    // the stretch and would land under it. With 3 bubbles shown, a send adds the 4th and then the
    // typing row; the answer removes that row and inserts the 5th bubble at index 4, before the
    // stretch.
    if (_typing && (!typing || _shownCount < messages.size())) {
        _rows->removeWidget(_typing);
        _typing->hide();
        _typing->deleteLater();
        _typing = nullptr;
    }
    QWidget* inner = _list->widget();
    chatview::BubbleContext context;
    context.userId = _module.chatUserId();
    ChatModule& module = _module;
    // The callbacks hold the module, not this view, and are called whenever a bubble needs them,
    // so the module must outlive the bubbles.
    context.picture = [&module](const ChatImageAttachment& image) { return module.picture(image); };
    context.openTab = [&module](int tab) { module.openTab(tab); };
    context.failed = [&module](const QString& text) { module.showFailure(text); };
    for (qsizetype i = _shownCount; i < messages.size(); ++i)
        _rows->insertWidget(_rows->count() - 1, chatview::messageBubble(messages.at(i), context, inner));
    _shownCount = messages.size();
    if (typing && !_typing) {
        _typing = chatview::typingIndicator(inner);
        _rows->insertWidget(_rows->count() - 1, _typing);
    }
}

void ChatTab::syncPending() {
    const QList<ChatImageAttachment>& images = _module.chatPendingImages();
    const QList<ChatFileAttachment>& files = _module.chatPendingFiles();
    QString key;
    for (const ChatImageAttachment& image : images)
        key += QString::number(qHash(image.data)) + QLatin1Char('|');
    key += QLatin1Char('#');
    for (const ChatFileAttachment& file : files) key += file.fileName + QLatin1Char('|');
    _pendingPictures->setVisible(!images.isEmpty());
    _pendingFiles->setVisible(!files.isEmpty());
    if (key == _pendingKey) return;
    _pendingKey = key;

    // Old widgets are hidden and deleted later, so a refresh set off by a cross's own click does
    // not destroy that button inside its signal. Their layout items, the stretch included, are
    // removed separately below.
    for (QWidget* old : _pendingPictures->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto* strip = static_cast<QHBoxLayout*>(_pendingPictures->layout());
    while (strip->count() > 0) delete strip->takeAt(0);
    ChatModule& module = _module;
    for (int i = 0; i < images.size(); ++i) {
        auto* holder = new QWidget(_pendingPictures);
        holder->setObjectName(QStringLiteral("chatPendingPicture"));
        holder->setFixedSize(56, 56);
        chatview::pictureThumbnail(module.picture(images.at(i)), 56, holder);
        QToolButton* cross = removeCross(QStringLiteral("chatRemovePicture"), holder);
        // Placed by hand at x = 37, which leaves 1 px to the right and top edges. It is created
        // after the thumbnail and so lies above it.
        cross->move(56 - 18 - 1, 1);
        // The index is fixed when the cross is made. Removing picture 1 of 0, 1, 2 turns the old 2
        // into 1, but the removal also changes the key, so the crosses are made again with the new
        // indexes.
        connect(cross, &QToolButton::clicked, this, [&module, i] { module.removePendingImage(i); });
        strip->addWidget(holder);
    }
    strip->addStretch(1);

    for (QWidget* old : _pendingFiles->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    QLayout* flow = _pendingFiles->layout();
    while (flow->count() > 0) delete flow->takeAt(0);
    for (int i = 0; i < files.size(); ++i) {
        auto* chip = new QFrame(_pendingFiles);
        chip->setObjectName(QStringLiteral("chatPendingFile"));
        chip->setStyleSheet(QStringLiteral("QFrame#chatPendingFile { background: %1; border: 1px solid %2;"
                                           " border-radius: 8px; }")
                                .arg(cssColor(withAlphaScaled(kChatAccent, 0.1)),
                                     cssColor(withAlphaScaled(kChatAccent, 0.3))));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 4, 4, 4);
        row->setSpacing(6);
        row->addWidget(namedIconLabel(QStringLiteral("document"), kChatAccent, 14, chip));
        const QString& name = files.at(i).fileName;
        auto* label = new ElidedLabel(name, 12, palette::kText, QFont::Normal, Qt::ElideRight, chip);
        label->setObjectName(QStringLiteral("chatFileName"));
        // As wide as the name plus 2 px, up to 140: a 60 px name gets 62, a 300 px name gets 140
        // and is cut with an ellipsis on the right.
        label->setFixedWidth(std::min(140, label->fontMetrics().horizontalAdvance(name) + 2));
        row->addWidget(label);
        QToolButton* cross = removeCross(QStringLiteral("chatRemoveFile"), chip);
        connect(cross, &QToolButton::clicked, this, [&module, i] { module.removePendingFile(i); });
        row->addWidget(cross);
        flow->addWidget(chip);
    }
}

// ------------------------------------------------------------------------------------------- actions

void ChatTab::sendInput() {
    // The text goes out as typed; the module trims it and decides whether to send. The field is
    // not cleared here but on inputCleared, so a refused message stays in it.
    fireAndForget(_module._chatSendMessage(_input->toPlainText()), kTabTag);
}

void ChatTab::_chatScrollToBottom() {
    // While the welcome box is shown or the tab is hidden there is nothing to move.
    if (!_list->isVisible()) return;
    QScrollBar* bar = _list->verticalScrollBar();
    // Rows added just now are laid out first, so the end is the real one.
    if (QLayout* layout = _list->widget()->layout()) layout->activate();
    // Stopped first because start() does nothing on a running animation. The start is read from
    // the bar, so a second request during a scroll goes on from the current position without a
    // jump.
    _scroll->stop();
    _scroll->setStartValue(bar->value());
    _scroll->setEndValue(bar->maximum());
    _scroll->start();
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_chat_tab.cpp"
