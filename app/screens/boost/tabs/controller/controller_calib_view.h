#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vantrel::boosttabs {

class ControllerCalibration;

// A button's action that runs one operation of the calibrations, and nothing once they are gone.
std::function<void()> calibAction(ControllerCalibration& calibration,
                                  void (ControllerCalibration::*operation)());

// One calibration card of the settings sub-tab.
struct CalibCardArgs {
    QString objectName{};
    QString buttonLabel{};
    QColor accent{};
    bool connected = false;
    QString description{};
    bool calibrated = false;
    QString icon{};                  // a named icon
    std::function<void()> action{};  // none: the button is disabled
    std::function<void()> reset{};   // none: no delete icon
    QWidget* result = nullptr;       // taken by the card
    QString subtitle{};
    QString title{};
    bool busy = false;
};
QWidget* _calibCard(const CalibCardArgs& args, QWidget* parent = nullptr);

// The result and progress views of the cards.
QWidget* _calibMiniRow(const QString& label, double offset, QWidget* parent = nullptr);
QWidget* _calibRangeBar(const QString& label, double reach, QWidget* parent = nullptr);
QWidget* _centerCalibProgressWidget(double progress, QWidget* parent = nullptr);
QWidget* _calibCenterResult(const ControllerCalibration& calibration, QWidget* parent = nullptr);
QWidget* _calibRangeResult(const ControllerCalibration& calibration, QWidget* parent = nullptr);

// The "Réglages" sub-tab's body: the three calibration cards (guided, quick, range) in rows that wrap
// with the width (3, 2 or 1 per row) and, without a controller, the hint to connect one. It rebuilds
// itself on every change of the calibrations; refresh() rebuilds it for a change of the link.
class ManetteReglagesView final : public QWidget {
    Q_OBJECT
public:
    explicit ManetteReglagesView(ControllerCalibration& calibration, QWidget* parent = nullptr);
    void refresh();

private:
    ControllerCalibration& _calibration;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _body;
};

// "offset 3.3 %"-style figures: value × 100 with `decimals` decimals, halves away from zero, keeping
// the minus sign of a negative value that rounds to zero ("-0.0").
QString signedPercentText(double value, int decimals);

}  // namespace vantrel::boosttabs
