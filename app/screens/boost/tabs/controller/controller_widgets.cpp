/*
 * Paints the live controller test: a stick disc with its moving knob, and the controller picture
 * with both sticks over it and a tilt that follows the pointer. Setters store new readings and
 * schedule a repaint; positions are worked out from the stored readings when needed. The costly
 * parts, the disc and the recoloured picture, are kept in pixmaps that are redrawn when their own
 * inputs change. Pointer events set a target tilt, and a timer eases the drawn tilt towards it.
 */
#include "app/screens/boost/tabs/controller/controller_widgets.h"

#include "app/screens/boost/tabs/controller/controller_picture.h"
#include "app/widgets/labels.h"
#include "app/widgets/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vantrel::boosttabs {

namespace {
const QColor kStickReachIndigo{0x63, 0x66, 0xF1};
const QColor kOverlayBase{0x2A, 0x2A, 0x3E};
const QColor kOverlayPressed{0x64, 0xB5, 0xF6};
const QColor kOverlayOutline{0x44, 0x44, 0x60};
const QColor kOverlayKnob{0x88, 0x88, 0xAA};
const QColor kOverlayDot = QColor::fromRgba(0x33FFFFFF);
const QColor kOverlayCross = QColor::fromRgba(0x44FFFFFF);
constexpr int kStickCaptionHeight = 36;
// Room around the drawing for a knob beyond the disc (a square-gated stick at a diagonal).
constexpr int kStickMargin = 8;
// Height over width of the picture. The stick anchors are scaled by width / 640, so a widget 320
// wide is 259 high and halves the anchor coordinates.
constexpr double kControllerPictureAspect = 518.0 / 640.0;

QPen stickPen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}
}  // namespace

// An opaque widget must fill all its pixels itself, hence the test for full alpha. isValid() is
// tested too because a default QColor also reports alpha 255, and paintGround() would then fill
// nothing.
void LivePaintWidget::setGround(const QColor& ground) {
    _ground = ground;
    setAttribute(Qt::WA_OpaquePaintEvent, ground.isValid() && ground.alpha() == 255);
    update();
}

// Fills rect() in the painter's current coordinates, so paint events call it before they translate
// or tilt.
void LivePaintWidget::paintGround(QPainter& painter) const {
    if (_ground.isValid()) painter.fillRect(rect(), _ground);
}

// --- StickVisualizerWidget ---

StickVisualizerWidget::StickVisualizerWidget(Input input, QWidget* parent)
    : LivePaintWidget(parent), _input(std::move(input)) {
    setObjectName(QStringLiteral("stickVisualizer"));
    const int side = int(std::ceil(_input.size));
    setFixedSize(side + 2 * kStickMargin,
                 side + 2 * kStickMargin + (_input.caption.isEmpty() ? 0 : kStickCaptionHeight));
}

// Compares clamped positions, not raw values: once an axis is held at -1 or 1, raw changes further
// out are stored without a repaint. The old position has to be taken before the readings are
// overwritten.
void StickVisualizerWidget::setAxes(int rawX, int rawY) {
    if (rawX == _input.rawX && rawY == _input.rawY) return;
    const QPointF before(x(), y());
    _input.rawX = rawX;
    _input.rawY = rawY;
    if (QPointF(x(), y()) != before) update();
}

void StickVisualizerWidget::setReach(double reach) {
    if (reach == _input.reach) return;
    _input.reach = reach;
    update();
}

void StickVisualizerWidget::setCentre(int centreX, int centreY) {
    if (centreX == _input.centreX && centreY == _input.centreY) return;
    _input.centreX = centreX;
    _input.centreY = centreY;
    update();
}

double StickVisualizerWidget::_norm(int value, int centre) {
    return _normAxis(value, centre);
}

double StickVisualizerWidget::x() const {
    return std::clamp(_norm(_input.rawX, _input.centreX), -1.0, 1.0);
}

double StickVisualizerWidget::y() const {
    return std::clamp(_norm(_input.rawY, _input.centreY), -1.0, 1.0);
}

// A corner reading of (1, 1) has length 1.41 and counts as 1, so the percentage stops at 100 while
// the knob stays out at the corner.
double StickVisualizerWidget::magnitude() const {
    return std::clamp(std::hypot(x(), y()), 0.0, 1.0);
}

// The axes are clamped one by one, so a diagonal can leave the disc. For size 110, half is 55 and
// r is 52, so (1, 1) puts the knob at (107, 107); its halo of radius 11 then ends at 118, just
// within the margin of 8.
QPointF StickVisualizerWidget::knobCentre() const {
    const double half = _input.size / 2;
    const double r = half - 3;
    return {half + x() * r, half + y() * r};
}

QString StickVisualizerWidget::percentText() const {
    return QString::number(int(std::lround(magnitude() * 100))) + QLatin1Char('%');
}

QColor StickVisualizerWidget::percentColor() const {
    return magnitude() > 0.9 ? _input.color : palette::white(0.3);
}

void StickVisualizerWidget::paintEvent(QPaintEvent*) {
    ++_paints;
    QPainter painter(this);
    paintGround(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kStickMargin, kStickMargin);
    StickPainter(painter);
    // Undoes only the horizontal margin: the caption is centred over the full widget width but
    // still starts below the top margin.
    painter.translate(-kStickMargin, 0);
    if (_input.caption.isEmpty()) return;
    const double side = _input.size;
    painter.setFont(uiFont(11, QFont::DemiBold));
    painter.setPen(palette::white(0.45));
    painter.drawText(QRectF(0, side + 2, width(), 16), Qt::AlignHCenter | Qt::AlignVCenter, _input.caption);
    painter.setFont(uiFont(12, QFont::Bold));
    painter.setPen(percentColor());
    painter.drawText(QRectF(0, side + 18, width(), 16), Qt::AlignHCenter | Qt::AlignVCenter, percentText());
}

void StickVisualizerWidget::StickPainter(QPainter& painter) const {
    // What only the reach and the size change is drawn once into a pixmap; each reading adds the knob.
    const qreal ratio = devicePixelRatioF();
    // Size and dead zone have no setter, so the reach and the pixel ratio are enough to tell
    // whether the pixmap is stale. The ratio can change when the widget moves to a screen with
    // another scale.
    if (_base.isNull() || _baseReach != _input.reach || _base.devicePixelRatio() != ratio) {
        const int side = int(std::ceil(_input.size));
        QPixmap base(QSize(side, side) * ratio);
        base.setDevicePixelRatio(ratio);
        base.fill(Qt::transparent);
        QPainter basePainter(&base);
        basePainter.setRenderHint(QPainter::Antialiasing);
        _paintDisc(basePainter);
        basePainter.end();
        _base = base;
        _baseReach = _input.reach;
    }
    painter.drawPixmap(QPointF(0, 0), _base);
    _paintKnob(painter);
}

void StickVisualizerWidget::_paintDisc(QPainter& painter) const {
    const double a = _input.size / 2;
    const double b = _input.size / 2;
    // The same radius as in knobCentre(), so full deflection along one axis puts the knob's centre
    // on the disc's edge.
    const double r = std::min(a, b) - 3;
    const QPointF centre(a, b);

    painter.setPen(stickPen(palette::white(0.12), 1.5));
    painter.setBrush(palette::white(0.04));
    painter.drawEllipse(centre, r, r);

    painter.setPen(stickPen(palette::white(0.05), 1));
    painter.drawLine(QPointF(a - r, b), QPointF(a + r, b));
    painter.drawLine(QPointF(a, b - r), QPointF(a, b + r));

    // Darkens the whole disc first, then tints the part the stick reaches: with r = 52, a reach of
    // 0.9 draws a circle of radius 46.8.
    if (reachRingDrawn()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 51));
        painter.drawEllipse(centre, r, r);
        const double reach = _input.reach * r;
        painter.setPen(stickPen(withAlphaSet(kStickReachIndigo, 0.55), 1.8));
        painter.setBrush(withAlphaSet(kStickReachIndigo, 0.04));
        painter.drawEllipse(centre, reach, reach);
    }

    painter.setPen(stickPen(palette::white(0.07), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, _input.deadZone * r, _input.deadZone * r);

    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::white(0.35));
    painter.drawEllipse(centre, 2.5, 2.5);
}

// Inside the dead zone the knob turns grey and loses its halo, and the line to it fades, so a
// resting stick looks inactive.
void StickVisualizerWidget::_paintKnob(QPainter& painter) const {
    const QPointF centre(_input.size / 2, _input.size / 2);
    const QPointF knob = knobCentre();
    const bool dead = insideDeadZone();
    painter.setPen(Qt::NoPen);
    if (!dead) {
        painter.setBrush(withAlphaSet(_input.color, 0.18));
        painter.drawEllipse(knob, 11, 11);
    }
    if (magnitude() > 0.02) {
        painter.setPen(stickPen(withAlphaSet(_input.color, dead ? 0.12 : 0.25), 1.5));
        painter.drawLine(centre, knob);
    }
    painter.setPen(stickPen(palette::white(0.25), 1));
    painter.setBrush(dead ? palette::white(0.35) : _input.color);
    painter.drawEllipse(knob, 7, 7);
}

// --- ControllerMockupWidget ---

ControllerMockupWidget::ControllerMockupWidget(ControllerSvgCache& cache, ControllerState state,
                                               ControllerType type, double width, int centreLX, int centreLY,
                                               int centreRX, int centreRY, QWidget* parent)
    : LivePaintWidget(parent),
      _cache(&cache),
      _state(state),
      _type(type),
      _width(width),
      _height(width * kControllerPictureAspect),
      _centreLX(centreLX),
      _centreLY(centreLY),
      _centreRX(centreRX),
      _centreRY(centreRY),
      _asset(controllerPictureAsset(type)) {
    setObjectName(QStringLiteral("controllerMockup"));
    setFixedSize(int(std::ceil(_width)), int(std::ceil(_height)));
    // Without tracking, Qt sends move events only while a button is held, and the tilt could not
    // follow a hovering pointer.
    setMouseTracking(true);
    _ticker.setInterval(16);
    connect(&_ticker, &QTimer::timeout, this, [this] { _tick(); });
    connect(&cache, &ControllerSvgCache::changed, this, [this] {
        _refreshPicture();
        update();
    });
    _refreshPicture();
}

// Defined here because the header only forward-declares QSvgRenderer, and unique_ptr needs the
// complete type to delete it.
ControllerMockupWidget::~ControllerMockupWidget() = default;

void ControllerMockupWidget::setState(const ControllerState& state) {
    if (state == _state) return;
    _state = state;
    _refreshPicture();
    update();
}

void ControllerMockupWidget::setCentres(int centreLX, int centreLY, int centreRX, int centreRY) {
    _centreLX = centreLX;
    _centreLY = centreLY;
    _centreRX = centreRX;
    _centreRY = centreRY;
    update();
}

void ControllerMockupWidget::_refreshPicture() {
    if (!_cache) return;
    const ControllerSvgCache::Entry entry = _cache->_loadSvg(_asset);
    if (!entry.finished || !entry.text) return;  // the placeholder stays
    const int fingerprint = _buttonFingerprint(_state);
    // Stick movement alone ends here: the same fingerprint means the same lit groups, so parsing
    // and rendering the SVG again would change nothing.
    if (fingerprint == _fingerprint && !_recoloured.isEmpty()) return;
    _recoloured = _buildSvg(*entry.text, _state);
    _fingerprint = fingerprint;
    ++_recolourings;
    auto renderer = std::make_unique<QSvgRenderer>(_recoloured.toUtf8());
    if (!renderer->isValid()) {
        _renderer.reset();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(QSize(int(std::ceil(_width * ratio)), int(std::ceil(_height * ratio))));
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scaled to fit the box and centred.
        const QSizeF natural = renderer->defaultSize();
        // The smaller factor keeps the whole drawing visible: 320 x 320 in a 640 x 518 pixmap
        // gives min(2, 1.62), so it is drawn 518 x 518 with 61 free on the left and right.
        const double scale = std::min(picture.width() / natural.width(), picture.height() / natural.height());
        const QSizeF drawn = natural * scale;
        renderer->render(&painter, QRectF(QPointF((picture.width() - drawn.width()) / 2,
                                                  (picture.height() - drawn.height()) / 2),
                                          drawn));
    }
    // Set after the drawing, because the fit above is computed in device pixels; set earlier, the
    // painter would scale by the ratio a second time.
    picture.setDevicePixelRatio(ratio);
    _pictureCache = picture;
    _renderer = std::move(renderer);
}

void ControllerMockupWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGround(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_tilt.isNull()) {
        const QPointF centre(_width / 2, _height / 2);
        QTransform tilt;
        // QTransform applies the last call first: the centre moves to the origin, the turns happen
        // there, and the result moves back. Without the shifts the picture would swing about its
        // top left corner.
        tilt.translate(centre.x(), centre.y());
        tilt.rotate(-_tilt.y(), Qt::XAxis);
        tilt.rotate(_tilt.x(), Qt::YAxis);
        tilt.translate(-centre.x(), -centre.y());
        painter.setTransform(tilt);
    }
    if (_renderer) {
        painter.drawPixmap(QPointF(0, 0), _pictureCache);
    } else {
        // Loading (or unreadable): a small ring in the picture's box.
        painter.setPen(stickPen(palette::white(0.35), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(_width / 2 - 10, _height / 2 - 10, 20, 20), 90 * 16, 270 * 16);
    }
    StickOverlayPainter(painter);
}

QPointF ControllerMockupWidget::knobCentre(bool left) const {
    const StickAnchor anchor = controllerStickAnchor(_type);
    const double s = _width / 640.0;
    const double radius = anchor.radius * s;
    const double knob = 0.35 * radius;
    double x = left ? _normAxis(_state.lx, _centreLX) : _normAxis(_state.rx, _centreRX);
    double y = left ? _normAxis(_state.ly, _centreLY) : _normAxis(_state.ry, _centreRY);
    // A vector longer than 1 is shortened to the unit circle, unlike in the stick visualizer: (1,
    // 1) becomes (0.71, 0.71). With a travel of radius - knob, 0.65 of the radius, the knob stays
    // inside its base.
    const double length = std::hypot(x, y);
    if (length > 1) {
        x /= length;
        y /= length;
    }
    const QPointF centre = (left ? anchor.left : anchor.right) * s;
    return centre + QPointF(x, y) * (radius - knob);
}

void ControllerMockupWidget::StickOverlayPainter(QPainter& painter) const {
    const double radius = controllerStickAnchor(_type).radius * _width / 640.0;
    _drawStick(painter, true, radius, _state.isL3());
    _drawStick(painter, false, radius, _state.isR3());
}

void ControllerMockupWidget::_drawStick(QPainter& painter, bool left, double radius, bool pressed) const {
    const StickAnchor anchor = controllerStickAnchor(_type);
    const QPointF centre = (left ? anchor.left : anchor.right) * (_width / 640.0);
    const QPointF knob = knobCentre(left);
    // Must stay the same share as in knobCentre(), which subtracts it from the travel.
    const double knobRadius = 0.35 * radius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOverlayBase);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(stickPen(pressed ? kOverlayPressed : kOverlayOutline, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOverlayDot);
    painter.drawEllipse(centre, 0.15 * radius, 0.15 * radius);
    painter.setBrush(pressed ? kOverlayPressed : kOverlayKnob);
    painter.drawEllipse(knob, knobRadius, knobRadius);
    painter.setPen(stickPen(kOverlayCross, 0.8));
    painter.drawLine(centre - QPointF(0.5 * radius, 0), centre + QPointF(0.5 * radius, 0));
    painter.drawLine(centre - QPointF(0, 0.5 * radius), centre + QPointF(0, 0.5 * radius));
}

void ControllerMockupWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // Maps the pointer to -8..8 degrees across and -6..6 down, with 0 in the middle: three
    // quarters of the way across gives (0.75 - 0.5) * 2 * 8 = 4.
    _setTarget({(at.x() / width() - 0.5) * 2 * 8, (at.y() / height() - 0.5) * 2 * 6});
    QWidget::mouseMoveEvent(event);
}

void ControllerMockupWidget::leaveEvent(QEvent* event) {
    _setTarget({0, 0});
    QWidget::leaveEvent(event);
}

void ControllerMockupWidget::_setTarget(QPointF target) {
    _targetTilt = target;
    // The ticker runs only while the tilt still has a way to go.
    if (!_ticker.isActive()) _ticker.start();
}

// Moves a tenth of the remaining way per frame, so from 0 towards 8 the first steps are 0.8 and
// 0.72. Such steps shrink without reaching zero, hence the cut-off: at a step sum of 0.01 the tilt
// rests about 0.1 degree from its target.
bool ControllerMockupWidget::_tick() {
    const QPointF step = (_targetTilt - _tilt) * 0.1;
    if (std::abs(step.x()) + std::abs(step.y()) <= 0.01) {
        _ticker.stop();
        return false;
    }
    _tilt += step;
    update();
    return true;
}

}  // namespace vantrel::boosttabs

#include "moc_controller_widgets.cpp"
