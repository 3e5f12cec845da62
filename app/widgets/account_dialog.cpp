/*
 * Draws and runs the modal account dialog: sign-in by password or through Discord, the way to the
 * registration page, and sign-out. _build creates both bodies once; _refresh shows the one that
 * fits the provider's state, after its change signal and after a new message, and ends in
 * _placeCard because the card's height follows its content. The operations are coroutines: the
 * dialog can be destroyed while they are suspended, so they hold a QPointer to it and test that
 * before touching members again. The Discord route adds a timer whose ticks start requests that
 * share one flag per run.
 */
#include "app/widgets/account_dialog.h"

#include "app/common/async.h"
#include "app/common/json.h"
#include "app/config/api_endpoint.h"
#include "app/platform/link_opener.h"
#include "app/services/account_service.h"
#include "app/services/vantrel_provider.h"
#include "app/shell/app_icons.h"
#include "app/widgets/dialog_result.h"

#include <QAction>
#include <QCoroSignal>
#include <QEnterEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

using detail::AccountButton;
using detail::AccountGlyph;

// Logical pixels. The padding on both sides leaves 420 - 2 * 24 = 372 for the fields and buttons.
constexpr int kCardWidth = 420;
constexpr int kCardMaxHeight = 580;
constexpr int kCardPadding = 24;
constexpr int kCardRadius = 20;
// 54 % black, the documented barrier.
const QColor kBarrier(0, 0, 0, 138);
const QColor kCardColor(0xFF1E1E1E);
const QColor kFieldColor(0xFF262626);
const QColor kErrorColor(0xFFEF5350);
const QColor kSuccessColor(0xFF4CAF50);
const QColor kDiscordColor = QColor::fromRgba(0xFF5865F2);

// The opacity comes from the alpha argument and the colour's own alpha is ignored: the error
// colour with 0.12 gives "rgba(239, 83, 80, 0.12)". Callers that want the colour's own alpha pass
// alphaF() themselves.
QString rgba(const QColor& c, qreal alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

// The accent lightened enough to read as text on the dark card.
QColor readableAccent(const QColor& accent) {
    // Works in HSL so that the hue survives: a lightness of 0.52 is raised to 0.72, while 0.8
    // stays as it is. A grey has the hue -1, which setHslF accepts. The lightened colour comes out
    // opaque, since no alpha is handed on.
    QColor c = accent.toHsl();
    if (c.lightnessF() < 0.72) c.setHslF(c.hslHueF(), std::min(1.0f, c.hslSaturationF()), 0.72f);
    return c.toRgb();
}

// Glyphs are drawn as vectors on a grid of 24 x 24 units that is scaled to the box, so one set of
// coordinates serves every size. The pen scales along: in an 18-pixel box the factor is 0.75 and
// the 2.0 stroke becomes 1.5 pixels wide. The painter's state is saved and restored around the
// drawing, so callers get back their pen, brush, transform and clip.
void paintAccountGlyph(QPainter& p, AccountGlyph glyph, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    // Head and shoulders centred on cx, filled without an outline. The stroke pen and the empty
    // brush are put back at the end, because PersonAdd goes on to draw its plus sign with them.
    const auto person = [&](qreal cx) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(cx, 7.5), 3.8, 3.8);
        QPainterPath body;
        body.moveTo(cx - 7.5, 20.5);
        body.cubicTo(cx - 7.5, 15.0, cx - 4.0, 13.2, cx, 13.2);
        body.cubicTo(cx + 4.0, 13.2, cx + 7.5, 15.0, cx + 7.5, 20.5);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
    };

    switch (glyph) {
        case AccountGlyph::Person:
            person(12);
            break;
        case AccountGlyph::PersonAdd:
            // Moved left from the middle to make room: the shoulders reach from 2 to 17, and the
            // plus sign spans 16.5 to 22.5.
            person(9.5);
            p.drawLine(QPointF(19.5, 7.5), QPointF(19.5, 13.5));
            p.drawLine(QPointF(16.5, 10.5), QPointF(22.5, 10.5));
            break;
        case AccountGlyph::Lock: {
            // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
            // ellipse. It ends at height 8, from where the two lines carry the shackle down to
            // 10.5, just inside the body that starts at 10.
            p.drawArc(QRectF(7.5, 3.0, 9.0, 10.0), 0, 180 * 16);
            p.drawLine(QPointF(7.5, 8.0), QPointF(7.5, 10.5));
            p.drawLine(QPointF(16.5, 8.0), QPointF(16.5, 10.5));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(4.5, 10.0, 15.0, 11.0), 2.5, 2.5);
            p.setBrush(QColor(0, 0, 0, 110));
            p.drawEllipse(QPointF(12, 15.5), 1.6, 1.6);
            break;
        }
        case AccountGlyph::Eye:
        case AccountGlyph::EyeOff: {
            QPainterPath eye;
            eye.moveTo(2.0, 12.0);
            eye.quadTo(12.0, 2.5, 22.0, 12.0);
            eye.quadTo(12.0, 21.5, 2.0, 12.0);
            p.drawPath(eye);
            p.drawEllipse(QPointF(12, 12), 3.0, 3.0);
            // The crossed-out eye is the open one with a stroke over it, which is why both share
            // this case.
            if (glyph == AccountGlyph::EyeOff) p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
            break;
        }
        case AccountGlyph::SignIn:
            p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(19, 4), QPointF(19, 20), QPointF(13, 20)}));
            p.drawLine(QPointF(4, 12), QPointF(14, 12));
            p.drawPolyline(QPolygonF({QPointF(10.5, 8.5), QPointF(14, 12), QPointF(10.5, 15.5)}));
            break;
        case AccountGlyph::SignOut:
            p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(5, 4), QPointF(5, 20), QPointF(11, 20)}));
            p.drawLine(QPointF(10, 12), QPointF(20, 12));
            p.drawPolyline(QPolygonF({QPointF(16.5, 8.5), QPointF(20, 12), QPointF(16.5, 15.5)}));
            break;
        case AccountGlyph::Discord: {
            // The brand's face, simplified: a rounded head with two feet and two eyes cut out.
            QPainterPath face;
            // With odd-even filling, a point inside both the head and an eye is enclosed twice and
            // stays unpainted, so the background shows through the eyes.
            face.setFillRule(Qt::OddEvenFill);
            face.moveTo(6.0, 6.2);
            face.cubicTo(8.0, 5.2, 9.8, 4.8, 10.2, 5.0);
            face.lineTo(10.8, 6.1);
            face.cubicTo(11.6, 6.0, 12.4, 6.0, 13.2, 6.1);
            face.lineTo(13.8, 5.0);
            face.cubicTo(14.2, 4.8, 16.0, 5.2, 18.0, 6.2);
            face.cubicTo(20.4, 9.6, 21.4, 13.4, 21.1, 17.2);
            face.cubicTo(19.4, 18.5, 17.7, 19.2, 16.2, 19.5);
            face.lineTo(15.2, 17.8);
            face.cubicTo(13.1, 18.4, 10.9, 18.4, 8.8, 17.8);
            face.lineTo(7.8, 19.5);
            face.cubicTo(6.3, 19.2, 4.6, 18.5, 2.9, 17.2);
            face.cubicTo(2.6, 13.4, 3.6, 9.6, 6.0, 6.2);
            face.closeSubpath();
            face.addEllipse(QPointF(9.0, 13.0), 1.7, 1.9);
            face.addEllipse(QPointF(15.0, 13.0), 1.7, 1.9);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(face);
            break;
        }
        case AccountGlyph::Account: {
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            QPainterPath clip;
            clip.addEllipse(QPointF(12, 12), 9.5, 9.5);
            // The shoulders below reach down to 27, past the grid and the ring; the clip cuts them
            // off along the circle. It is set after the ring is drawn, so the outer half of that
            // stroke is not cut away, and the final restore removes it.
            p.setClipPath(clip);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 9.5), 3.4, 3.4);
            p.drawEllipse(QRectF(5.0, 15.0, 14.0, 12.0));
            break;
        }
        case AccountGlyph::Error:
            p.drawEllipse(QPointF(12, 12), 9.0, 9.0);
            p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
            break;
        case AccountGlyph::Check:
            p.drawEllipse(QPointF(12, 12), 9.0, 9.0);
            p.drawPolyline(QPolygonF({QPointF(7.8, 12.3), QPointF(10.8, 15.2), QPointF(16.4, 9.2)}));
            break;
        case AccountGlyph::Bolt: {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPolygon(QPolygonF({QPointF(13.5, 2), QPointF(4.5, 13.5), QPointF(11, 13.5), QPointF(10, 22),
                                     QPointF(19.5, 9.5), QPointF(13, 9.5)}));
            break;
        }
        case AccountGlyph::Close:
            p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
            p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
            break;
    }
    p.restore();
}

QIcon accountIcon(AccountGlyph glyph, const QColor& color, int size) {
    QIcon icon;
    // One pixmap for normal and one for doubled screens: a size of 18 gives images of 18 and 36
    // device pixels, from which QIcon picks the fitting one.
    for (const qreal dpr : {1.0, 2.0}) icon.addPixmap(detail::accountGlyphPixmap(glyph, size, color, dpr));
    return icon;
}

// The square at the left of the header: the application's logo while signed out, a person once signed
// in, on a gradient of the accent colour.
class LogoBadge : public QWidget {
public:
    explicit LogoBadge(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("accountLogo"));
        setFixedSize(42, 42);
        _logo = vantrelWindowIcon();
    }
    // Called from _refresh with the provider's state; the badge itself does not watch the
    // provider.
    void setState(bool signedIn, const QColor& accent) {
        _signedIn = signedIn;
        _accent = accent;
        update();
    }
    // Also false while signed out if the window icon is null; the painting then falls back to the
    // bolt.
    bool showsLogo() const { return !_signedIn && !_logo.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        p.setClipPath(clip);
        // Runs from the top left corner to the bottom right one, with both ends derived from the
        // accent, so the badge changes with it.
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, _accent.lighter(125));
        g.setColorAt(1, _accent.darker(150));
        p.fillRect(rect(), g);
        // The 42-pixel badge less 9 on each side leaves 24, so glyphs are painted here at their
        // design size. The logo gets a larger box of 32.
        const QRectF inner = QRectF(rect()).adjusted(9, 9, -9, -9);
        if (showsLogo()) {
            const QRectF logoBox = QRectF(rect()).adjusted(5, 5, -5, -5);
            _logo.paint(&p, logoBox.toRect());
        } else {
            paintAccountGlyph(p, _signedIn ? AccountGlyph::Person : AccountGlyph::Bolt, inner, Qt::white);
        }
    }

private:
    QIcon _logo;
    bool _signedIn = false;
    QColor _accent = QColor::fromRgba(VantrelProvider::kDefaultAccentArgb);
};

// The card: dark surface with a faint wash of the accent colour at its top and a hairline border.
class CardFrame : public QFrame {
public:
    explicit CardFrame(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("accountCard"));
        // The card paints its own surface, so the style sheet machinery is told not to draw a
        // background for it.
        setAttribute(Qt::WA_StyledBackground, false);
    }
    void setAccent(const QColor& accent) {
        _accent = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the middle of the one-pixel border on pixel centres; on whole
        // coordinates the line would be smeared over two rows.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(r, kCardRadius, kCardRadius);
        p.fillPath(shape, kCardColor);
        // The wash fades out at a height of 150. Below that the gradient continues with its last
        // colour, which is fully transparent, so the rest of the card keeps the plain surface.
        QLinearGradient wash(0, 0, 0, 150);
        wash.setColorAt(0, withAlpha(_accent, 0.16));
        wash.setColorAt(1, withAlpha(_accent, 0.0));
        p.fillPath(shape, wash);
        p.setPen(QPen(withAlpha(_accent.lighter(130), 0.22), 1.0));
        p.drawPath(shape);
    }
    // A press on the card itself is not a press on the barrier.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    QColor _accent = QColor::fromRgba(VantrelProvider::kDefaultAccentArgb);
};

// Labels carry their look in their own style sheet, so a style sheet of the window behind the dialog
// (which cascades into it) cannot repaint them.
void styleLabel(QLabel* label, int pixelSize, const QColor& color, bool bold) {
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; border: none;"
                                        " font-size: %2px; font-weight: %3; }")
                             .arg(rgba(color, color.alphaF()))
                             .arg(pixelSize)
                             .arg(bold ? 700 : 400));
}

QLabel* makeLabel(const QString& text, int pixelSize, const QColor& color, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    styleLabel(label, pixelSize, color, bold);
    return label;
}

}  // namespace

// --- Icons and buttons --------------------------------------------------------------------------------

QPixmap detail::accountGlyphPixmap(AccountGlyph glyph, int size, const QColor& color,
                                   qreal devicePixelRatio) {
    // The pixmap is allocated in device pixels but painted in logical ones: a size of 20 at a
    // ratio of 1.5 gives 30 x 30 pixels, while the glyph's box below remains 20 x 20.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it must be cleared before a glyph that covers only
    // part of it is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintAccountGlyph(p, glyph, QRectF(0, 0, size, size), color);
    return pixmap;
}

detail::AccountButton::AccountButton(const QString& text, const QColor& color, Look look, QWidget* parent)
    : QPushButton(text, parent), _color(color), _look(look) {
    // Enter in a field signs in; it must not also press whichever button the dialog thinks is default.
    setAutoDefault(false);
    setDefault(false);
    setCursor(Qt::PointingHandCursor);
    // Takes the width the layout offers, while the height stays at the 46 of sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    _spin = new QTimer(this);
    // The waiting ring advances 8 degrees every 16 ms: 45 steps make a turn, which takes about
    // 0.72 s. The timer runs only while the button is busy, so an idle button causes no repaints.
    _spin->setInterval(16);
    connect(_spin, &QTimer::timeout, this, [this] {
        _angle = (_angle + 8) % 360;
        update();
    });
}

void detail::AccountButton::setBusy(bool busy, const QString& busyText) {
    // _refresh calls this at every change of state, mostly with the same values. Returning here
    // spares a repaint and leaves the running timer alone, as start() would begin its interval
    // anew. A new text during the same busy state still goes through.
    if (_busy == busy && _busyText == busyText) return;
    _busy = busy;
    _busyText = busyText;
    if (_busy)
        _spin->start();
    else
        _spin->stop();
    // The caption is painted by hand and can differ from text(), so assistive software is given
    // the one on show.
    setAccessibleName(shownText());
    update();
}

QSize detail::AccountButton::sizeHint() const {
    return QSize(200, 46);
}

void detail::AccountButton::enterEvent(QEnterEvent* e) {
    _hover = true;
    update();
    QPushButton::enterEvent(e);
}

void detail::AccountButton::leaveEvent(QEvent* e) {
    _hover = false;
    update();
    QPushButton::leaveEvent(e);
}

// Paints the whole button without calling the base class, so neither the platform style nor a
// style sheet for QPushButton determines its look. The order is background and border, focus ring,
// then the icon or waiting ring and the caption, centred together.
void detail::AccountButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // A disabled button does not react to the pointer, even if _hover is still set from before it
    // was disabled.
    const bool hot = enabled && (_hover || isDown());
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    QColor background = Qt::transparent;
    QColor border = Qt::transparent;
    QColor foreground = Qt::white;
    switch (_look) {
        case Look::Filled:
            background = hot ? _color.lighter(112) : _color;
            // A button at work is normally disabled too. It keeps 75 % of its colour and full
            // white text, so that it reads as working, where one that is merely unavailable drops
            // to 40 %.
            if (!enabled) background = withAlpha(_color, _busy ? 0.75 : 0.4);
            foreground = enabled || _busy ? QColor(Qt::white) : withAlpha(Qt::white, 0.6);
            break;
        case Look::Tonal:
            background = withAlpha(_color, hot ? 0.26 : 0.16);
            // The background is only a thin tint of the accent on the dark card, so the text needs
            // the lightened variant to stand out.
            foreground = readableAccent(_color);
            if (!enabled) foreground = withAlpha(foreground, 0.5);
            break;
        case Look::Outlined:
            background = hot ? withAlpha(_color, 0.12) : QColor(Qt::transparent);
            border = withAlpha(_color, enabled ? 0.8 : 0.35);
            foreground = enabled ? _color.lighter(115) : withAlpha(_color, 0.45);
            break;
    }
    // Applies to each look, after hover has been taken into account; the text colour does not
    // change with a press.
    if (isDown()) background = background.darker(108);
    p.setPen(border.alpha() ? QPen(border, 1.0) : QPen(Qt::NoPen));
    p.setBrush(background);
    p.drawRoundedRect(r, 12, 12);
    if (hasFocus() && enabled) {
        p.setPen(QPen(withAlpha(Qt::white, 0.55), 1.5));
        p.setBrush(Qt::NoBrush);
        // The ring lies 1.5 pixels further inside, and its radius is smaller by the same amount
        // (12 - 1.5 = 10.5), which keeps the two outlines parallel in the corners.
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 10.5, 10.5);
    }

    const QString label = shownText();
    const QFontMetrics fm(font());
    const int iconSize = 18;
    const int gap = 10;
    const bool withIcon = _busy || _glyph.has_value();
    const int textWidth = label.isEmpty() ? 0 : fm.horizontalAdvance(label);
    // The gap counts only when there are both an icon and a text. In a button 372 wide with a
    // caption of 100, the total is 18 + 10 + 100 = 128, the icon starts at 122 and the text at
    // 150.
    const int total = (withIcon ? iconSize : 0) + (withIcon && textWidth ? gap : 0) + textWidth;
    qreal x = (width() - total) / 2.0;
    const QRectF iconBox(x, (height() - iconSize) / 2.0, iconSize, iconSize);
    if (_busy) {
        QPen ring(foreground, 2.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // Qt's angles grow counter-clockwise, so the negated start makes the ring turn clockwise
        // as _angle grows. Its length of 270 degrees leaves a quarter open, without which no
        // movement could be seen.
        p.drawArc(iconBox.adjusted(1.5, 1.5, -1.5, -1.5), -_angle * 16, 270 * 16);
    } else if (_glyph) {
        paintAccountGlyph(p, *_glyph, iconBox, foreground);
    }
    if (withIcon) x += iconSize + (textWidth ? gap : 0);
    if (textWidth) {
        p.setPen(foreground);
        p.setFont(font());
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }
}

// --- The dialog ---------------------------------------------------------------------------------------

AccountDialog::AccountDialog(VantrelProvider& provider, AccountDialogOptions options, QWidget* window)
    : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint),
      _provider(&provider),
      _options(std::move(options)),
      _window(window) {
    setObjectName(QStringLiteral("accountDialog"));
    setWindowTitle(QStringLiteral("Mon Compte"));
    setModal(true);
    // The dialog covers the whole window and paints the barrier itself, so a click beside the card
    // lands here (a separate veil could not be clicked while the dialog is modal).
    setAttribute(Qt::WA_TranslucentBackground);
    // Without the system background the pixels behind the dialog stay transparent until paintEvent
    // lays the barrier over them.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);

    // The widgets must exist before anything is connected, because _refresh and _placeCard use
    // them. _refresh then runs before the placement, so that the height is measured with the right
    // body visible.
    _build();
    connect(&provider, &VantrelProvider::changed, this, &AccountDialog::_refresh);
    // The dialog has nothing left to show or to act on without its provider, so it closes as if it
    // had been cancelled.
    connect(&provider, &QObject::destroyed, this, &AccountDialog::reject);
    if (_window) _window->installEventFilter(this);
    _refresh();
    _placeOverWindow();
    // Only while signed out, since the field is hidden along with its body otherwise.
    if (!provider.isAccountLoggedIn()) _userController->setFocus();
}

AccountDialog::~AccountDialog() {
    // Covers a dialog that is destroyed without passing through done(), for instance together with
    // its parent window. The child widgets are still alive at this point, as the base class
    // deletes them later.
    dispose();
}

// Runs from done() and again from the destructor, so its steps must tolerate repetition: stopping
// without a timer returns at once, and clearing an empty field changes nothing.
void AccountDialog::dispose() {
    _stopDiscordPoll();
    // The password should not outlive the dialog in memory.
    if (_passwordController) _passwordController->clear();
}

bool AccountDialog::isDiscordPollRunning() const {
    return _discordPollTimer && _discordPollTimer->isActive();
}

// Accepting and rejecting both end up here. The filter is removed and the poll stopped before the
// base class announces the result, so whoever waits for it finds the dialog at rest.
void AccountDialog::done(int result) {
    if (_window) _window->removeEventFilter(this);
    dispose();
    QDialog::done(result);
}

void AccountDialog::_build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Created before the header, which makes the close button a child of the card.
    _card = new CardFrame(this);
    _card->setFixedWidth(kCardWidth);
    auto* cardLayout = new QVBoxLayout(_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);

    _scroll = new QScrollArea(_card);
    _scroll->setObjectName(QStringLiteral("accountScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        " QScrollBar:vertical { background: transparent; width: 8px; margin: 14px 3px 14px 0; }"
        " QScrollBar::handle:vertical { background: rgba(255, 255, 255, 0.18); border-radius: 2px;"
        " min-height: 30px; }"
        " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    cardLayout->addWidget(_scroll);

    // Made without a parent, as are the parts built below: the layout adopts those, and the scroll
    // area takes ownership of the content in setWidget.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("accountContent"));
    content->setAutoFillBackground(false);
    // The card is sized from the content's height for its width; the scroll area must not grow the
    // content to the (taller) minimum that word-wrapped labels report without a width.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* column = new QVBoxLayout(content);
    // Keeps the layout from imposing its own minimum size on the content, in line with the ignored
    // vertical size policy above.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(kCardPadding, 22, kCardPadding, kCardPadding);
    column->setSpacing(18);
    column->addWidget(_buildHeader());
    column->addWidget(_buildMessage());
    _authBody = _buildAuthBody();
    _loggedInBody = _buildLoggedInBody();
    column->addWidget(_authBody);
    column->addWidget(_loggedInBody);
    // Takes up spare height at the bottom, so the rows keep their distances when the content is
    // taller than they need.
    column->addStretch(1);
    _scroll->setWidget(content);
    // The scroll area fills its page with the window colour; the card paints the surface itself.
    content->setAutoFillBackground(false);
}

QWidget* AccountDialog::_buildHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("accountHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _logoBadge = new LogoBadge(header);
    row->addWidget(_logoBadge, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->setContentsMargins(0, 0, 0, 0);
    _title = makeLabel(QStringLiteral("Mon Compte"), 19, Qt::white, true, header);
    _title->setObjectName(QStringLiteral("accountTitle"));
    _subtitle = makeLabel(QStringLiteral("Connectez-vous pour accéder à votre compte"), 12,
                          withAlpha(Qt::white, 0.6), false, header);
    _subtitle->setObjectName(QStringLiteral("accountSubtitle"));
    _subtitle->setWordWrap(true);
    texts->addStretch(1);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    // The close button sits in the card's corner, outside the scrolling content, so the header's texts
    // keep the width and the button stays reachable when the content scrolls.
    row->addSpacing(18);
    // Belongs to the card and to no layout, so _placeCard has to position it and raise it above
    // the scroll area.
    _closeButton = new QToolButton(_card);
    _closeButton->setObjectName(QStringLiteral("closeButton"));
    _closeButton->setToolTip(QStringLiteral("Fermer"));
    _closeButton->setAccessibleName(QStringLiteral("Fermer"));
    _closeButton->setCursor(Qt::PointingHandCursor);
    _closeButton->setFixedSize(30, 30);
    _closeButton->setIcon(accountIcon(AccountGlyph::Close, withAlpha(Qt::white, 0.7), 18));
    _closeButton->setIconSize(QSize(18, 18));
    _closeButton->setStyleSheet(
        QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 15px; }"
                       " QToolButton:hover { background: rgba(255, 255, 255, 0.08); }"
                       " QToolButton:pressed { background: rgba(255, 255, 255, 0.14); }"));
    connect(_closeButton, &QToolButton::clicked, this, &AccountDialog::reject);
    return header;
}

QWidget* AccountDialog::_buildMessage() {
    _banner = new QFrame;
    _banner->setObjectName(QStringLiteral("messageBanner"));
    auto* row = new QHBoxLayout(_banner);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(10);
    _bannerIcon = new QLabel(_banner);
    _bannerIcon->setObjectName(QStringLiteral("messageIcon"));
    _bannerIcon->setFixedSize(20, 20);
    _bannerIcon->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
    row->addWidget(_bannerIcon, 0, Qt::AlignTop);
    _bannerText = makeLabel(QString(), 13, Qt::white, false, _banner);
    _bannerText->setObjectName(QStringLiteral("messageText"));
    _bannerText->setWordWrap(true);
    // The message can be a text the provider reports. As plain text it is shown literally, where
    // automatic detection might interpret angle brackets as formatting.
    _bannerText->setTextFormat(Qt::PlainText);
    _bannerText->setMinimumHeight(20);
    row->addWidget(_bannerText, 1, Qt::AlignVCenter);
    // A hidden widget takes no room in the layout, so the card shrinks by the banner and its
    // spacing until there is a message.
    _banner->hide();
    return _banner;
}

// glyph is the integer value of an AccountGlyph: callers cast it to int and it is cast back here.
// The style sheet is not set at this point, because its colours depend on the accent and _refresh
// supplies them.
QLineEdit* AccountDialog::_inputDeco(const QString& hint, int glyph, const QString& objectName) {
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    field->setFixedHeight(48);
    QFont f = field->font();
    f.setPixelSize(14);
    field->setFont(f);
    field->addAction(accountIcon(AccountGlyph(glyph), withAlpha(Qt::white, 0.55), 18),
                     QLineEdit::LeadingPosition);
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, withAlpha(Qt::white, 0.4));
    field->setPalette(pal);
    // Enter in either field starts the sign-in, whichever was filled in last; _login itself
    // answers when one of them is empty.
    connect(field, &QLineEdit::returnPressed, this, [this] { fireAndForget(_login(), "[Account]"); });
    return field;
}

QWidget* AccountDialog::_buildAuthBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("authBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _userController = _inputDeco(QStringLiteral("Nom d'utilisateur ou Email"), int(AccountGlyph::Person),
                                 QStringLiteral("userField"));
    column->addWidget(_userController);

    _passwordController =
        _inputDeco(QStringLiteral("Mot de passe"), int(AccountGlyph::Lock), QStringLiteral("passwordField"));
    _passwordController->setEchoMode(QLineEdit::Password);
    _passwordController->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                             Qt::ImhNoPredictiveText);
    // The empty icon is a placeholder. _refreshPasswordEcho sets the icon, tip and text together,
    // so they cannot disagree with the state of the field.
    _eyeAction = _passwordController->addAction(QIcon(), QLineEdit::TrailingPosition);
    _eyeAction->setObjectName(QStringLiteral("passwordVisibilityToggle"));
    connect(_eyeAction, &QAction::triggered, this, [this] {
        _showPassword = !_showPassword;
        _refreshPasswordEcho();
    });
    column->addWidget(_passwordController);
    column->addSpacing(4);

    // The invalid colour lasts only until the first _refresh, which the constructor runs before
    // the dialog is shown. The register button is handled the same way, whereas the Discord button
    // keeps its fixed brand colour.
    _loginButton =
        new AccountButton(QStringLiteral("Se connecter"), QColor(), AccountButton::Look::Filled, body);
    _loginButton->setObjectName(QStringLiteral("loginButton"));
    _loginButton->setGlyph(AccountGlyph::SignIn);
    connect(_loginButton, &QPushButton::clicked, this, [this] { fireAndForget(_login(), "[Account]"); });
    column->addWidget(_loginButton);

    _registerButton = new AccountButton(QStringLiteral("Créer un compte Vantrel"), QColor(),
                                        AccountButton::Look::Tonal, body);
    _registerButton->setObjectName(QStringLiteral("registerButton"));
    _registerButton->setGlyph(AccountGlyph::PersonAdd);
    connect(_registerButton, &QPushButton::clicked, this, &AccountDialog::_openRegistration);
    column->addWidget(_registerButton);

    auto* divider = new QWidget(body);
    divider->setObjectName(QStringLiteral("orDivider"));
    auto* dividerRow = new QHBoxLayout(divider);
    dividerRow->setContentsMargins(0, 6, 0, 6);
    dividerRow->setSpacing(12);
    // Makes a new frame at each call, since one widget cannot stand at two places in a row. The
    // equal stretch of both lines keeps the word between them centred.
    const auto line = [divider] {
        auto* l = new QFrame(divider);
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 0.1);"));
        return l;
    };
    dividerRow->addWidget(line(), 1, Qt::AlignVCenter);
    auto* ou = makeLabel(QStringLiteral("ou"), 12, withAlpha(Qt::white, 0.45), false, divider);
    ou->setObjectName(QStringLiteral("orLabel"));
    dividerRow->addWidget(ou, 0, Qt::AlignVCenter);
    dividerRow->addWidget(line(), 1, Qt::AlignVCenter);
    column->addWidget(divider);

    _discordButton = new AccountButton(QStringLiteral("Se connecter avec Discord"), kDiscordColor,
                                       AccountButton::Look::Filled, body);
    _discordButton->setObjectName(QStringLiteral("discordButton"));
    _discordButton->setGlyph(AccountGlyph::Discord);
    connect(_discordButton, &QPushButton::clicked, this,
            [this] { fireAndForget(_openDiscordLogin(), "[Account]"); });
    column->addWidget(_discordButton);
    return body;
}

QWidget* AccountDialog::_buildLoggedInBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("loggedInBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* card = new QFrame(body);
    card->setObjectName(QStringLiteral("accountInfoCard"));
    card->setStyleSheet(
        QStringLiteral("QFrame#accountInfoCard { background: #262626; border-radius: 14px;"
                       " border: 1px solid rgba(255, 255, 255, 0.06); }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto* icon = new QLabel(card);
    // _refresh looks the label up by this name and uses the result without a null check, so the
    // two strings must change together.
    icon->setObjectName(QStringLiteral("accountInfoIcon"));
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    _accountName = makeLabel(QString(), 15, Qt::white, true, card);
    _accountName->setObjectName(QStringLiteral("accountName"));
    _accountName->setTextFormat(Qt::PlainText);
    _accountName->setWordWrap(true);
    row->addWidget(_accountName, 1, Qt::AlignVCenter);
    column->addWidget(card);

    _logoutButton =
        new AccountButton(QStringLiteral("Se déconnecter"), kErrorColor, AccountButton::Look::Outlined, body);
    _logoutButton->setObjectName(QStringLiteral("logoutButton"));
    _logoutButton->setGlyph(AccountGlyph::SignOut);
    connect(_logoutButton, &QPushButton::clicked, this, [this] { fireAndForget(_logout(), "[Account]"); });
    column->addWidget(_logoutButton);
    return body;
}

// Follows the state object: which body, the header, the busy states and the accent.
void AccountDialog::_refresh() {
    // The account buttons and texts below are all derived from the provider, so without one the
    // dialog keeps its last appearance.
    if (!_provider) return;
    const VantrelProvider& provider = *_provider;
    const bool signedIn = provider.isAccountLoggedIn();
    const bool busy = provider.isAccountBusy();
    const QColor accent = provider.accentColor();

    // The casts rely on _build and _buildHeader having stored exactly these classes in the two
    // members.
    static_cast<LogoBadge*>(_logoBadge)->setState(signedIn, accent);
    static_cast<CardFrame*>(_card)->setAccent(accent);
    // A username is shown literally, even if it contains characters that rich text would treat as
    // markup.
    _title->setTextFormat(Qt::PlainText);
    _title->setText(signedIn ? provider.accountUsername() : QStringLiteral("Mon Compte"));
    _subtitle->setVisible(!signedIn);
    _authBody->setVisible(!signedIn);
    _loggedInBody->setVisible(signedIn);

    _loginButton->setColor(accent);
    // Disabled and busy are set as a pair: the first blocks further clicks, the second shows the
    // ring and keeps the button from looking merely unavailable.
    _loginButton->setEnabled(!busy);
    _loginButton->setBusy(busy);
    _registerButton->setColor(accent);
    // The Discord button follows the dialog's own waiting flag instead of the provider's, as the
    // wait for the browser is not an operation of the provider. Code that changes the flag must
    // therefore call _refresh afterwards.
    _discordButton->setEnabled(!_discordWaiting);
    _discordButton->setBusy(_discordWaiting, QStringLiteral("En attente d'autorisation..."));
    _logoutButton->setEnabled(!busy);
    _accountName->setText(provider.accountUsername());
    auto* infoIcon = _loggedInBody->findChild<QLabel*>(QStringLiteral("accountInfoIcon"));
    infoIcon->setPixmap(
        detail::accountGlyphPixmap(AccountGlyph::Account, 26, readableAccent(accent), devicePixelRatioF()));
    // The radius of 22 is half of the label's 44 pixels, which makes the background a circle.
    infoIcon->setStyleSheet(QStringLiteral("background: %1; border-radius: 22px;").arg(rgba(accent, 0.18)));

    const QString fieldStyle =
        QStringLiteral(
            "QLineEdit { background: %1; color: #FFFFFF; border: 1px solid rgba(255, 255, 255, 0.08);"
            " border-radius: 12px; padding: 0 6px; selection-background-color: %2;"
            " lineedit-password-character: 8226; }"
            " QLineEdit:hover { border: 1px solid rgba(255, 255, 255, 0.16); }"
            " QLineEdit:focus { border: 1px solid %3; background: #2A2A2A; }")
            .arg(kFieldColor.name(), rgba(accent, 0.6), readableAccent(accent).name());
    // Setting a style sheet makes Qt polish the widget again even if the text is the same, and
    // this method runs often. Both fields always get the same sheet, so comparing one of them is
    // enough.
    if (_userController->styleSheet() != fieldStyle) {
        _userController->setStyleSheet(fieldStyle);
        _passwordController->setStyleSheet(fieldStyle);
    }
    _refreshPasswordEcho();
    // Comes last, because it ends in _placeCard, which measures the content after the visible body
    // and the texts have been settled.
    _refreshMessage();
}

void AccountDialog::_refreshPasswordEcho() {
    _passwordController->setEchoMode(_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    // The eye shows what a press would do: hide the text while it is visible, show it while masked.
    _eyeAction->setIcon(
        accountIcon(_showPassword ? AccountGlyph::EyeOff : AccountGlyph::Eye, withAlpha(Qt::white, 0.6), 18));
    const QString tip = _showPassword ? QStringLiteral("Masquer le mot de passe")
                                      : QStringLiteral("Afficher le mot de passe");
    _eyeAction->setToolTip(tip);
    _eyeAction->setText(tip);
}

// The setters keep at most one of the two texts, so the choice here is simple: an error if there
// is one, else a success, else no banner.
void AccountDialog::_refreshMessage() {
    const bool isError = _errorText.has_value();
    const std::optional<QString>& text = isError ? _errorText : _successText;
    if (!text) {
        _banner->hide();
    } else {
        const QColor color = isError ? kErrorColor : kSuccessColor;
        // Records the kind on the widget itself, where it can be read without comparing colours.
        _banner->setProperty("kind", isError ? QStringLiteral("error") : QStringLiteral("success"));
        _banner->setStyleSheet(QStringLiteral("QFrame#messageBanner { background: %1; border: 1px solid %2;"
                                              " border-radius: 12px; }")
                                   .arg(rgba(color, 0.12), rgba(color, 0.4)));
        _bannerIcon->setPixmap(detail::accountGlyphPixmap(isError ? AccountGlyph::Error : AccountGlyph::Check,
                                                          20, color.lighter(125), devicePixelRatioF()));
        styleLabel(_bannerText, 13, isError ? QColor(0xFFFF8A80) : QColor(0xFFA5D6A7), false);
        _bannerText->setText(*text);
        _banner->show();
    }
    // Runs in both branches, since showing, hiding or rewrapping the banner changes the height of
    // the content.
    _placeCard();
}

// Stores one text, drops the other and refreshes everything, not only the banner. Flags such as
// _discordWaiting must therefore be set before the call, or the buttons would still show the old
// state.
void AccountDialog::_setSuccess(const QString& text) {
    _successText = text;
    _errorText.reset();
    _refresh();
}

void AccountDialog::_setError(const QString& text) {
    _errorText = text;
    _successText.reset();
    _refresh();
}

void AccountDialog::_clearMessages() {
    _errorText.reset();
    _successText.reset();
    _refresh();
}

// --- Placement ---------------------------------------------------------------------------------------

void AccountDialog::_placeOverWindow() {
    QRect area;
    if (_window) {
        // Global coordinates are needed because the dialog is a window of its own, although it has
        // the other window as its parent.
        area = QRect(_window->mapToGlobal(QPoint(0, 0)), _window->size());
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        // With no window behind it, the dialog is 516 x 676: the largest card plus 48 on each
        // side, centred on the primary screen, or on an assumed 1280 x 800 area if there is no
        // screen.
        area = QRect(QPoint(0, 0), QSize(kCardWidth + 96, kCardMaxHeight + 96));
        area.moveCenter(available.center());
    }
    setGeometry(area);
    _placeCard();
}

void AccountDialog::_placeCard() {
    // Can be called before the card is complete, in which case there is nothing to place yet.
    if (!_card || !_scroll || !_scroll->widget()) return;
    QWidget* content = _scroll->widget();
    // Changes of text and visibility only mark the layout as outdated. Activating it applies them
    // now, so the height measured next is not that of the previous state.
    if (content->layout()) content->layout()->activate();
    const int contentHeight =
        content->hasHeightForWidth() ? content->heightForWidth(kCardWidth) : content->sizeHint().height();
    const int room = std::max(200, height() - 48);
    // The smallest of the three wins. With a content height of 500, a dialog 720 high has room for
    // 672 and the card becomes 502, placed at y = 109; a dialog 500 high leaves 452, and the
    // content scrolls.
    const int cardHeight = std::min({contentHeight + 2, kCardMaxHeight, room});
    _card->setFixedHeight(cardHeight);
    _card->move((width() - kCardWidth) / 2, (height() - cardHeight) / 2);
    if (_closeButton) {
        // With its width of 30 the button lands at x = 420 - 14 - 30 = 376. The coordinates are
        // those of the card, so they stay valid wherever the card moves.
        _closeButton->move(kCardWidth - 14 - _closeButton->width(), 16);
        _closeButton->raise();
    }
    // The dialog paints the card's shadow, so it has to repaint when the card moves or changes its
    // height.
    update();
}

bool AccountDialog::eventFilter(QObject* watched, QEvent* event) {
    // Follows the covered window so that the barrier keeps matching it. The event is only
    // observed: the base class decides the return value, and the window still handles its own move
    // or resize.
    if (watched == _window && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        _placeOverWindow();
    return QDialog::eventFilter(watched, event);
}

void AccountDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Source mode writes the half-transparent black as it is, replacing what the surface held.
    // Blending instead could darken the barrier with every repaint. Normal blending returns for
    // the shadow.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), kBarrier);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A soft shadow lifts the card off the dimmed window.
    if (_card) {
        const QRectF card = _card->geometry();
        // Twelve filled shapes, each one pixel larger all round, overlap near the card. There
        // their 4 % layers add up to about 38 % black, and only the last one remains at the outer
        // edge. The shift of 6 makes the shadow reach 18 pixels below the card but only 6 above
        // it.
        for (int i = 1; i <= 12; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 10));
            p.drawRoundedRect(card.adjusted(-i, -i + 6, i, i + 6), kCardRadius + i, kCardRadius + i);
        }
    }
}

void AccountDialog::mousePressEvent(QMouseEvent* event) {
    // The card is a direct child, so its geometry and the event's position use the same
    // coordinates. A press beside it has the same effect as the close button.
    if (_card && !_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

// --- Operations --------------------------------------------------------------------------------------

QCoro::Task<> AccountDialog::_login() {
    // Created before the first suspension. After each co_await the dialog may be gone, and then
    // even reading a member through this would be invalid.
    QPointer self(this);
    const QString user = _userController->text().trimmed();
    const QString password = _passwordController->text().trimmed();
    if (user.isEmpty() || password.isEmpty()) {
        _setError(QStringLiteral("Nom d'utilisateur ou email et mot de passe requis"));
        co_return;
    }
    _clearMessages();
    // A copy in the coroutine's own frame can still be tested after the await, when the member may
    // no longer exist.
    QPointer<VantrelProvider> provider = _provider;
    if (!provider) co_return;
    const bool ok = co_await provider->loginAccount(user, password);
    if (!self || !provider) co_return;
    if (ok) {
        _setSuccess(QStringLiteral("Connecté en tant que ") + provider->accountUsername());
        // After a failure the text is left in the field, so that a typing error can be corrected
        // without starting over.
        _passwordController->clear();
    } else {
        _setError(provider->errorMessage().value_or(QStringLiteral("Échec de connexion")));
    }
}

QCoro::Task<> AccountDialog::_openDiscordLogin() {
    QPointer self(this);
    std::optional<Json> reply;
    try {
        // An exception and an empty reply are treated alike: both leave urlText without a value
        // and end in the message about the missing configuration.
        reply = co_await AccountService::getDiscordOAuthUrlWithPoll();
    } catch (...) {
        reply.reset();
    }
    // Nothing happens for a dialog that was closed meanwhile: no browser opens behind the user's back.
    if (!self) co_return;
    const std::optional<QString> urlText = reply ? jsonString(*reply, "url") : std::nullopt;
    if (!urlText) {
        _setError(QStringLiteral("Configuration Discord non disponible."));
        co_return;
    }
    // The address comes from the network and goes to the desktop's "open": only a web page may be opened
    // that way, never a file or another program's scheme.
    const QUrl url(*urlText, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        qDebug().noquote() << "[Account] Discord sign-in address refused";
        co_return;
    }
    linkOpener().open(url);
    if (!self) co_return;
    const QString pollId = jsonString(*reply, "poll_id").value_or(QString());
    if (!pollId.isEmpty()) {
        // Set before _setSuccess, whose refresh turns it into a disabled, busy button. Without a
        // poll id it stays false: no timer runs and the button can be pressed again.
        _discordWaiting = true;
        _setSuccess(QStringLiteral("Autorisez sur Discord... la connexion se fera automatiquement."));
        _startDiscordPoll(pollId);
    } else {
        _setSuccess(QStringLiteral("Autorisez sur Discord, puis collez le jeton ici."));
    }
}

void AccountDialog::_startDiscordPoll(QString pollId) {
    _stopDiscordPoll();
    _discordPollTicks = 0;
    // Each run gets a flag of its own. Requests of an earlier run still hold theirs through the
    // shared pointer, so a late answer among them does not mark the new run as finished.
    _discordTokenTaken = std::make_shared<bool>(false);
    _discordPollTimer = new QTimer(this);
    _discordPollTimer->setObjectName(QStringLiteral("discordPollTimer"));
    _discordPollTimer->setInterval(_options.discordPollPeriod);
    // The first request goes out after one full period, not at once.
    connect(_discordPollTimer, &QTimer::timeout, this, [this, pollId] { _onDiscordPollTick(pollId); });
    _discordPollTimer->start();
}

void AccountDialog::_stopDiscordPoll() {
    if (!_discordPollTimer) return;
    _discordPollTimer->stop();
    // This can be called from the timer's own timeout, where deleting it directly would destroy
    // the object that is still emitting. The pointer is cleared at once, so a second call returns
    // early and a new run creates a fresh timer.
    _discordPollTimer->deleteLater();
    _discordPollTimer = nullptr;
}

void AccountDialog::_onDiscordPollTick(QString pollId) {
    ++_discordPollTicks;
    // Counts before comparing: with a maximum of 3, ticks 1 to 3 send a request and tick 4 reports
    // the timeout, so the last request has one more period to answer.
    if (_discordPollTicks > _options.discordPollMaxRequests) {
        _stopDiscordPoll();
        // Cleared before _setError, so that its refresh makes the button usable for another
        // attempt.
        _discordWaiting = false;
        _setError(QStringLiteral("Délai d'attente dépassé. Réessayez."));
        return;
    }
    // The tick does not wait for the answer. A reply slower than the period leads to overlapping
    // requests, which is why they are all given the same flag.
    fireAndForget(_pollDiscordOnce(std::move(pollId), _discordTokenTaken), "[Account]");
}

// One request of the poll. It may outlive the dialog: a token that arrives after the dialog was closed
// still signs the user in, only without a message.
QCoro::Task<> AccountDialog::_pollDiscordOnce(QString pollId, std::shared_ptr<bool> tokenTaken) {
    QPointer self(this);
    QPointer<VantrelProvider> provider = _provider;
    std::optional<QString> token;
    try {
        // A failed request counts as no token yet. It ends without a message, and the next tick
        // tries again until the limit is reached.
        token = co_await AccountService::pollDiscordToken(pollId);
    } catch (...) {
        token.reset();
    }
    if (!token || token->isEmpty()) co_return;
    // Overlapping requests of the same run may both bring the token; one sign-in is enough.
    if (*tokenTaken) co_return;
    *tokenTaken = true;
    // No suspension lies between testing the flag and setting it, so another request on this
    // thread cannot slip in between. Stopping the timer before the sign-in begins also prevents a
    // timeout message from appearing while it runs.
    if (self) self->_stopDiscordPoll();
    if (!provider) co_return;
    const bool ok = co_await provider->loginWithDiscordToken(*token);
    // The waiting flag is cleared only here, after the provider has answered, so the button keeps
    // its ring throughout the sign-in. The flag goes first because the message setters below
    // refresh the button.
    if (!self || !provider) co_return;
    _discordWaiting = false;
    if (ok)
        _setSuccess(QStringLiteral("Connecté en tant que ") + provider->accountUsername());
    else
        _setError(provider->errorMessage().value_or(QStringLiteral("Jeton Discord invalide")));
}

void AccountDialog::_openRegistration() {
    // The configured site takes precedence over the service's base address. Trailing slashes are
    // removed next, however many there are, so that the path is joined with exactly one.
    QString base = _options.siteBaseUrl.value_or(ApiEndpoint::baseUrl());
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (!linkOpener().open(QUrl(base + QStringLiteral("/inscription"))))
        _setError(QStringLiteral("Impossible d'ouvrir la page d'inscription."));
}

QCoro::Task<> AccountDialog::_logout() {
    QPointer self(this);
    QPointer<VantrelProvider> provider = _provider;
    if (!provider) co_return;
    // No outcome is examined: once the call returns, the success text is shown. The change to the
    // signed-out body comes from the provider's state, which _setSuccess reads again through
    // _refresh.
    co_await provider->logoutAccount();
    if (!self) co_return;
    _setSuccess(QStringLiteral("Déconnecté"));
}

// --- Showing it -------------------------------------------------------------------------------------

QCoro::Task<> showAccountDialog(QWidget* context, VantrelProvider& provider) {
    // Hands on the task of the other overload and is not a coroutine itself, so no second frame is
    // involved.
    return showAccountDialog(context, provider, AccountDialogOptions{});
}

QCoro::Task<> showAccountDialog(QWidget* context, VantrelProvider& provider, AccountDialogOptions options) {
    // The dialog covers the whole top-level window, whichever widget inside it was named. Without
    // a context there is no window, and the dialog is centred on the screen. context is not used
    // again after the suspension, so it may disappear meanwhile.
    QWidget* window = context ? context->window() : nullptr;
    // Its parent window may delete the dialog while this coroutine waits; the QPointer then
    // becomes null and the deletion at the end is skipped.
    QPointer<AccountDialog> dialog = new AccountDialog(provider, std::move(options), window);
    // open() returns immediately, unlike exec(), so no nested event loop is started and the
    // coroutine can wait for the result instead.
    dialog->open();
    co_await dialogResult(dialog);
    // Closing only hides the dialog, so it must be deleted here. Doing so from the event loop lets
    // handlers of its closing that are still running finish first.
    if (dialog) dialog->deleteLater();
}

}  // namespace vantrel
