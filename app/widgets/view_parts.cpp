/*
 * Builds the shared pieces of the tab views: scroll areas, width-capped columns, headers, cards,
 * banners, rows, switches, progress bars and snacks. Free functions assemble labels and layouts
 * under a parent, with style sheets whose selectors rely on the object names or properties set
 * beside them. The interactive classes keep a little state, repaint from it and report clicks
 * through a callback. showSnack() gives the queue a callback that creates the Snackbar, which then
 * places itself above the widgets marked by keepClearOfSnacks(). setTabColumnReserve() works only
 * on a page that has been through tabColumn().
 */
#include "app/widgets/view_parts.h"

#include "app/common/byte_format.h"
#include "app/widgets/snack_queue.h"
#include "app/widgets/spinner.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace vantrel::boostview {

namespace {

// The icon's shape filled with one colour, so callers can pass any icon and the part decides its tint.
QPixmap tinted(const QIcon& icon, int size, const QColor& color, qreal dpr) {
    // Asking for the pixmap at the screen's pixel ratio keeps the icon sharp on scaled displays.
    // An invalid colour means no tint, which leaves the icon in its own colours.
    QPixmap pm = icon.pixmap(QSize(size, size), dpr);
    if (pm.isNull() || !color.isValid()) return pm;
    QPainter p(&pm);
    // SourceIn keeps the alpha already in the pixmap and replaces only the colour, so transparent
    // parts stay transparent. The rectangle is in device pixels while the painter works in logical
    // ones: at ratio 2 a 16 px icon is filled with a 32 by 32 rectangle, which more than covers
    // it.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), color);
    return pm;
}

QLabel* iconLabel(const QIcon& icon, int size, QWidget* parent, const QColor& tint = QColor()) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(tinted(icon, size, tint, label->devicePixelRatioF()));
    return label;
}

// A button painted by hand so that its background can fade between two colours. _hovered is the
// target state and _animation the way there; paintEvent() reads both.
class HoverButton final : public QWidget {
public:
    HoverButton(const HoverBtnArgs& args, QWidget* parent) : QWidget(parent), _args(args) {
        setAttribute(Qt::WA_Hover);
        setCursor(args.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setObjectName(QStringLiteral("hoverBtn"));
        // A button with only an icon is announced by its tooltip, as it has no text for a screen
        // reader.
        setAccessibleName(args.label.isEmpty() ? args.tooltip : args.label);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 7, 10, 7);
        row->setSpacing(6);
        row->addWidget(iconLabel(args.icon, 14, this, args.fg));
        if (!args.label.isEmpty()) row->addWidget(makeLabel(args.label, 12, args.fg, QFont::DemiBold, this));
        _animation.setDuration(150);
        _animation.setStartValue(0.0);
        _animation.setEndValue(1.0);
        QObject::connect(&_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // The tooltip is shown by hand, 400 ms after the pointer enters. Leaving stops the timer,
        // and underMouse() is asked once more when it fires.
        _tipTimer.setSingleShot(true);
        _tipTimer.setInterval(400);
        QObject::connect(&_tipTimer, &QTimer::timeout, this, [this] {
            if (!_args.tooltip.isEmpty() && underMouse())
                QToolTip::showText(mapToGlobal(QPoint(width() / 2, height() + 4)), _args.tooltip, this);
        });
    }
    bool hovered() const { return _hovered; }

protected:
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and only inside the button, so pressing, dragging off and letting go
        // cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _args.onTap)
            _args.onTap();
    }
    void paintEvent(QPaintEvent*) override {
        // While the fade runs its value is the mix; at rest _hovered alone decides, so the button
        // is right even before the animation has ever run.
        const double t = _animation.state() == QAbstractAnimation::Running
                             ? _animation.currentValue().toDouble()
                             : (_hovered ? 1.0 : 0.0);
        const QColor& a = _args.bg;
        const QColor& b = _args.hoverBg;
        // Each channel moves in a straight line from bg to hoverBg, alpha included: with alpha 0
        // and 0.2, halfway through the fade gives 0.1.
        const QColor bg = QColor::fromRgbF(
            a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(bg);
        p.setPen(t > 0 ? QPen(withAlphaScaled(_args.fg, 0.15 * t), 1.0) : Qt::NoPen);
        // The half-pixel inset puts the 1 px outline on pixel centres and keeps all of it inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _args.radius, _args.radius);
    }

private:
    void setHovered(bool on) {
        if (_hovered == on) return;
        _hovered = on;
        // Changing the direction of a running fade turns it round where it stands: leaving 60 ms
        // into the 150 goes back from 0.4 rather than jumping to 1. A stopped one is started, and
        // running backward it begins at the end value.
        _animation.setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        if (_animation.state() != QAbstractAnimation::Running) _animation.start();
        if (on) {
            _tipTimer.start();
        } else {
            _tipTimer.stop();
            QToolTip::hideText();
        }
        update();
    }

    HoverBtnArgs _args;
    bool _hovered = false;
    QVariantAnimation _animation;
    QTimer _tipTimer;
};

// Name of the dynamic property that links keepClearOfSnacks(), which sets it, with
// Snackbar::place(), which looks for it.
const char* const kKeepClearOfSnacks = "keepClearOfSnacks";

// A message bar laid over the bottom of a window, as a child of that window and outside its
// layouts. It therefore has to follow the window's size itself, which place() does on a resize and
// on a timer.
class Snackbar final : public QLabel {
public:
    Snackbar(QWidget* window, const QString& message, const QColor& background, bool closable)
        : QLabel(message, window) {
        setObjectName(QStringLiteral("boostSnack"));
        // Closing the bar also deletes it, so the close button needs nothing more than close().
        setAttribute(Qt::WA_DeleteOnClose);
        // Messages carry entry names and error details: text, never markup.
        setTextFormat(Qt::PlainText);
        setFont(uiFont(12));
        setWordWrap(true);
        // A closable bar keeps 44 px free on the right: the 28 px button, its 10 px distance from
        // the edge and 6 px before the text.
        setStyleSheet(QStringLiteral("QLabel#boostSnack { background: %1; color: white; border-radius: 8px;"
                                     " padding: 12px %2px 12px 16px; }")
                          .arg(cssColor(background))
                          .arg(closable ? 44 : 16));
        if (closable) {
            // Only a bar the user closes takes clicks; the others let them through to what is under.
            _close = new QToolButton(this);
            _close->setObjectName(QStringLiteral("boostSnackClose"));
            _close->setText(QStringLiteral("✕"));
            _close->setAccessibleName(QStringLiteral("Fermer le message"));
            _close->setToolTip(QStringLiteral("Fermer"));
            _close->setCursor(Qt::PointingHandCursor);
            _close->setFont(uiFont(12, QFont::Bold));
            _close->setFixedSize(28, 28);
            _close->setStyleSheet(QStringLiteral(
                "QToolButton#boostSnackClose { color: white; background: transparent; border: none;"
                " border-radius: 14px; }"
                "QToolButton#boostSnackClose:hover { background: rgba(255, 255, 255, 40); }"));
            connect(_close, &QToolButton::clicked, this, &QWidget::close);
        } else {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // A child gets no event when its parent is resized, so the bar watches the window's
        // events. Placing comes before showing, so that it does not appear at a wrong spot first.
        window->installEventFilter(this);
        place();
        show();
        raise();
        // A row of actions may come up while the snack shows (a run's result and its buttons): the
        // snack looks again now and then, and moves only when it has to.
        _replace.setInterval(150);
        connect(&_replace, &QTimer::timeout, this, [this] { place(); });
        _replace.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) place();
        // The bar only watches; returning false lets the window handle its own event.
        return false;
    }

private:
    // Centres the bar 16 px above the window's bottom edge, then lifts it over marked widgets that
    // are in the way. It can be called at any time, as it works everything out afresh from the
    // current geometry.
    void place() {
        auto* window = parentWidget();
        const int margin = 16;
        // At most 560 wide and at least 120: a window of 1000 gives 560 and x = 220, one of 500
        // gives 468 and x = 16.
        const int width = std::min(560, window->width() - 2 * margin);
        setFixedWidth(std::max(120, width));
        // The height of wrapped text depends on the width, so the width is fixed first. The local
        // width hides QWidget::width(), hence this->width() below, which is the width after the
        // lower limit.
        adjustSize();
        const int x = (window->width() - this->width()) / 2;
        int y = window->height() - height() - margin;
        // Above any row of actions it would cover ("Arrêter le mode Jeu"): a snack never hides a button
        // the user may want while it reads.
        const QList<QWidget*> rows = window->findChildren<QWidget*>();
        // Starts over after a pass that moved the bar, since the new place may cover a widget
        // already checked. In a 700 px window a 44 px bar starts at y = 640; a marked row whose
        // top is at 630 lifts it to 630 - 44 - 8 = 578. A move always goes upward, past the row it
        // met, so the loop ends.
        for (bool moved = true; moved;) {
            moved = false;
            for (QWidget* row : rows) {
                if (!row->property(kKeepClearOfSnacks).toBool() || !row->isVisible()) continue;
                const QRect clear(row->mapTo(window, QPoint(0, 0)), row->size());
                if (!clear.intersects(QRect(x, y, this->width(), height()))) continue;
                y = clear.top() - height() - 8;
                moved = true;
            }
        }
        // y stops at the top margin however many rows push the bar up. Comparing with pos() first
        // keeps the timer from moving a bar that is already in place.
        const QPoint at(x, std::max(margin, y));
        if (pos() != at) move(at);
        // The button is in no layout, so it has to be put back in the corner whenever the width
        // may have changed.
        if (_close) _close->move(this->width() - _close->width() - 10, 8);
    }

    QTimer _replace;
    QToolButton* _close = nullptr;
};

}  // namespace

// Makes a scroll area see-through, so that the page behind it shows. contentName is used only in
// the style sheet: the caller has to give the content widget that same object name, or its
// background stays.
void setUpTabScroll(QScrollArea* area, const QString& areaName, const QString& viewportName,
                    const QString& contentName) {
    area->setObjectName(areaName);
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, and with the horizontal bar off, whatever does not
    // fit in that width cannot be scrolled to.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setObjectName(viewportName);
    area->setStyleSheet(QStringLiteral("QScrollArea#%1, QWidget#%2, QWidget#%3 { background: transparent; }")
                            .arg(areaName, viewportName, contentName));
}

namespace {

// Smallest side margin of a tab's column, kept however narrow the page is.
constexpr int kTabColumnSide = 24;

// Holds a tab's column at most kTabColumnMaxWidth wide, centred: on a wide window the side margins
// grow instead of the rows, which would otherwise stretch across the whole screen.
class TabColumnCap final : public QObject {
public:
    // The page owns the cap, so the two go away together. Nothing is computed here: the margins
    // given by tabColumn() hold until the first resize or setReserve().
    TabColumnCap(QWidget* page, QVBoxLayout* column) : QObject(page), _page(page), _column(column) {
        setObjectName(QStringLiteral("tabColumnCap"));
        page->installEventFilter(this);
    }
    // The reserve is a strip on the right that the column must leave free; a negative value counts
    // as 0.
    void setReserve(int reserve) {
        _reserve = std::max(0, reserve);
        apply();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _page && event->type() == QEvent::Resize) apply();
        return false;
    }

private:
    void apply() {
        const int room = _page->width() - _reserve;
        // The column is centred in what the reserve leaves, and the reserve is then added to the
        // right margin. On a page 140 wider than kTabColumnMaxWidth with a reserve of 40, the
        // spare 100 is split 50 and 50, giving margins of 50 and 90. An odd pixel goes to the
        // right. With too little to spare both sides stay at 24 and the column gets narrower than
        // its maximum.
        const int left = std::max(kTabColumnSide, (room - kTabColumnMaxWidth) / 2);
        const int right = std::max(kTabColumnSide, room - kTabColumnMaxWidth - left) + _reserve;
        const QMargins m = _column->contentsMargins();
        // Unchanged margins are left alone, so a resize that does not affect them asks for no new
        // layout.
        if (m.left() == left && m.right() == right) return;
        _column->setContentsMargins(left, m.top(), right, m.bottom());
    }
    QWidget* _page;
    QVBoxLayout* _column;
    int _reserve = 0;
};

}  // namespace

// Gives the page its column layout and a cap on its width. The side margins set here are only a
// start, as the cap replaces them; the top and bottom ones are kept.
QVBoxLayout* tabColumn(QWidget* page, const TabPageArgs& args) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kTabColumnSide, args.top, kTabColumnSide, args.bottom);
    column->setSpacing(args.spacing);
    if (args.header) column->addWidget(args.header);
    new TabColumnCap(page, column);
    return column;
}

bool setTabColumnReserve(QWidget* page, int reserve) {
    // TabColumnCap has no Q_OBJECT, so it is the object name that picks it out among the children.
    // Only direct children are searched, so the cap of a page nested inside this one is not taken
    // by mistake. A null page, or one without a cap, gives false.
    auto* cap =
        page ? page->findChild<TabColumnCap*>(QStringLiteral("tabColumnCap"), Qt::FindDirectChildrenOnly)
             : nullptr;
    if (!cap) return false;
    cap->setReserve(reserve);
    return true;
}

TabPage tabPage(const TabPageArgs& args, QWidget* parent) {
    auto* content = new QWidget(parent);
    if (!args.objectName.isEmpty()) content->setObjectName(args.objectName);
    return {content, tabColumn(content, args)};
}

QWidget* _tabHeader(const QString& title, const QString& subtitle, const QIcon& icon, const QColor& color,
                    QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("tabHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* tile = new QLabel(header);
    tile->setFixedSize(30, 30);
    tile->setAlignment(Qt::AlignCenter);
    // The tile's background is the icon's own colour at a tenth of its alpha, so one colour
    // argument sets both.
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 8px;").arg(cssColor(withAlphaScaled(color, 0.10))));
    tile->setPixmap(tinted(icon, 16, color, header->devicePixelRatioF()));
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleLabel = makeLabel(title, 16, palette::kText, QFont::Bold, header);
    titleLabel->setObjectName(QStringLiteral("tabHeaderTitle"));
    titleLabel->setWordWrap(true);
    auto* subtitleLabel = makeLabel(subtitle, 11.5, palette::kDimText, QFont::Normal, header);
    subtitleLabel->setObjectName(QStringLiteral("tabHeaderSubtitle"));
    subtitleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);
    // The stretch gives the texts all the width beside the tile, which the wrapped title and
    // subtitle need to break their lines sensibly.
    row->addLayout(column, 1);
    return header;
}

QWidget* _card(const CardArgs& args, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("boostCard"));
    // Selected by object name: QLabel is a QFrame too, so a plain QFrame rule would draw the
    // border around the labels inside as well.
    card->setStyleSheet(
        QStringLiteral("QFrame#boostCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(cssColor(palette::kCard), cssColor(palette::kHairline)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(iconLabel(args.icon, 18, card, withAlphaScaled(args.color, 0.7)), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = makeLabel(args.title, 13, palette::kText, QFont::Bold, card);
    title->setObjectName(QStringLiteral("cardTitle"));
    texts->addWidget(title);
    // A card without a subtitle centres its title on the icon.
    if (!args.subtitle.isEmpty()) {
        auto* subtitle = makeLabel(args.subtitle, 10.5, palette::kDimText, QFont::Normal, card);
        subtitle->setObjectName(QStringLiteral("cardSubtitle"));
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
    }
    header->addLayout(texts, 1);
    // The trailing widget and the child are optional. The card becomes their parent and deletes
    // them with itself, whoever created them.
    if (args.trailing) {
        args.trailing->setParent(card);
        header->addWidget(args.trailing, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);
    if (args.child) {
        args.child->setParent(card);
        column->addWidget(args.child);
    }
    return card;
}

QFrame* _outlinedCard(const QColor& color, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("outlinedCard"));
    // Keeps the plain colour readable on the widget, since the style sheet holds only a version
    // with reduced alpha.
    card->setProperty("tone", color);
    // Selected by a property, not by its name (callers name their cards): the labels and frames inside
    // keep no border.
    card->setProperty("outlinedCard", true);
    // The sheet is set after the property it selects on; a property changed later would not
    // restyle the card until its style is polished again.
    card->setStyleSheet(
        QStringLiteral(
            "QFrame[outlinedCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(cssColor(palette::kCard), cssColor(withAlphaScaled(color, 0.35))));
    // The card is returned empty, with its layout in place for the caller to fill.
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    return card;
}

QWidget* _infoBanner(const QIcon& icon, const QString& text, const QColor& color, QWidget* parent) {
    auto* outer = new QWidget(parent);
    outer->setObjectName(QStringLiteral("infoBanner"));
    auto* outerColumn = new QVBoxLayout(outer);
    // The 12 px gap below belongs to the outer widget, so hiding the banner removes the gap with
    // it.
    outerColumn->setContentsMargins(0, 0, 0, 12);
    auto* frame = new QFrame(outer);
    frame->setObjectName(QStringLiteral("infoBannerBox"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#infoBannerBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(cssColor(withAlphaScaled(color, 0.07)), cssColor(withAlphaScaled(color, 0.15))));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* iconView = iconLabel(icon, 16, frame, color);
    iconView->setObjectName(QStringLiteral("infoBannerIcon"));
    row->addWidget(iconView, 0, Qt::AlignTop);
    auto* label = makeLabel(text, 12, color, QFont::DemiBold, frame);
    label->setObjectName(QStringLiteral("infoBannerText"));
    // Banners carry outside words (the service's refusal, Windows' error): text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    outerColumn->addWidget(frame);
    return outer;
}

// Same banner with the info icon in the text's colour; the defaultIcon property tells it apart
// from one given its own icon.
QWidget* _infoBanner(const QString& text, const QColor& color, QWidget* parent) {
    QWidget* banner = _infoBanner(namedIcon(QStringLiteral("info"), color), text, color, parent);
    banner->setProperty("defaultIcon", true);
    return banner;
}

QWidget* _hoverBtn(const HoverBtnArgs& args, QWidget* parent) {
    return new HoverButton(args, parent);
}

QWidget* _netRow(const QString& label, const QString& value, QWidget* parent) {
    auto* rowWidget = new QWidget(parent);
    rowWidget->setObjectName(QStringLiteral("netRow"));
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(0);
    auto* labelView = makeLabel(label, 11, palette::kDimText, QFont::Normal, rowWidget);
    // A fixed label width lines up the values of rows stacked on top of each other.
    labelView->setFixedWidth(90);
    auto* valueView = makeLabel(value, 11.5, palette::kText, QFont::Normal, rowWidget);
    valueView->setObjectName(QStringLiteral("netRowValue"));
    valueView->setWordWrap(true);
    // Lets the user select the value with the mouse to copy it.
    valueView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(labelView);
    row->addWidget(valueView, 1);
    return rowWidget;
}

// Pads day, month, hour and minute to two digits, so day 5 of month 3 at 9:07 starts with 05/03/
// and ends with 09:07. The time is shown as the QDateTime holds it, with no change of time zone.
QString _fmtDate(const QDateTime& date) {
    const QDate d = date.date();
    const QTime t = date.time();
    const QChar zero(u'0');
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(d.day(), 2, 10, zero)
        .arg(d.month(), 2, 10, zero)
        .arg(d.year())
        .arg(t.hour(), 2, 10, zero)
        .arg(t.minute(), 2, 10, zero);
}

QString _formatBytesLocal(qint64 bytes) {
    return formatBytes(bytes);
}

Loader::Loader(QString message, QWidget* parent) : QWidget(parent), _message(std::move(message)) {
    setObjectName(QStringLiteral("loader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    // Equal stretches on both sides keep the spinner and its message together in the middle.
    row->addStretch(1);
    row->addWidget(new Spinner(this, 16, palette::kDimText));
    auto* label = makeLabel(_message, 12, palette::kDimText, QFont::Normal, this);
    label->setObjectName(QStringLiteral("loaderMessage"));
    row->addWidget(label);
    row->addStretch(1);
}

HoverBuilder::HoverBuilder(Builder builder, QWidget* parent) : QWidget(parent), _builder(std::move(builder)) {
    setAttribute(Qt::WA_Hover);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    // The first content is built at once, for the state without hover.
    rebuild();
}

void HoverBuilder::enterEvent(QEnterEvent*) {
    if (_hovered) return;
    _hovered = true;
    rebuild();
}

void HoverBuilder::leaveEvent(QEvent*) {
    if (!_hovered) return;
    _hovered = false;
    rebuild();
}

// Replaces the content with what the builder returns for the current hover state; a missing
// builder or a null result leaves the widget empty. The content is new each time, so anything the
// old one remembered is lost.
void HoverBuilder::rebuild() {
    if (_content) {
        // Deletion waits for the event loop, because this can run inside an enter or leave event.
        // Until then the old content has to be out of the layout and hidden, or both would show
        // side by side.
        _layout->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = _builder ? _builder(_hovered) : nullptr;
    if (_content) {
        _content->setParent(this);
        _layout->addWidget(_content);
        _content->show();
    }
}

ToggleSwitch::ToggleSwitch(bool on, QColor color, std::function<void(bool)> onToggled, QWidget* parent)
    : QWidget(parent), _on(on), _color(color), _onToggled(std::move(onToggled)) {
    setObjectName(QStringLiteral("toggleSwitch"));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    sayState();
}

// Puts the state into the accessible name, as the switch is only painted. Each change of _on or
// _known has to be followed by this call, or a screen reader keeps announcing the old state.
void ToggleSwitch::sayState() {
    setAccessibleName(!_known ? QStringLiteral("État inconnu")
                      : _on   ? QStringLiteral("Activé")
                              : QStringLiteral("Désactivé"));
}

void ToggleSwitch::setOn(bool on) {
    // Equal values are not enough to stop here: setUnknown() leaves _on false, so setOn(false)
    // after it must still go through to make the state known. The callback is not called, so an
    // owner can set the state from within it without a loop.
    if (_on == on && _known) return;
    _on = on;
    _known = true;
    sayState();
    update();
}

void ToggleSwitch::setUnknown() {
    if (!_known) return;
    _known = false;
    _on = false;
    sayState();
    update();
}

void ToggleSwitch::setColor(const QColor& color) {
    _color = color;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    // All sizes follow from the height: at 24 the track is 18 high with a radius of 9, and the
    // knob measures 22, standing out 2 px above and below the track.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const qreal radius = track.height() / 2;
    const qreal knob = track.height() + 4;
    if (!_known) {
        // Neither on nor off: an outlined track and a hollow knob in the middle.
        p.setPen(QPen(withAlphaScaled(palette::kText, 0.35), 1.2, Qt::DashLine));
        p.setBrush(withAlphaScaled(palette::kText, 0.06));
        p.drawRoundedRect(track, radius, radius);
        p.setPen(QPen(withAlphaScaled(palette::kText, 0.55), 1.5));
        p.setBrush(palette::kBoostPage);
        p.drawEllipse(
            QRectF(track.center().x() - knob / 2 + 2, (height() - knob) / 2 + 2, knob - 4, knob - 4));
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(_on ? _color : withAlphaScaled(palette::kText, 0.15));
    p.drawRoundedRect(track, radius, radius);
    // The knob reaches 2 px past the end of the track it rests on, the same amount as above and
    // below.
    const qreal x = _on ? track.right() - knob + 2 : track.left() - 2;
    p.setBrush(_on ? palette::kText : QColor(0xD0, 0xD0, 0xD6));
    p.drawEllipse(QRectF(x, (height() - knob) / 2, knob, knob));
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // A click on an unknown state asks for on, as there is nothing to reverse.
    const bool wanted = _known ? !_on : true;
    // With _answersOnly the switch does not flip by itself: it only reports the wish, and its look
    // changes when setOn() or setUnknown() is called.
    if (!_answersOnly) {
        _on = wanted;
        _known = true;
        sayState();
        update();
    }
    if (_onToggled) _onToggled(wanted);
}

// A clickable row whose fill and outline brighten under the pointer. Children are added by the
// caller; the row itself paints only the background.
HoverRow::HoverRow(std::function<void()> onClick, double radius, QWidget* parent)
    : QFrame(parent), _onClick(std::move(onClick)), _radius(radius), _fade(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    _fade->setDuration(150);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void HoverRow::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void HoverRow::leaveEvent(QEvent*) {
    setHovered(false);
}

void HoverRow::mouseReleaseEvent(QMouseEvent* event) {
    // Counts only when the button is released inside the row, so dragging off it cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick)
        _onClick();
}

void HoverRow::paintEvent(QPaintEvent*) {
    // At rest the hover state gives the end value, and the animation is read only while it runs.
    const double t = _fade->state() == QAbstractAnimation::Running ? _fade->currentValue().toDouble()
                                                                   : (_hovered ? 1.0 : 0.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Both alphas rise with the fade: the outline from 0.05 to 0.10 and the fill from 0.03 to
    // 0.08, so halfway they are 0.075 and 0.055.
    p.setPen(QPen(withAlphaScaled(palette::kText, 0.05 + 0.05 * t), 1.0));
    p.setBrush(withAlphaScaled(palette::kText, 0.03 + 0.05 * t));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}

void HoverRow::setHovered(bool on) {
    if (_hovered == on) return;
    _hovered = on;
    // The direction is set before starting, because a backward run has to begin at the end value.
    // A fade still running just turns round, without a jump.
    _fade->setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (_fade->state() != QAbstractAnimation::Running) _fade->start();
    update();
}

ElidedLabel::ElidedLabel(const QString& text, double pixelSize, const QColor& color, int weight,
                         Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent), _mode(mode) {
    setFont(uiFont(pixelSize, weight));
    // The colour is kept in the palette because paintEvent() draws the text itself and reads it
    // from there.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
    // The tooltip carries the whole text, which may be cut on screen.
    setToolTip(text);
    // Ignored lets the layout give any width, whatever the text's length; with QLabel's usual
    // policy a long text would push its neighbours or widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    // A width of 0 lets the label shrink below its text; the height still keeps one line.
    return QSize(0, fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    // The text is shortened at each paint for the width of that moment, while text() keeps the
    // full string, so a wider label shows more again.
    p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), _mode, contentsRect().width()));
}

ThinBar::ThinBar(std::optional<double> value, QColor color, int height, QWidget* parent)
    : QWidget(parent),
      _value(value ? std::optional(std::clamp(*value, 0.0, 1.0)) : std::nullopt),
      _color(color) {
    setObjectName(QStringLiteral("thinBar"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only a bar without a value has a timer, which is why the show and hide handlers test for it.
    // 120 steps of 16 ms make one pass in about 1.9 s.
    if (!_value) {
        _sweep = new QTimer(this);
        _sweep->setInterval(16);
        connect(_sweep, &QTimer::timeout, this, [this] {
            _phase = (_phase + 1) % 120;
            update();
        });
    }
}

void ThinBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF all(rect());
    const qreal radius = all.height() / 2;
    p.setBrush(withAlphaScaled(_color, 0.15));
    p.drawRoundedRect(all, radius, radius);
    p.setBrush(_color);
    if (_value) {
        // At 0 only the pale track is drawn; at 0.25 a bar 200 px wide is filled for 50.
        if (*_value > 0) p.drawRoundedRect(QRectF(0, 0, all.width() * *_value, all.height()), radius, radius);
        return;
    }
    // A third of the width travels from beyond the left edge to beyond the right one.
    const qreal segment = all.width() / 3;
    // For a width of 300 the segment is 100: x is -100 at phase 0, 100 at phase 60 and about 297
    // at phase 119. Both ends lie out of sight or nearly so, so the jump back to the start does
    // not show.
    const qreal x = (all.width() + segment) * (_phase / 120.0) - segment;
    p.setClipRect(all);
    p.drawRoundedRect(QRectF(x, 0, segment, all.height()), radius, radius);
}

void ThinBar::showEvent(QShowEvent*) {
    // The sweep runs only while the bar is shown, so a hidden tab costs no repaints.
    if (_sweep) _sweep->start();
}

void ThinBar::hideEvent(QHideEvent*) {
    if (_sweep) _sweep->stop();
}

// Marks a widget that snacks must not cover. It may be called while one is showing, as the bar
// looks for marked widgets again every 150 ms; a null pointer does nothing.
void keepClearOfSnacks(QWidget* actions) {
    if (actions) actions->setProperty(kKeepClearOfSnacks, true);
}

void showSnack(QWidget* anchor, const QString& message, SnackTone tone, const QString& scope) {
    if (!anchor) return;
    const bool error = tone == SnackTone::Error;
    // The neutral colour is written alpha first: 0xF5 is 245 of 255, so the bar lets a little of
    // the window through.
    const QColor background = error ? QColor(palette::kErrorSnack) : QColor::fromRgba(0xF51E2028);
    // The bar may be created later than this call, so the window is held by a QPointer; if it is
    // gone by then, the callback returns null instead of using a dead pointer.
    QPointer<QWidget> window(anchor->window());
    // The error tone sets several things together: a duration worked out from the message, the
    // lasting mark and a close button. Other tones get a fixed duration and a bar that lets clicks
    // through.
    queueSnack(anchor, {.text = message,
                        .durationMs = error ? readingTimeMs(message, kErrorSnackMs) : kNeutralSnackMs,
                        .background = background,
                        .lasting = error,
                        .scope = scope,
                        .present = [window, message, background, error]() -> QWidget* {
                            return window ? new Snackbar(window, message, background, error) : nullptr;
                        }});
}

}  // namespace vantrel::boostview

// Generated meta-object code in this object file, not in the shared one.
#include "moc_view_parts.cpp"
