/*
 * Shows a modal card over a dimmed window and ends with a result code. The constructor chooses one
 * of two forms, a child widget inside a visible window or a window of its own, and later code asks
 * isWindow() which one it is. placeOverWindow runs at construction, on showing and when the event
 * filter sees the window resize or move. In the child form the sheet also manages the keyboard:
 * setVisible brings the focus in and keepFocusInside brings it back, both through takeFocus.
 */
#include "app/widgets/sheet_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariant>

namespace vantrel {

namespace {

const QColor kBarrier(0, 0, 0, 140);
const QColor kCardColour(0x1B, 0x1E, 0x27);
constexpr int kCardRadius = 16;

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString actionStyle(bool primary, const QColor& color) {
    return primary ? QStringLiteral(
                         "QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                         " padding: 9px 18px; }"
                         " QPushButton:hover { background: %2; }"
                         " QPushButton:disabled { background: %3; color: rgba(255,255,255,170); }")
                         .arg(rgba(color), rgba(color.lighter(112)),
                              rgba(QColor(color.red(), color.green(), color.blue(), 110)))
                   : QStringLiteral(
                         "QPushButton { background: transparent; color: %1; border: none;"
                         " border-radius: 8px; padding: 9px 14px; }"
                         " QPushButton:hover { background: rgba(255,255,255,15); }"
                         " QPushButton:disabled { color: rgba(255,255,255,90); }")
                         .arg(rgba(color));
}

// Remembers a button's kind on the button itself, so the static setActionColor can rebuild the
// right style from the button alone.
constexpr char kPrimaryProperty[] = "sheetPrimaryAction";

}  // namespace

SheetDialog::SheetDialog(QWidget* context, bool dismissible, int cardWidth)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      _window(context ? context->window() : nullptr),
      _dismissible(dismissible) {
    setObjectName(QStringLiteral("sheetDialog"));
    setModal(true);
    if (_window && _window->isVisible()) {
        // Dropping the dialog flags makes the sheet a plain child of the window, so isWindow() is
        // false from here on.
        setWindowFlags(Qt::Widget);
        _focusFollow = connect(qApp, &QApplication::focusChanged, this,
                               [this](QWidget*, QWidget* now) { keepFocusInside(now); });
    } else {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Queued, so the sheet is rejected from the event loop and not in the middle of the context's
    // destruction.
    if (context) connect(context, &QObject::destroyed, this, &QDialog::reject, Qt::QueuedConnection);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    _card = new QFrame(this);
    _card->setObjectName(QStringLiteral("sheetCard"));
    _card->setFixedWidth(cardWidth);
    _card->setStyleSheet(
        QStringLiteral("QFrame#sheetCard { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(rgba(kCardColour), rgba(QColor(255, 255, 255, 22)))
            .arg(kCardRadius));
    centre->addWidget(_card);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(16);
    _body = new QVBoxLayout;
    _body->setSpacing(14);
    column->addLayout(_body);
    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    _actions->addStretch(1);
    column->addLayout(_actions);

    if (_window) _window->installEventFilter(this);
    placeOverWindow();
}

SheetDialog::~SheetDialog() {
    disconnect(_focusFollow);
}

QPushButton* SheetDialog::addAction(const QString& text, int result, bool primary, const QColor& color) {
    QPushButton* button = addButton(text, primary, color);
    // done() emits finished() with any result; 1 also emits accepted() and 0 rejected().
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

QPushButton* SheetDialog::addButton(const QString& text, bool primary, const QColor& color) {
    auto* button = new QPushButton(text, _card);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPointSizeF(13 * 0.75);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    button->setProperty(kPrimaryProperty, primary);
    button->setStyleSheet(actionStyle(primary, color));
    // A focused auto-default button would take over Enter; with this off, Enter presses the
    // default button even while another has the focus.
    button->setAutoDefault(false);
    if (primary && !_hasDefault) {
        button->setDefault(true);
        _hasDefault = true;
    }
    _actions->addWidget(button);
    return button;
}

// Clears the buttons in the body too, not just those of the row, and setting _hasDefault keeps a
// primary button added later from taking over. The button must not be null.
void SheetDialog::makeDefault(QPushButton* button) {
    for (QPushButton* other : _card->findChildren<QPushButton*>()) other->setDefault(false);
    button->setDefault(true);
    _hasDefault = true;
    // Before the sheet is shown this only records the choice, which takeFocus then finds through
    // focusWidget().
    button->setFocus(Qt::OtherFocusReason);
}

void SheetDialog::setActionColor(QPushButton* button, const QColor& color) {
    if (button) button->setStyleSheet(actionStyle(button->property(kPrimaryProperty).toBool(), color));
}

void SheetDialog::placeOverWindow() {
    QRect area;
    // A child is placed in its parent's coordinates, starting at 0,0; a window needs global ones.
    if (_window && !isWindow()) {
        area = _window->rect();
    } else if (_window) {
        area = QRect(_window->mapToGlobal(QPoint(0, 0)), _window->size());
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        // With no window, the sheet is a box in the middle of the primary screen: the default card
        // width of 460 gives 556 x 480.
        area = QRect(QPoint(0, 0), QSize(_card->width() + 96, 480));
        area.moveCenter(available.center());
    }
    setGeometry(area);
}

void SheetDialog::showEvent(QShowEvent* event) {
    placeOverWindow();
    if (!isWindow()) raise();
    QDialog::showEvent(event);
}

void SheetDialog::setVisible(bool visible) {
    // takeFocus passes over hidden widgets, so the sheet must be visible before it is called.
    QDialog::setVisible(visible);
    if (!visible || isWindow()) return;
    // Inside the window the keyboard stays where it was, on the screen beneath, unless moved here.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused) || !focused->isVisible()) takeFocus();
}

void SheetDialog::keepFocusInside(QWidget* now) {
    // The inside test also ends the recursion: takeFocus causes another focus change, whose target
    // is the sheet or a child of it.
    if (isWindow() || !isVisible() || !now || now == this || isAncestorOf(now)) return;
    if (now->window() != window()) return;
    // A dialog opened over this one holds the keyboard in its turn.
    for (QWidget* at = now; at && at != window(); at = at->parentWidget()) {
        // The climb stops below the window, so a sheet inside a dialog window does not yield to
        // that dialog.
        if (qobject_cast<QDialog*>(at) && at->isVisible()) return;
    }
    takeFocus();
}

// The widget the caller gave the focus, else the first one that takes it, else the sheet itself:
// Escape and Enter reach the sheet either way.
void SheetDialog::takeFocus() {
    if (QWidget* chosen = focusWidget();
        chosen && chosen != this && isAncestorOf(chosen) && chosen->isVisible() && chosen->isEnabled()) {
        chosen->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The chain is a ring through the whole window, hence the ancestor test; coming back to the
    // sheet ends the search.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

bool SheetDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOverWindow();
    return QDialog::eventFilter(watched, event);
}

void paintSheetBackdrop(QWidget* sheet, const QRectF& card, const QColor& barrier, int cardRadius) {
    QPainter p(sheet);
    p.setRenderHint(QPainter::Antialiasing);
    if (sheet->isWindow()) {
        // Source mode writes the barrier's alpha as it is instead of blending it over whatever the
        // surface held.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(sheet->rect(), barrier);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        p.fillRect(sheet->rect(), barrier);
    }
    if (card.isNull()) return;
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= 12; ++i) {
        p.setBrush(QColor(0, 0, 0, 10));
        // Twelve faint layers, each 1 px larger on every side, add up to about 38% black right
        // beside the card. The 6 px shift makes the shadow reach 18 px below the card but only 6
        // px above it.
        p.drawRoundedRect(card.adjusted(-i, -i + 6, i, i + 6), cardRadius + i, cardRadius + i);
    }
}

void SheetDialog::paintEvent(QPaintEvent*) {
    paintSheetBackdrop(this, _card->geometry(), kBarrier, kCardRadius);
}

void SheetDialog::mousePressEvent(QMouseEvent* event) {
    if (!_card->geometry().contains(event->position().toPoint())) {
        if (_dismissible) reject();
        // Accepted even when nothing closes: an ignored press would go on to the parent, the
        // screen beneath.
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void SheetDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog turns Escape into reject(), so a sheet that may not be dismissed stops the key here;
    // Enter still goes on to the default button.
    if (event->key() == Qt::Key_Escape && !_dismissible) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace vantrel

// Generated meta-object code in this object file, not in the shared one.
#include "moc_sheet_dialog.cpp"
