#include "app/screens/boost/tabs/controller/controller_test_view.h"

#include "app/screens/boost/tabs/controller/controller_module.h"
#include "app/screens/boost/tabs/controller/controller_tab.h"

namespace vantrel::boosttabs {

QWidget* _manetteTest(ControllerModule& module, const QColor& accent) {
    return _manetteNoController(module, accent);
}

}  // namespace vantrel::boosttabs
