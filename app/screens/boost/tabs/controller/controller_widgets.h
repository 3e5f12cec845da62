#pragma once

#include "app/models/controller.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class QPainter;
class QSvgRenderer;

namespace vantrel::boosttabs {

class ControllerSvgCache;

// A widget of the live test that repaints at the controller's rate. Given the colour of what lies
// under it, it paints that ground itself and is opaque, so a repaint never reaches the card behind it
// (whose style-sheet background costs more than the widget); without one it is transparent.
class LivePaintWidget : public QWidget {
public:
    using QWidget::QWidget;
    void setGround(const QColor& ground);

protected:
    void paintGround(QPainter& painter) const;

private:
    QColor _ground;
};

// One analog stick: a disc with a crosshair, the dead-zone ring, the reach ring when the reach is under
// 0.98, and the knob at the stick's normalised deflection; with a caption, the caption and the
// deflection in percent below. New readings only repaint it.
class StickVisualizerWidget final : public LivePaintWidget {
    Q_OBJECT
public:
    struct Input {
        int rawX = 128;
        int rawY = 128;
        QColor color;
        int centreX = 128;
        int centreY = 128;
        double deadZone = 0.12;
        double size = 110;
        QString caption{};
        double reach = 1.0;
    };
    explicit StickVisualizerWidget(Input input, QWidget* parent = nullptr);

    // Repaints only when the drawing changes.
    void setAxes(int rawX, int rawY);
    void setReach(double reach);
    void setCentre(int centreX, int centreY);
    const Input& input() const { return _input; }

    // --- What it draws, for the tests ---
    static double _norm(int value, int centre);
    // x, y in -1..1 and the magnitude m in 0..1.
    double x() const;
    double y() const;
    double magnitude() const;
    bool insideDeadZone() const { return magnitude() <= _input.deadZone; }
    bool reachRingDrawn() const { return _input.reach < 0.98; }
    // The knob's centre in the drawing's square (the widget keeps a margin around it).
    QPointF knobCentre() const;
    QString percentText() const;
    QColor percentColor() const;

    // Paints count, for the benchmark and the tests.
    int paints() const { return _paints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Paints the stick in a square area of side `size` (the widget's margin around it).
    void StickPainter(QPainter& painter) const;
    void _paintDisc(QPainter& painter) const;
    void _paintKnob(QPainter& painter) const;

    Input _input;
    int _paints = 0;
    // The disc, rings and crosshair for the reach they were drawn with.
    mutable QPixmap _base;
    mutable double _baseReach = -1;
};

// The controller picture with the pressed buttons recoloured and both sticks drawn over it; a slight
// 3D tilt follows the pointer. The picture text comes from the session's ControllerSvgCache; it is
// recoloured only when the fingerprint of the lit groups changes and then drawn into a cached pixmap,
// so a new state costs a repaint of that pixmap and the sticks.
class ControllerMockupWidget final : public LivePaintWidget {
    Q_OBJECT
public:
    ControllerMockupWidget(ControllerSvgCache& cache, ControllerState state, ControllerType type,
                           double width, int centreLX, int centreLY, int centreRX, int centreRY,
                           QWidget* parent = nullptr);
    ~ControllerMockupWidget() override;

    void setState(const ControllerState& state);
    void setCentres(int centreLX, int centreLY, int centreRX, int centreRY);

    // --- What it shows, for the tests and the benchmark ---
    bool pictureReady() const { return _renderer != nullptr; }
    int fingerprint() const { return _fingerprint; }
    const QString& recolouredText() const { return _recoloured; }
    int recolourings() const { return _recolourings; }
    QPointF currentTilt() const { return _tilt; }
    QPointF targetTilt() const { return _targetTilt; }
    // One frame of the tilt's easing; true when it moved.
    bool _tick();
    // Where the overlay puts a knob (picture coordinates) for the state shown.
    QPointF knobCentre(bool left) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _refreshPicture();
    void StickOverlayPainter(QPainter& painter) const;
    void _drawStick(QPainter& painter, bool left, double radius, bool pressed) const;
    void _setTarget(QPointF target);

    QPointer<ControllerSvgCache> _cache;
    ControllerState _state;
    ControllerType _type;
    double _width;
    double _height;
    int _centreLX, _centreLY, _centreRX, _centreRY;
    QString _asset;

    int _fingerprint = -1;
    QString _recoloured;
    int _recolourings = 0;
    std::unique_ptr<QSvgRenderer> _renderer;
    QPixmap _pictureCache;

    QPointF _targetTilt{0, 0};
    QPointF _tilt{0, 0};
    QTimer _ticker;
};

}  // namespace vantrel::boosttabs
