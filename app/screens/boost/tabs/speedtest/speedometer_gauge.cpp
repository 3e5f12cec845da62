#include "app/screens/boost/tabs/speedtest/speedometer_gauge.h"

#include "app/widgets/blur.h"
#include "app/widgets/view_parts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

namespace vantrel::boosttabs {

using namespace boostview;
using Clock = speedfigures::GaugeMotion::Clock;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kTickSteps = 25;  // 100 Mbps each over the full scale
// The glow and the needle's halo are blurred at half resolution: the blur hides the coarser grid.
constexpr double kBlurScale = 0.5;

// Paints what `draw` draws inside `area`, blurred with a normal blur of that deviation, onto
// `painter`'s canvas of `size`.
void drawBlurred(QPainter& painter, const QSizeF& size, const QRectF& area, double sigma,
                 const std::function<void(QPainter&)>& draw) {
    const double margin = 3 * sigma;
    const QRectF box = area.adjusted(-margin, -margin, margin, margin);
    const QSize pixels(int(std::ceil(box.width() * kBlurScale)), int(std::ceil(box.height() * kBlurScale)));
    if (pixels.isEmpty()) return;
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kBlurScale, kBlurScale);
        p.translate(-box.topLeft());
        draw(p);
    }
    gaussianBlur(layer, sigma * kBlurScale);
    {
        // The canvas ends at the dial's bottom edge: the blur fades out before it instead of being cut
        // there.
        QPainter p(&layer);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.scale(kBlurScale, kBlurScale);
        p.translate(-box.topLeft());
        QLinearGradient fade(0, size.height() - 2 * sigma, 0, size.height());
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        p.fillRect(box, fade);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, layer);
    painter.restore();
}

// The point at that angle (radians, screen coordinates: π is the left, 3π/2 the top) on the circle.
QPointF onCircle(const QPointF& centre, double radius, double angle) {
    return {centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)};
}

// The upper arc from the left, sweeping `sweep` radians towards the right through the top.
void drawUpperArc(QPainter& painter, const QPointF& centre, double radius, double sweep, const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt counts degrees counter-clockwise on the screen, in sixteenths.
    painter.drawArc(box, 180 * 16, -int(std::lround(sweep * 180 / kPi * 16)));
}

void setTextColor(QLabel* label, const QColor& color) {
    if (label->palette().color(QPalette::WindowText) == color) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QColor faded(const QColor& color, double opacity) {
    QColor out = color;
    out.setAlphaF(float(color.alphaF() * opacity));
    return out;
}

}  // namespace

// --- GaugePainter ---

GaugePainter::Geometry GaugePainter::geometry(const QSizeF& size) {
    const QPointF centre(size.width() / 2, size.height() - 8);
    const double radius = std::clamp(std::min(size.height() - 8 - 12, size.width() / 2 - 42), 28.0, 145.0);
    const double stroke = std::clamp(0.11 * radius, 7.0, 16.0);
    return {centre, radius, stroke};
}

void GaugePainter::paint(QPainter& painter, const QSizeF& size) const {
    const Geometry g = geometry(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPen track(faded(Qt::white, 0.08), g.stroke);
    track.setCapStyle(Qt::FlatCap);
    drawUpperArc(painter, g.centre, g.radius, kPi, track);

    if (_fraction > 0.004) {
        const double sweep = std::clamp(_fraction, 0.0, 1.0) * kPi;
        const QColor color = _color;
        const double stroke = g.stroke;
        const QRectF dial(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, g.radius);
        const double glowWidth = stroke + 14;
        drawBlurred(painter, size,
                    dial.adjusted(-glowWidth / 2, -glowWidth / 2, glowWidth / 2, glowWidth / 2), 12,
                    [&](QPainter& p) {
                        QPen glow(faded(color, 0.20), stroke + 14);
                        glow.setCapStyle(Qt::RoundCap);
                        drawUpperArc(p, g.centre, g.radius, sweep, glow);
                    });
        QPen value(color, stroke);
        value.setCapStyle(Qt::RoundCap);
        drawUpperArc(painter, g.centre, g.radius, sweep, value);

        const QPointF needle = onCircle(g.centre, g.radius, kPi + sweep);
        const double halo = 0.8 * stroke;
        drawBlurred(painter, size, QRectF(needle.x() - halo, needle.y() - halo, 2 * halo, 2 * halo), 9,
                    [&](QPainter& p) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(faded(color, 0.32));
                        p.drawEllipse(needle, 0.8 * stroke, 0.8 * stroke);
                    });
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(Qt::white, 0.95));
        painter.drawEllipse(needle, 0.52 * stroke, 0.52 * stroke);
        painter.setBrush(color);
        painter.drawEllipse(needle, 0.28 * stroke, 0.28 * stroke);
    }

    _drawTicks(painter, g, size);
    painter.restore();
}

QFont GaugePainter::tickLabelFont() {
    return uiFont(7.8, QFont::DemiBold);
}

std::vector<GaugePainter::TickLabel> GaugePainter::tickLabels(const QSizeF& size, double maxValue) {
    constexpr double kLabelGap = 4;
    const Geometry g = geometry(size);
    const double outer = g.radius + g.stroke / 2 + 2;
    const QFontMetricsF metrics(tickLabelFont());
    // Every major tick strictly between the ends. Straight above the dial a label's centre stands
    // 0.58 stroke + 3 beyond the ticks; towards the sides it moves out by as much of its box as faces the
    // dial, so that a wide label never lies across the arc. Where that would leave the canvas it comes
    // closer, down to a 2 px gap from the ticks.
    std::vector<TickLabel> all;
    for (int i = 2; i < kTickSteps; i += 2) {
        const double angle = kPi + double(i) / kTickSteps * kPi;
        const double cos = std::cos(angle);
        const double sin = std::sin(angle);
        const QString text =
            QString::number(std::lround(i * maxValue / kTickSteps)) + QStringLiteral(" Mbps");
        const double width = std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width());
        const double height = metrics.height();
        const double facing = std::abs(cos) * width / 2 + std::abs(sin) * height / 2;
        double distance = outer + std::max(0.58 * g.stroke + 3 - height / 2, 2.0) + facing;
        if (sin < 0) distance = std::min(distance, (g.centre.y() - height / 2) / -sin);
        if (cos < 0) distance = std::min(distance, (g.centre.x() - width / 2) / -cos);
        if (cos > 0) distance = std::min(distance, (size.width() - g.centre.x() - width / 2) / cos);
        distance = std::max(distance, outer + 2 + facing);
        const QPointF at = onCircle(g.centre, distance, angle);
        all.push_back({text, QRectF(at.x() - width / 2, at.y() - height / 2, width, height)});
    }
    // Around the top the ticks stand closer than a label is wide: keep every n-th label, the smallest n
    // with which no two touch and all stay on the canvas, round values (multiples of n) first.
    const QRectF canvas(QPointF(0, 0), size);
    const auto fits = [&](const std::vector<TickLabel>& kept) {
        return std::all_of(kept.begin(), kept.end(), [&](const TickLabel& label) {
            if (!canvas.contains(label.box)) return false;
            const QRectF spaced = label.box.adjusted(-kLabelGap, -kLabelGap, kLabelGap, kLabelGap);
            return std::none_of(kept.begin(), kept.end(), [&](const TickLabel& other) {
                return &other != &label && spaced.intersects(other.box);
            });
        });
    };
    for (const size_t stride : {1, 2, 3, 4, 6, 12}) {
        for (size_t first = stride; first-- > 0;) {
            std::vector<TickLabel> kept;
            for (size_t n = first; n < all.size(); n += stride) kept.push_back(all[n]);
            if (fits(kept)) return kept;
        }
    }
    return {};
}

void GaugePainter::_drawTicks(QPainter& painter, const Geometry& g, const QSizeF& size) const {
    const double outer = g.radius + g.stroke / 2 + 2;
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i <= kTickSteps; ++i) {
        const double angle = kPi + double(i) / kTickSteps * kPi;
        const bool major = i % 2 == 0;
        const double inner = outer - (major ? 0.58 : 0.24) * g.stroke;
        painter.setPen(QPen(faded(Qt::white, major ? 0.38 : 0.13), major ? 1.6 : 0.9));
        painter.drawLine(onCircle(g.centre, inner, angle), onCircle(g.centre, outer, angle));
    }
    painter.setFont(tickLabelFont());
    painter.setPen(faded(Qt::white, 0.28));
    for (const TickLabel& label : tickLabels(size, _maxValue))
        painter.drawText(label.box, Qt::AlignCenter, label.text);
}

// --- The dial ---

// The painted area: the gauge's full width, its height following it.
class Dial final : public QWidget {
public:
    explicit Dial(QWidget* parent) : QWidget(parent), _painter(0, Qt::white) {
        setObjectName(QStringLiteral("speedGaugeDial"));
        setMinimumWidth(60);
        setFixedHeight(speedfigures::gaugeDialHeight(width()));
    }
    void display(const GaugePainter& next) {
        const bool repaint = next.shouldRepaint(_painter);
        _painter = next;
        if (repaint) update();
    }
    const GaugePainter& painter() const { return _painter; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int height = speedfigures::gaugeDialHeight(event->size().width());
        if (height != this->height()) setFixedHeight(height);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        _painter.paint(p, QSizeF(size()));
    }

private:
    GaugePainter _painter;
};

// --- SpeedometerGauge ---

SpeedometerGauge::SpeedometerGauge(const SpeedometerGaugeConfig& config, QWidget* parent)
    : QWidget(parent), _config(config), _frames(new QTimer(this)) {
    setObjectName(QStringLiteral("speedGauge"));
    // The display's pace: one step per frame while the needle glides, none when it rests.
    _frames->setInterval(16);
    connect(_frames, &QTimer::timeout, this, &SpeedometerGauge::tick);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _dial = new Dial(this);
    column->addWidget(_dial);
    _number = makeLabel(QString(), 44, palette::kText, QFont::Black, this);
    _number->setObjectName(QStringLiteral("speedGaugeNumber"));
    _number->setAlignment(Qt::AlignCenter);
    column->addWidget(_number);
    _caption =
        makeLabel(QStringLiteral("Mbps"), 12, withAlphaScaled(palette::kText, 0.45), QFont::DemiBold, this);
    _caption->setObjectName(QStringLiteral("speedGaugeUnit"));
    _caption->setAlignment(Qt::AlignCenter);
    column->addWidget(_caption);
    column->addSpacing(10);
    _label = makeLabel(QString(), 11, palette::kText, QFont::Bold, this);
    _label->setObjectName(QStringLiteral("speedGaugeLabel"));
    _label->setAlignment(Qt::AlignCenter);
    QFont spaced = _label->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    _label->setFont(spaced);
    column->addWidget(_label);
    restart();
}

void SpeedometerGauge::setConfig(const SpeedometerGaugeConfig& config) {
    const SpeedometerGaugeConfig previous = std::exchange(_config, config);
    if (config.key != previous.key) {
        restart();
        return;
    }
    _motion->setValue(config.value, Clock::now());
    showLabel();
    tick();
}

void SpeedometerGauge::restart() {
    _motion.emplace(_config.value, Clock::now());
    showLabel();
    tick();
}

double SpeedometerGauge::shownValue() const {
    return _motion->shown(Clock::now());
}

bool SpeedometerGauge::animating() const {
    return _frames->isActive();
}

void SpeedometerGauge::showLabel() {
    _label->setText(_config.label.toUpper());
    setTextColor(_label, faded(_config.color, 0.75));
    _label->setVisible(!_config.label.isEmpty());
}

void SpeedometerGauge::tick() {
    const Clock::time_point now = Clock::now();
    const double value = _motion->shown(now);
    _dial->display(GaugePainter(value / _config.maxValue, _config.color, _config.maxValue));
    _number->setText(speedfigures::gaugeNumberText(value));
    setTextColor(_number,
                 speedfigures::gaugeShowsDash(value) ? withAlphaScaled(palette::kText, 0.22) : _config.color);
    if (_motion->moving(now)) {
        if (!_frames->isActive()) _frames->start();
    } else {
        _frames->stop();
    }
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_speedometer_gauge.cpp"
