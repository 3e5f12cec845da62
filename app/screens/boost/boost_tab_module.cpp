#include "app/screens/boost/boost_tab_module.h"

#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/boost_screen_environment.h"

namespace vantrel {

BoostTabModule::BoostTabModule(const BoostModuleContext& context)
    : QObject(&context.screen),
      _screen(context.screen),
      _environment(context.environment),
      _shared(context.shared) {}

BoostTabModule::~BoostTabModule() = default;

BoostSession& BoostTabModule::session() const {
    return _environment.session();
}

}  // namespace vantrel

// Generated meta-object code in this object file, not in the shared one.
#include "moc_boost_tab_module.cpp"
