/*
 * Shows an announcement as a dimmed layer over the window, with a centred card holding the
 * severity icon, title, selectable body and one row per link found in that body.
 * showNotificationPopup builds the pop-up and its body view creates the link rows; clicking a
 * row's text or button leads to the open and copy functions, which report through SnackBar. The
 * severity gives one colour that is handed down to the icon, the rows and the OK button. OK, a
 * press beside the card and Escape all end in NotificationPopup::finish, where _done lets only the
 * first one count.
 */
#include "app/widgets/notification_views.h"

#include "app/widgets/snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Style sheet form of a colour. `alpha` is a fraction from 0 to 1 and replaces the colour's own
// alpha, so 0.08 is written as 0.080.
QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(alpha, 0, 'f', 3);
}

}  // namespace

// --- glyphs ---

NotificationGlyph severityGlyph(const QString& severity) {
    switch (notificationSeverity(severity)) {
        case NotificationSeverity::Danger:
            return NotificationGlyph::Error;
        case NotificationSeverity::Warning:
            return NotificationGlyph::Warning;
        case NotificationSeverity::Success:
            return NotificationGlyph::Check;
        // Info leaves the switch for the shared return, which also covers a value outside the
        // enumerators.
        case NotificationSeverity::Info:
            break;
    }
    return NotificationGlyph::Info;
}

QPixmap notificationGlyph(NotificationGlyph glyph, const QColor& color, int size, qreal devicePixelRatio) {
    // The buffer is sized in device pixels while painting stays in logical ones: size 16 at a
    // ratio of 1.5 gives a 24x24 buffer, still laid out as 16x16.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);  // drawn on a 24-unit grid
    // The pen width is in grid units and scales with the icon: at size 16 the factor is 2/3, so
    // 2.2 becomes about 1.5 logical pixels.
    QPen pen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
        case NotificationGlyph::Error:
        case NotificationGlyph::Info:
        case NotificationGlyph::Check: {
            p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
            if (glyph == NotificationGlyph::Error) {
                p.drawLine(QPointF(12, 7), QPointF(12, 13));
                // With the round cap, a single point comes out as a dot as wide as the pen.
                p.drawPoint(QPointF(12, 16.8));
            } else if (glyph == NotificationGlyph::Info) {
                p.drawLine(QPointF(12, 11), QPointF(12, 17));
                p.drawPoint(QPointF(12, 7.2));
            } else {
                QPainterPath tick;
                tick.moveTo(7.5, 12.5);
                tick.lineTo(10.5, 15.5);
                tick.lineTo(16.5, 9);
                p.drawPath(tick);
            }
            break;
        }
        case NotificationGlyph::Warning: {
            QPainterPath triangle;
            triangle.moveTo(12, 3);
            triangle.lineTo(22, 20.5);
            triangle.lineTo(2, 20.5);
            triangle.closeSubpath();
            p.drawPath(triangle);
            p.drawLine(QPointF(12, 9), QPointF(12, 14));
            p.drawPoint(QPointF(12, 17.4));
            break;
        }
        case NotificationGlyph::Link: {
            p.drawRoundedRect(QRectF(2.5, 8, 10, 8), 4, 4);
            p.drawRoundedRect(QRectF(11.5, 8, 10, 8), 4, 4);
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
            break;
        }
        case NotificationGlyph::Copy: {
            p.drawRoundedRect(QRectF(8, 8, 12.5, 12.5), 2.5, 2.5);
            QPainterPath back;
            back.moveTo(5, 15.5);
            back.lineTo(4.5, 15.5);
            // A negative sweep runs clockwise: this corner goes from (3.5, 6) to (6, 3.5), and
            // arcTo first joins the current point to the arc's start with a line. The outline
            // stays open where the front sheet, starting at (8, 8), would cover it.
            back.arcTo(QRectF(3.5, 3.5, 5, 5), 180, -90);
            back.lineTo(14, 3.5);
            back.arcTo(QRectF(13, 3.5, 3.5, 3.5), 90, -90);
            p.drawPath(back);
            break;
        }
    }
    return pixmap;
}

// --- link actions ---

void _openNotificationLink(QWidget* context, const QString& link) {
    // Nothing reaches the desktop unless _notificationLinkUri yields a URL; the raw text is never
    // opened directly.
    const std::optional<QUrl> url = _notificationLinkUri(link);
    if (!url) {
        SnackBar::show(context, QStringLiteral("Lien invalide."), 4000);
        return;
    }
    if (!QDesktopServices::openUrl(*url))
        SnackBar::show(context, QStringLiteral("Impossible d'ouvrir le lien."), 4000);
}

void _copyNotificationLink(QWidget* context, const QString& link) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(link);
    SnackBar::show(context, QStringLiteral("Lien copié."), 4000);
}

// --- ElidedTextLabel ---

ElidedTextLabel::ElidedTextLabel(QString text, int maxLines, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _maxLines(std::max(1, maxLines)) {
    // The width may grow with the layout, while the height follows from heightForWidth because
    // hasHeightForWidth is overridden to return true.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    // Keeps the whole text within reach when the painted lines are cut. It has to read _text,
    // since the parameter has already been moved from.
    setToolTip(_text);
}

void ElidedTextLabel::setTextColor(const QColor& color) {
    _color = color;
    update();
}

// Lets QTextLayout break the first _maxLines - 1 lines, then fits all remaining text into one
// elided line. With a limit of 2, a long link gives one full line and one ending in an ellipsis,
// while a link that fits the first line gives just that line. Measuring and painting both use this
// result, so the reserved height matches what is drawn.
QStringList ElidedTextLabel::visibleLines(int width) const {
    QStringList lines;
    if (width <= 0) return lines;
    const QFontMetrics metrics(font());
    QTextLayout layout(_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width must be set before textLength is read, because it decides how many characters
        // the line takes.
        line.setLineWidth(width);
        // Only the start of the last allowed line matters here, as its content is cut from _text
        // below. With a limit of 1 this is true at once and lastStart stays 0.
        if (lines.size() == _maxLines - 1) {
            lastStart = line.textStart();
            break;
        }
        lines << _text.mid(line.textStart(), line.textLength());
        lastStart = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // When the text ran out earlier, lastStart equals the text size and no extra line is added.
    // elidedText returns a remainder that fits unchanged.
    if (lines.size() == _maxLines - 1 && lastStart < _text.size())
        lines << metrics.elidedText(_text.mid(lastStart), Qt::ElideRight, width);
    return lines;
}

// Reserves at least one line, even for an empty text or a width of zero, where visibleLines may
// return nothing.
int ElidedTextLabel::heightForWidth(int width) const {
    const int count = std::max<int>(1, visibleLines(width).size());
    return count * QFontMetrics(font()).lineSpacing();
}

// Asks for the text on a single line, capped at 360 pixels; the extra height of wrapped text comes
// from heightForWidth.
QSize ElidedTextLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {std::min(metrics.horizontalAdvance(_text), 360), metrics.lineSpacing()};
}

QSize ElidedTextLabel::minimumSizeHint() const {
    return {40, QFontMetrics(font()).lineSpacing()};
}

void ElidedTextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(_color);
    p.setFont(font());
    const QFontMetrics metrics(font());
    // drawText places the baseline at y, so the first line starts one ascent down to keep its top
    // inside the widget.
    int y = metrics.ascent();
    for (const QString& line : visibleLines(width())) {
        p.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

void ElidedTextLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release inside the label, so dragging off it before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// --- NotificationLinkRow ---

NotificationLinkRow::NotificationLinkRow(QString link, const QColor& accent, bool compact, QWidget* parent)
    : QFrame(parent), _link(std::move(link)) {
    setObjectName(QStringLiteral("notificationLinkRow"));
    // The object name selector limits the border and background to the row itself. A plain QFrame
    // rule would also match the icon, as QLabel derives from QFrame.
    setStyleSheet(QStringLiteral("QFrame#notificationLinkRow { background-color: %1; border: 1px solid %2;"
                                 " border-radius: 10px; }")
                      .arg(rgba(accent, 0.08), rgba(accent, 0.25)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(compact ? 8 : 10, compact ? 6 : 8, compact ? 8 : 10, compact ? 6 : 8);
    layout->setSpacing(8);

    const int iconSize = compact ? 15 : 16;
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("linkIcon"));
    icon->setPixmap(notificationGlyph(NotificationGlyph::Link, accent, iconSize, devicePixelRatioF()));
    icon->setFixedSize(iconSize, iconSize);
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    _label = new ElidedTextLabel(_link, compact ? 2 : 4, this);
    _label->setObjectName(QStringLiteral("linkText"));
    QFont font = _label->font();
    // This gives 9.75 points for 13 pixels and 8.625 for 11.5.
    font.setPointSizeF((compact ? 11.5 : 13.0) * 0.75);  // logical pixels at 96 dpi; 11.5 has no pixel size
    font.setBold(true);
    font.setUnderline(true);
    _label->setFont(font);
    _label->setTextColor(accent);
    layout->addWidget(_label, 1, Qt::AlignVCenter);
    // With `this` as the context object, the connection ends together with the row whose _link the
    // lambda reads.
    connect(_label, &ElidedTextLabel::clicked, this, [this] { _openNotificationLink(this, _link); });

    _copy = new QToolButton(this);
    _copy->setObjectName(QStringLiteral("copyLinkButton"));
    _copy->setFixedSize(34, 34);
    _copy->setIcon(QIcon(
        notificationGlyph(NotificationGlyph::Copy, QColor(255, 255, 255, 179), 16, devicePixelRatioF())));
    _copy->setIconSize(QSize(16, 16));
    _copy->setToolTip(QStringLiteral("Copier le lien"));
    _copy->setAutoRaise(true);
    _copy->setCursor(Qt::PointingHandCursor);
    // The radius is half the 34-pixel side, which makes the hover background a full circle.
    _copy->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 17px; background: transparent; }"
                       " QToolButton:hover { background: rgba(255,255,255,0.08); }"));
    layout->addWidget(_copy, 0, Qt::AlignVCenter);
    connect(_copy, &QToolButton::clicked, this, [this] { _copyNotificationLink(this, _link); });
}

// --- VantrelNotificationBodyView ---

VantrelNotificationBodyView::VantrelNotificationBodyView(QString body, const QColor& accent, bool compact,
                                                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("notificationBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("notificationText"));
    _text->setTextFormat(Qt::RichText);
    // Escaping must come before the line breaks are inserted, or the <br> tags would be escaped
    // too. The body "a<b", newline, "c" becomes "a&lt;b<br>c", so markup in a body is shown as
    // text.
    const QString html = body.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    _text->setText(QStringLiteral("<div style=\"line-height:140%;\">") + html + QStringLiteral("</div>"));
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _text->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,0.7); font-size: %1px;").arg(compact ? 12 : 14));
    // The label's own text is now HTML, so the unmodified body is kept beside it.
    _text->setProperty("plainBody", body);
    layout->addWidget(_text);

    const QStringList links = _extractNotificationLinks(body);
    if (links.isEmpty()) return;
    layout->addSpacing(compact ? 8 : 12);
    for (int i = 0; i < links.size(); ++i) {
        // The gap goes between rows only; the first row already has the larger spacing below the
        // text.
        if (i > 0) layout->addSpacing(6);
        layout->addWidget(new NotificationLinkRow(links[i], accent, compact, this));
    }
}

QList<NotificationLinkRow*> VantrelNotificationBodyView::linkRows() const {
    // Every row is created as a direct child of this view, so the child list serves as the record
    // and no second list needs to be kept in step.
    return findChildren<NotificationLinkRow*>(QString(), Qt::FindDirectChildrenOnly);
}

// --- popup ---

NotificationPopup* showNotificationPopup(QWidget* context, const VantrelNotification& notification,
                                         std::function<void()> onOk) {
    QWidget* area = SnackBar::messageArea(context);
    // Prefers the message area and falls back to the top-level window of `context`.
    QWidget* window = area ? area : (context ? context->window() : nullptr);
    if (!window) return nullptr;
    auto* popup = new NotificationPopup(window, notification, std::move(onOk));
    popup->show();
    popup->raise();
    // Focus on the button lets Space confirm, and an Escape it does not handle travels up to the
    // pop-up's keyPressEvent.
    popup->okButton()->setFocus();
    return popup;
}

// `window` must not be null: it becomes the parent, gives the geometry and is watched for resizes.
NotificationPopup::NotificationPopup(QWidget* window, const VantrelNotification& notification,
                                     std::function<void()> onOk)
    : QWidget(window), _onOk(std::move(onOk)) {
    setObjectName(QStringLiteral("notificationPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    // A child widget outside a layout does not follow its parent's size, so eventFilter has to do
    // that.
    window->installEventFilter(this);

    const QColor color = notificationSeverityColor(notification.severity);
    _card = new QFrame(this);
    _card->setObjectName(QStringLiteral("notificationCard"));
    _card->setStyleSheet(
        QStringLiteral("QFrame#notificationCard { background-color: #1E1E1E; border-radius: 16px; }"));
    auto* layout = new QVBoxLayout(_card);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new QLabel(_card);
    icon->setObjectName(QStringLiteral("severityIcon"));
    icon->setPixmap(notificationGlyph(severityGlyph(notification.severity), color, 22, devicePixelRatioF()));
    icon->setProperty("severityColor", color);
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    auto* title = new QLabel(notification.title, _card);
    title->setObjectName(QStringLiteral("notificationTitle"));
    // The title comes from the web service: shown as text, never as markup.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: #FFFFFF; font-weight: bold; font-size: 16px;"));
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    _body = new VantrelNotificationBodyView(notification.body, color, false, _card);
    // A fixed width gives the wrapped text a definite width to compute its height from. With the
    // 24-pixel margins the card is at least 468 pixels wide.
    _body->setFixedWidth(420);
    layout->addWidget(_body);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _ok = new QPushButton(QStringLiteral("OK"), _card);
    _ok->setObjectName(QStringLiteral("notificationOk"));
    _ok->setFlat(true);
    _ok->setCursor(Qt::PointingHandCursor);
    _ok->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; font-weight: bold;"
                                      " border: none; padding: 8px 14px; border-radius: 8px; }"
                                      " QPushButton:hover { background: %2; }")
                           .arg(color.name(), rgba(color, 0.12)));
    actions->addWidget(_ok);
    layout->addLayout(actions);
    connect(_ok, &QPushButton::clicked, this, &NotificationPopup::accept);

    // The card needs its final size before it can be centred: 468 pixels in a 1000-pixel window
    // puts its left edge at 266.
    _card->adjustSize();
    _card->move((width() - _card->width()) / 2, (height() - _card->height()) / 2);
}

void NotificationPopup::accept() {
    finish(true);
}
void NotificationPopup::dismiss() {
    finish(false);
}

// Single exit for both outcomes. Listeners of closed hear first, then the widget closes, and the
// callback runs last, and only when accepted.
void NotificationPopup::finish(bool accepted) {
    if (_done) return;
    // Set before the signal goes out, so a listener that calls accept or dismiss again returns at
    // the check above.
    _done = true;
    // Deletion is deferred, so without this the closing pop-up would still react to window
    // resizes.
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    // Moved into a local so that the call at the end does not read a member of a widget already
    // told to close. On dismissal the local stays empty and _onOk is never run.
    auto callback = accepted ? std::move(_onOk) : std::function<void()>();
    emit closed(accepted);
    close();  // deleted later (WA_DeleteOnClose)
    if (callback) callback();
}

void NotificationPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));  // the barrier
}

void NotificationPopup::mousePressEvent(QMouseEvent* event) {
    // Presses that child widgets ignore also travel up to here, in the pop-up's coordinates, so
    // the card's area must be excluded or a press on its background would dismiss it.
    if (!_card->geometry().contains(event->position().toPoint())) dismiss();
}

void NotificationPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        // Returning without the base handler keeps the event accepted, so Escape does not go on to
        // the window behind.
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NotificationPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // The card keeps its size and is only centred again, with the same formula as in the
        // constructor.
        _card->move((width() - _card->width()) / 2, (height() - _card->height()) / 2);
    }
    // The event is passed on rather than consumed, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantrel
