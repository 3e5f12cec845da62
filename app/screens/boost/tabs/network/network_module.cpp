#include "app/screens/boost/tabs/network/network_module.h"

#include "app/screens/boost/boost_dialogs.h"

namespace vantrel::boosttabs {

NetworkModule::NetworkModule(const BoostModuleContext& context) : BoostTabModule(context) {}

// Nothing of the module is used after the wait: the dialog ends with its screen, and the module with it.
QCoro::Task<bool> NetworkModule::_confirmNetworkTabAccess(QWidget* parent) {
    co_return co_await showNetworkWarningDialog(parent);
}

std::unique_ptr<BoostTabModule> makeNetworkModule(const BoostModuleContext& context) {
    return std::make_unique<NetworkModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_network_module.cpp"
