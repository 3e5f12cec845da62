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
    // Empty while none is known: not read yet, or unreadable().
    const QString& currentPowerPlan() const { return _currentPowerPlan; }
    // The last reading failed and no name is known now (after a switch, the name from before it is not).
    bool unreadable() const { return _unreadable; }
    // An empty name says the plan could not be read.
    void setCurrentPowerPlan(QString name) {
        const bool unread = name.isEmpty();
        if (name == _currentPowerPlan && unread == _unreadable) return;
        _currentPowerPlan = std::move(name);
        _unreadable = unread;
        emit changed();
    }

private:
    QString _currentPowerPlan;
    bool _unreadable = false;
};

}  // namespace vantrel
