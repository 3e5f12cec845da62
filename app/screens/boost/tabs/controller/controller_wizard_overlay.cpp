#include "app/screens/boost/tabs/controller/controller_wizard_overlay.h"

#include "app/screens/boost/tabs/controller/calib_wizard_overlay.h"
#include "app/screens/boost/tabs/controller/controller_module.h"

namespace vantrel::boosttabs {

QWidget* buildCalibWizardOverlay(ControllerModule& module, QWidget* parent) {
    return _buildCalibWizardOverlay(module.calibration(), parent);
}

}  // namespace vantrel::boosttabs
