#pragma once

#include "app/screens/boost/boost_state_store.h"

#include <QString>

#include <utility>

namespace vantrel {

// The active Windows power plan's display name. The optimisations tab loads it (an empty name is what
// makes its first showing load); the performance tab, the one-click routine and Game Boost set it after
// they switch plans. Per screen: module.shared<PowerPlanState>().
class PowerPlanState final : public SharedTabState {
public:
    const QString& currentPowerPlan() const { return _currentPowerPlan; }
    void setCurrentPowerPlan(QString name) { assign(_currentPowerPlan, std::move(name)); }

private:
    QString _currentPowerPlan;
};

}  // namespace vantrel
