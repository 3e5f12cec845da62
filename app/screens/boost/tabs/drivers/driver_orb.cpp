/*
 * Paints the round analysis indicator and turns a click on it into a request for a scan. The
 * analysis state is first reduced to a plain look, which the widget stores and compares so that
 * only real changes repaint it. While the look is animated, the controller's ticks drive further
 * repaints, and each frame derives its pulse, sweep and icon rotation from the controller's
 * current value. The costly gradients live in pixmaps that are rebuilt on demand when their key
 * differs, so changing the state needs no explicit clearing.
 */
#include "app/screens/boost/tabs/drivers/driver_orb.h"

#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

const QColor kIdleGreen(0x22, 0xC5, 0x5E);
// Must leave room for the glow, which reaches 131 * 1.19, about 156 units, from the centre against
// a half width of 160. At the pulse's peak scale of 1.03 it comes to about 160.6, where the
// gradient has practically faded out.
constexpr int kWidgetSize = 320;  // the orb, its pulse and its glow
constexpr double kTrackWidth = 10.0;
constexpr int kIconSize = 30;

}  // namespace

DriverOrbLook driverOrbLook(bool analysisRunning, double progress, bool done) {
    DriverOrbLook look;
    if (analysisRunning) {
        look.ring = std::clamp(progress, 0.0, 1.0);
        look.accentRing = true;
        // Rounds down so that "100%" does not appear early: a progress of 0.996 still reads "99%".
        look.centre = QString::number(int(std::floor(progress * 100))) + QLatin1Char('%');
        look.caption = QStringLiteral("Analyse en cours");
        look.icon = QStringLiteral("sync");
        look.animated = true;
        look.tappable = false;
    } else {
        // The progress is ignored once nothing runs; the ring is either full after a finished
        // analysis or empty before one.
        look.ring = done ? 1.0 : 0.0;
        look.accentRing = false;
        look.centre = done ? QStringLiteral("100%") : QStringLiteral("SCAN");
        look.caption = QStringLiteral("Cliquez pour analyser");
        look.icon = QStringLiteral("radar");
        look.animated = false;
        look.tappable = true;
    }
    return look;
}

// Starts with the idle look, so the orb can be painted and has a matching cursor before the first
// state arrives.
DriverOrb::DriverOrb(QVariantAnimation* controller, QWidget* parent)
    : QWidget(parent), _controller(controller), _look(driverOrbLook(false, 0.0, false)) {
    setObjectName(QStringLiteral("driverOrb"));
    setFixedSize(kWidgetSize, kWidgetSize);
    setAccessibleName(QStringLiteral("Analyse des pilotes"));
    if (_controller) {
        // Repaints only while the controller runs, which is only during an analysis.
        connect(_controller, &QVariantAnimation::valueChanged, this, [this] {
            if (_look.animated) update();
        });
    }
    setCursor(Qt::PointingHandCursor);
}

QSize DriverOrb::sizeHint() const {
    return {kWidgetSize, kWidgetSize};
}

// The pixmaps are left alone here; the next paint finds that their keys no longer match and
// redraws just those affected.
void DriverOrb::setState(const DriverOrbLook& look, const QColor& accent) {
    if (look == _look && accent == _accent) return;
    _look = look;
    _accent = accent;
    setCursor(_look.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleDescription(_look.centre + QLatin1Char(' ') + _look.caption);
    update();
}

double DriverOrb::phase() const {
    return _controller ? _controller->currentValue().toDouble() : 0.0;
}

// Holds a single entry. The scale is part of the key, so moving to a screen with another pixel
// ratio redraws the icon sharply.
const QPixmap& DriverOrb::iconPixmap(const QColor& color) {
    const qreal dpr = devicePixelRatioF();
    const QString key = _look.icon + color.name(QColor::HexArgb) + QString::number(dpr);
    if (key != _iconKey) {
        _icon = namedIconPixmap(_look.icon, color, kIconSize, dpr);
        _iconKey = key;
    }
    return _icon;
}

const QPixmap& DriverOrb::glowPixmap(const QColor& ringColor) {
    const qreal dpr = devicePixelRatioF();
    const QString key = ringColor.name(QColor::HexArgb) + QString::number(dpr);
    if (key != _glowKey) {
        // At full strength; each frame draws it more or less opaque with the pulse.
        const double glowRadius = DriverOrb::kOrbSize / 2.0 * 1.19;
        // Allocated in physical pixels, then marked with the ratio so that drawing stays in
        // logical units: at a ratio of 1.5, 320 units become 480 pixels.
        _glow = QPixmap(QSize(kWidgetSize, kWidgetSize) * dpr);
        _glow.setDevicePixelRatio(dpr);
        _glow.fill(Qt::transparent);
        QPainter p(&_glow);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(kWidgetSize / 2.0, kWidgetSize / 2.0);
        QRadialGradient glow(QPointF(0, 0), glowRadius);
        // Everything inside the first stop takes its colour, but the opaque disc covers the glow
        // out to 1 / 1.19, about 0.84 of its radius. Only the fading outer rim shows.
        glow.setColorAt(0.70, withAlphaScaled(ringColor, 0.32));
        glow.setColorAt(0.86, withAlphaScaled(ringColor, 0.12));
        glow.setColorAt(1.0, withAlphaScaled(ringColor, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(0, 0), glowRadius, glowRadius);
        _glowKey = key;
    }
    return _glow;
}

const QPixmap& DriverOrb::discPixmap(const QColor& ringColor, double ring) {
    const qreal dpr = devicePixelRatioF();
    // The haze follows the ring in twentieths: finer steps would redraw the disc at every report.
    const int hazeStep = int(std::round(std::clamp(ring, 0.0, 1.0) * 20));
    // The slash keeps the two numbers apart; without it, scale 1 with step 12 and scale 11 with
    // step 2 would give the same key.
    const QString key =
        ringColor.name(QColor::HexArgb) + QString::number(dpr) + QLatin1Char('/') + QString::number(hazeStep);
    if (key != _discKey) {
        const double radius = DriverOrb::kOrbSize / 2.0;
        _disc = QPixmap(QSize(kWidgetSize, kWidgetSize) * dpr);
        _disc.setDevicePixelRatio(dpr);
        _disc.fill(Qt::transparent);
        QPainter p(&_disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(kWidgetSize / 2.0, kWidgetSize / 2.0);

        // The disc, lit from above.
        QRadialGradient disc(QPointF(0, -radius * 0.45), radius * 1.35);
        disc.setColorAt(0.0, QColor(0x2A, 0x2E, 0x3D));
        disc.setColorAt(0.55, QColor(0x1A, 0x1D, 0x27));
        disc.setColorAt(1.0, QColor(0x11, 0x13, 0x1A));
        p.setBrush(disc);
        p.setPen(QPen(QColor(255, 255, 255, 18), 1.0));
        p.drawEllipse(QPointF(0, 0), radius, radius);

        // Inner haze of the ring colour, stronger as the ring fills.
        QRadialGradient haze(QPointF(0, 0), radius * 0.8);
        // With a ring of 0.42 the step is 8, so the strength is 0.05 + 0.07 * 8 / 20 = 0.078; it
        // ranges from 0.05 to 0.12.
        haze.setColorAt(0.0, withAlphaScaled(ringColor, 0.05 + 0.07 * hazeStep / 20.0));
        haze.setColorAt(1.0, withAlphaScaled(ringColor, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(haze);
        p.drawEllipse(QPointF(0, 0), radius * 0.8, radius * 0.8);

        // The empty track.
        const double trackRadius = radius - 18;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 16), kTrackWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(QPointF(0, 0), trackRadius, trackRadius);
        _discKey = key;
    }
    return _disc;
}

// Layers go from back to front: the glow, the disc that hides its middle, the sweep, the progress
// ring, then the icon and texts.
void DriverOrb::paintEvent(QPaintEvent*) {
    const double v = _look.animated ? phase() : 0.0;
    // The pulse: 0..1 over one turn of the controller; the still orb keeps a calm middle glow.
    const double s = _look.animated ? (std::sin(2 * std::numbers::pi * v) + 1) / 2 : 0.35;
    // An accent that was not set is invalid, so green stands in for it even during an analysis.
    const QColor ringColor = _look.accentRing && _accent.isValid() ? _accent : kIdleGreen;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = DriverOrb::kOrbSize / 2.0;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(centre);
    const double scale = _look.animated ? 0.985 + 0.045 * s : 1.0;
    p.scale(scale, scale);

    // The gradients are drawn once into pixmaps; a frame only blends them, which keeps the pulse cheap.
    const QPointF corner(-kWidgetSize / 2.0, -kWidgetSize / 2.0);
    p.setOpacity(0.3 + 0.7 * s);
    p.drawPixmap(corner, glowPixmap(ringColor));
    // Opacity is painter state; without this reset the disc and all that follows would pulse with
    // the glow.
    p.setOpacity(1.0);
    p.drawPixmap(corner, discPixmap(ringColor, _look.ring));

    // Progress ring, from the top, clockwise.
    const double trackRadius = radius - 18;
    const QRectF track(-trackRadius, -trackRadius, 2 * trackRadius, 2 * trackRadius);
    p.setBrush(Qt::NoBrush);
    if (_look.animated) {
        // A faint sweep runs round the track while the scan works.
        QConicalGradient sweep(QPointF(0, 0), 90 - 360 * v);
        sweep.setColorAt(0.0, withAlphaScaled(ringColor, 0.45));
        sweep.setColorAt(0.18, withAlphaScaled(ringColor, 0.0));
        sweep.setColorAt(1.0, withAlphaScaled(ringColor, 0.0));
        p.setPen(QPen(QBrush(sweep), kTrackWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(track);
    }
    if (_look.ring > 0.0) {
        // Gradient positions run counter-clockwise but the arc runs clockwise, so it starts in the
        // plain colour and lightens towards a full turn. The last thousandth blends the two tones
        // where they meet at the top.
        QConicalGradient fill(QPointF(0, 0), 90);
        fill.setColorAt(0.0, ringColor.lighter(135));
        fill.setColorAt(1.0 - 1e-3, ringColor);
        fill.setColorAt(1.0, ringColor.lighter(135));
        p.setPen(
            QPen(QBrush(fill), kTrackWidth, Qt::SolidLine, _look.ring >= 1.0 ? Qt::FlatCap : Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, negative for clockwise: a ring of 0.42 gives
        // -2419.
        const int span = -int(std::round(_look.ring * 360 * 16));
        p.drawArc(track, 90 * 16, span);
    }

    // Centre: icon, number, caption.
    const QPixmap& icon = iconPixmap(withAlphaScaled(ringColor, 0.95));
    p.save();
    // Moving before rotating makes the icon spin about its own centre, 54 units above the orb's;
    // the save and restore keep both away from the texts.
    p.translate(0, -54);
    if (_look.animated) p.rotate(360.0 * v);
    p.drawPixmap(QPointF(-kIconSize / 2.0, -kIconSize / 2.0), icon);
    p.restore();

    p.setPen(Qt::white);
    p.setFont(uiFont(48, QFont::ExtraBold));
    p.drawText(QRectF(-radius, -34, 2 * radius, 64), Qt::AlignCenter, _look.centre);

    QFont captionFont = uiFont(12, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    p.setFont(captionFont);
    p.setPen(QColor(255, 255, 255, 150));
    p.drawText(QRectF(-radius, 34, 2 * radius, 22), Qt::AlignCenter, _look.caption);
}

void DriverOrb::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_look.tappable || !_onTap) return;
    // Measures from the centre so that the corners of the square widget and the glow do not count
    // as the orb. An offset of (100, 80) gives 16400, within 131 squared, 17161; (100, 90) gives
    // 18100 and is ignored.
    const QPointF offset = event->position() - QPointF(width() / 2.0, height() / 2.0);
    const double radius = kOrbSize / 2.0;
    if (offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius) _onTap();
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_driver_orb.cpp"
