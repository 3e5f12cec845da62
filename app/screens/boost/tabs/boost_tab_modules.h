#pragma once

#include "app/screens/boost/boost_tab_module.h"

#include <QList>

namespace vantrel::boosttabs {

// Every tab module of the application, in the order of boost_tab_modules.inc; the engine hands this
// list to each boost screen it makes.
const QList<BoostModuleFactory>& boostTabModules();

}  // namespace vantrel::boosttabs
