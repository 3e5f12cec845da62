#pragma once

#include "app/models/controller.h"
#include "app/screens/boost/tabs/controller/controller_calib_math.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QVBoxLayout;

namespace vantrel::boosttabs {

class ControllerCalibration;

// The header row of a wizard's panel: the icon in a tinted circle, the title, a round close button.
QWidget* _overlayHeader(const QString& title, const QString& icon, const QColor& color,
                        std::function<void()> onClose, QWidget* parent = nullptr);

// The guided centre wizard's panel and its parts.
QWidget* _cwOverlayPanel(ControllerCalibration& calibration, const std::optional<ControllerState>& state,
                         QWidget* parent = nullptr);
QWidget* _cwStepBar(const ControllerCalibration& calibration, QWidget* parent = nullptr);
QWidget* _cwStepDot(const ControllerCalibration& calibration, int index, QWidget* parent = nullptr);
QWidget* _cwStepContent(ControllerCalibration& calibration, const std::optional<ControllerState>& state,
                        QWidget* parent = nullptr);
QWidget* _cwDoneContent(ControllerCalibration& calibration, QWidget* parent = nullptr);
QWidget* _cwDriftRow(const QString& label, double x, double y, QWidget* parent = nullptr);

// The overlay over the whole boost screen while a calibration wizard runs: a dark layer that takes
// every click, wheel turn and key meant for the screen below (tapping outside the panel does nothing),
// and the wizard's panel in its middle, 500 wide and at most 680 high. The panel is built again at
// every change of the calibrations; a published state moves its sticks in place.
class CalibWizardOverlay final : public QWidget {
    Q_OBJECT
public:
    CalibWizardOverlay(ControllerCalibration& calibration, QWidget* parent);
    void rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _followState();

    ControllerCalibration& _calibration;
    QFrame* _panel = nullptr;
    QVBoxLayout* _panelColumn = nullptr;
    QPointer<QWidget> _content;
};

QWidget* _buildCalibWizardOverlay(ControllerCalibration& calibration, QWidget* parent);

// Shared by both wizards' panels.
namespace wizardparts {
// A scroll area for a step's content, so a short window still reaches the buttons.
QWidget* scrolled(QWidget* content, QWidget* parent);
// A text button (white 54 %) and a filled one in the accent, both named for the tests.
QWidget* textButton(const QString& objectName, const QString& label, std::function<void()> action,
                    QWidget* parent);
QWidget* filledButton(const QString& objectName, const QString& label, const QColor& color,
                      std::function<void()> action, QWidget* parent, bool enabled = true);
// The line joining two marks of a step bar, `top` below the bar's top (the marks' middle).
QWidget* stepLine(const QColor& color, int top, QWidget* parent);
// The green check over a title of the done views.
QWidget* doneTitle(const QString& text, QWidget* parent);
inline constexpr QColor kWizardGood{0x4A, 0xDE, 0x80};
inline constexpr QColor kWizardAmber{0xFB, 0xBF, 0x24};
}  // namespace wizardparts

}  // namespace vantrel::boosttabs
