#pragma once

class QWidget;

namespace vantrel::boosttabs {

class ControllerModule;

// The calibration wizards' overlay over the whole screen (header, navigation and body) while the centre
// or the range wizard runs; it takes every input that would reach the screen below it.
QWidget* buildCalibWizardOverlay(ControllerModule& module, QWidget* parent);

}  // namespace vantrel::boosttabs
