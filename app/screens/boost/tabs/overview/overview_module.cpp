/*
 * Ties the overview tab to the shared system readings: their change signal is passed on as the
 * module's own, and the view fetches the readings through the module.
 */
#include "app/screens/boost/tabs/overview/overview_module.h"

#include "app/screens/boost/shared/system_readings.h"
#include "app/screens/boost/tabs/overview/overview_tab.h"

namespace vantrel::boosttabs {

OverviewModule::OverviewModule(const BoostModuleContext& context) : BoostTabModule(context) {
    connect(&shared<SystemReadings>(), &SharedTabState::changed, this, &BoostTabModule::changed);
}

// The tab id is ignored because the module serves a single tab.
QWidget* OverviewModule::buildTabView(int, QWidget* parent) {
    return new OverviewTab(*this, parent);
}

// Returns the shared object itself, so callers see its current state and copy what they want to
// compare later.
const SystemReadings& OverviewModule::readings() const {
    return shared<SystemReadings>();
}

std::unique_ptr<BoostTabModule> makeOverviewModule(const BoostModuleContext& context) {
    return std::make_unique<OverviewModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_overview_module.cpp"
