#pragma once

#include "app/screens/boost/tabs/speedtest/speedtest_figures.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPainter;
class QTimer;

namespace vantrel::boosttabs {

// Draws the speed gauge's dial: the track, the blurred glow, the value arc, the needle dot and the 26
// ticks with their labels, on a canvas of the given size in logical pixels.
class GaugePainter {
public:
    GaugePainter(double fraction, QColor color, double maxValue = speedfigures::kGaugeFullScale)
        : _fraction(fraction), _color(color), _maxValue(maxValue) {}

    void paint(QPainter& painter, const QSizeF& size) const;
    // Whether a canvas that shows `previous` must be painted again to show this one.
    bool shouldRepaint(const GaugePainter& previous) const {
        return previous._fraction != _fraction || previous._color != _color;
    }

    double fraction() const { return _fraction; }
    QColor color() const { return _color; }

    // The geometry paint() uses, for a canvas size: centre, radius and stroke width.
    struct Geometry {
        QPointF centre;
        double radius;
        double stroke;
    };
    static Geometry geometry(const QSizeF& size);

    // The labels of the major ticks drawn on a canvas of that size, in the order of their values: as
    // many as fit apart from one another and inside the canvas, evenly thinned out when all of them
    // would touch (every second one, every third…), none when even one does not fit.
    struct TickLabel {
        QString text;
        QRectF box;
    };
    static std::vector<TickLabel> tickLabels(const QSizeF& size,
                                             double maxValue = speedfigures::kGaugeFullScale);
    static QFont tickLabelFont();

private:
    void _drawTicks(QPainter& painter, const Geometry& g, const QSizeF& size) const;

    double _fraction;
    QColor _color;
    double _maxValue;
};

// What a gauge shows; a new one is given at each rebuild of its view.
struct SpeedometerGaugeConfig {
    double value = 0;  // Mbps
    double maxValue = speedfigures::kGaugeFullScale;
    QColor color;
    QString label;  // under the number, in capitals; empty for none
    // The gauge's identity: another key starts a fresh gauge (its needle from 0 in 1300 ms).
    QString key;
};

// The semicircle speed gauge: the dial, the number under it, "Mbps" and the phase label. Its needle
// glides to each new value (GaugeMotion); only the dial and the number change at each frame.
class SpeedometerGauge final : public QWidget {
    Q_OBJECT
public:
    explicit SpeedometerGauge(const SpeedometerGaugeConfig& config, QWidget* parent = nullptr);

    // A new configuration from the view: the same key moves the needle on, another key starts afresh.
    void setConfig(const SpeedometerGaugeConfig& config);
    const SpeedometerGaugeConfig& config() const { return _config; }
    // The number shown now.
    double shownValue() const;
    // Still gliding: a frame is still to come. The motion's end alone is not enough, the number shown
    // until the next frame being the one before it.
    bool animating() const;

private:
    void restart();
    void showLabel();
    void tick();

    SpeedometerGaugeConfig _config;
    std::optional<speedfigures::GaugeMotion> _motion;
    QTimer* _frames;
    class Dial* _dial;
    QLabel* _number;
    QLabel* _caption;
    QLabel* _label;
};

}  // namespace vantrel::boosttabs
