#pragma once

class QWidget;

namespace vantrel::boosttabs {

class ControllerModule;

// The "Réglages" sub-tab of the controller tab: the software calibration cards and the quick centre
// calibration, built from the module's state as it is now.
QWidget* buildManetteReglages(ControllerModule& module);

}  // namespace vantrel::boosttabs
