#include "app/screens/boost/tabs/drivers/drivers_module.h"

#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/boost_screen.h"

namespace vantrel::boosttabs {

DriversModule::DriversModule(const BoostModuleContext& context) : BoostTabModule(context) {}

// Nothing of the module is used after the wait: the dialog ends with its screen, and the module with it.
QCoro::Task<> DriversModule::_showGpuInstallSuccessDialog(QString message) {
    QWidget* parent = &screen();
    co_await showDriverReportDialog(parent, std::move(message));
}

std::unique_ptr<BoostTabModule> makeDriversModule(const BoostModuleContext& context) {
    return std::make_unique<DriversModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_drivers_module.cpp"
