#include "app/screens/boost/tabs/troubleshoot/troubleshoot_module.h"

#include "app/screens/boost/tabs/troubleshoot/troubleshoot_tab.h"

namespace vantrel::boosttabs {

TroubleshootModule::TroubleshootModule(const BoostModuleContext& context) : BoostTabModule(context) {}

QWidget* TroubleshootModule::buildTabView(int, QWidget* parent) {
    return new TroubleshootTab(accentColor(), parent);
}

std::unique_ptr<BoostTabModule> makeTroubleshootModule(const BoostModuleContext& context) {
    return std::make_unique<TroubleshootModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_troubleshoot_module.cpp"
