#include "app/screens/boost/tabs/controller/controller_settings_view.h"

#include "app/screens/boost/tabs/controller/controller_calib_view.h"
#include "app/screens/boost/tabs/controller/controller_module.h"

namespace vantrel::boosttabs {

QWidget* buildManetteReglages(ControllerModule& module) {
    return new ManetteReglagesView(module.calibration());
}

}  // namespace vantrel::boosttabs
