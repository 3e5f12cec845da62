#include "app/screens/boost/tabs/boost_tab_modules.h"

#include <memory>

namespace vantrel::boosttabs {

// The factories, declared from the list so that adding a tab never means adding an include here.
#define VANTREL_BOOST_TAB_MODULE(factory) std::unique_ptr<BoostTabModule> factory(const BoostModuleContext&);
#include "app/screens/boost/tabs/boost_tab_modules.inc"
#undef VANTREL_BOOST_TAB_MODULE

const QList<BoostModuleFactory>& boostTabModules() {
    static const QList<BoostModuleFactory> k = {
#define VANTREL_BOOST_TAB_MODULE(factory) BoostModuleFactory(&(factory)),
#include "app/screens/boost/tabs/boost_tab_modules.inc"
#undef VANTREL_BOOST_TAB_MODULE
    };
    return k;
}

}  // namespace vantrel::boosttabs
