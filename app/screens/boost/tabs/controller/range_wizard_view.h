#pragma once

#include "app/models/controller.h"
#include "app/screens/boost/tabs/controller/controller_calib_math.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace vantrel::boosttabs {

class ControllerCalibration;

// The ring of the range capture: eight arcs, arc k lit (the colour at 85 %) when sector k is reached,
// faint (10 %) otherwise; the count of reached sectors in its middle over "/ 8". Arc 0 starts just
// after 12 o'clock and they run clockwise, a quarter turn ahead of the stick's direction.
class SectorRing final : public QWidget {
    Q_OBJECT
public:
    SectorRing(const SectorFlags& reached, const QColor& color, QWidget* parent = nullptr);
    // Repaints only when a flag or the colour differs.
    void setReached(const SectorFlags& reached, const QColor& color);
    const SectorFlags& reached() const { return _reached; }
    QColor color() const { return _color; }
    int repaints() const { return _repaints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SectorFlags _reached;
    QColor _color;
    int _repaints = 0;
};

// The range wizard's panel and its parts.
QWidget* _rwOverlayPanel(ControllerCalibration& calibration, const std::optional<ControllerState>& state,
                         QWidget* parent = nullptr);
QWidget* _rwStepBar(const ControllerCalibration& calibration, QWidget* parent = nullptr);
QWidget* _rwStepContent(ControllerCalibration& calibration, const std::optional<ControllerState>& state,
                        QWidget* parent = nullptr);
QWidget* _rwPreviewCard(const QString& label, double after, double before, QWidget* parent = nullptr);
QWidget* _rwDoneContent(ControllerCalibration& calibration, QWidget* parent = nullptr);

}  // namespace vantrel::boosttabs
