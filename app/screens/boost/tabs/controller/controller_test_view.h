#pragma once

#include "app/models/controller.h"
#include "app/screens/boost/tabs/controller/controller_widgets.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vantrel::boosttabs {

class ControllerModule;
class ControllerMockupWidget;
class StickVisualizerWidget;

// The "Contrôles" sub-tab: the live test of the linked controller, or the no-controller panel. It
// follows the live state by repainting; it never rebuilds its widgets for a new state.
QWidget* _manetteTest(ControllerModule& module, const QColor& accent);

// A button's chip: rounded, tinted in its colour while pressed (the look changes over 60 ms).
class ButtonChip final : public LivePaintWidget {
    Q_OBJECT
public:
    ButtonChip(QString label, QColor color, QWidget* parent = nullptr);
    void setPressed(bool pressed);
    bool pressed() const { return _pressed; }
    const QString& label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    QColor _color;
    bool _pressed = false;
    double _look = 0;  // 0 released .. 1 pressed
    QVariantAnimation _fade;
};
ButtonChip* _btnChip(const QString& label, bool pressed, const QColor& color);

// One raw axis: its label, raw value and the difference to the calibrated centre, highlighted from 11.
class AxisReadout final : public LivePaintWidget {
    Q_OBJECT
public:
    AxisReadout(QString label, int raw, int centre, QWidget* parent = nullptr);
    void setValues(int raw, int centre);
    QString differenceText() const;
    bool differenceHighlighted() const { return std::abs(_raw - _centre) >= 11; }
    QSize sizeHint() const override { return {70, 46}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    int _raw;
    int _centre;
};
AxisReadout* _rawAxisRow(const QString& label, int raw, int centre);

// A trigger's travel: label, a 20 x 80 bar filled from the bottom, and the percentage.
class TriggerBar final : public LivePaintWidget {
    Q_OBJECT
public:
    TriggerBar(QString label, QColor color, int value, QWidget* parent = nullptr);
    void setValue(int value);
    double fraction() const { return std::clamp(_value / 255.0, 0.0, 1.0); }
    bool active() const { return _value > 0; }
    QString percentText() const;
    QSize sizeHint() const override { return {40, 124}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    QColor _color;
    int _value;
    double _shown = 0;  // the fill drawn now, gliding to fraction()
    QVariantAnimation _glide;
};
TriggerBar* _miniTriggerBar(int value, const QString& label, const QColor& color);

// A titled row of chips (the title in a 56-wide column, the chips wrapped 6 apart).
QWidget* _btnGroup(const QList<ButtonChip*>& chips, const QString& title);

// The test card of a linked controller: the picture, both sticks, the triggers and bumpers, the raw
// axes and every button. setState() updates what changed and repaints; nothing is rebuilt.
class ControllerTestCard final : public QWidget {
    Q_OBJECT
public:
    ControllerTestCard(ControllerModule& module, const QColor& accent, const ControllerState& state,
                       QWidget* parent = nullptr);
    void setState(const ControllerState& state);

    ControllerMockupWidget* mockup() const { return _mockup; }
    StickVisualizerWidget* leftStick() const { return _leftStick; }
    StickVisualizerWidget* rightStick() const { return _rightStick; }
    ButtonChip* chip(const QString& label) const;
    QList<ButtonChip*> chips() const { return _chips; }

private:
    struct LiveChip {
        ButtonChip* chip;
        bool (*lit)(const ControllerState&);
    };

    QColor _accent;
    ControllerMockupWidget* _mockup = nullptr;
    StickVisualizerWidget* _leftStick = nullptr;
    StickVisualizerWidget* _rightStick = nullptr;
    QWidget* _l3Indicator = nullptr;
    QWidget* _r3Indicator = nullptr;
    TriggerBar* _l2 = nullptr;
    TriggerBar* _r2 = nullptr;
    QList<AxisReadout*> _axes;
    QList<int> _centres;
    QList<LiveChip> _live;
    QList<ButtonChip*> _chips;
};

// The test card for a state, or the no-controller panel when nothing is linked or no state came.
QWidget* _manetteTestBody(ControllerModule& module, const QColor& accent,
                          const std::optional<ControllerState>& state);

}  // namespace vantrel::boosttabs
