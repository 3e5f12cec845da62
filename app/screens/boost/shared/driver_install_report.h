#pragma once

#include "app/screens/boost/boost_state_store.h"

#include <QCoroTask>
#include <QString>

namespace vantrel {

// Shows the graphics-driver installation report a boost screen was opened with (an install that reset
// the display and restarted the interface) and ends when the user has closed it, or at once when the
// screen goes. The drivers tab serves it; the screen asks once, after its first frame. Unserved, the
// report is not shown. Per screen: module.shared<DriverInstallReport>().
class DriverInstallReport final : public TabRequest<QCoro::Task<>(QString message)> {};

}  // namespace vantrel
