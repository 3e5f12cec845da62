#pragma once

#include "app/common/read_failure.h"
#include "app/screens/boost/boost_state_store.h"

#include <QString>

#include <optional>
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
    // Why the plan is unreadable(), when the reading that failed said so; none otherwise.
    const std::optional<ReadFailure>& unreadCause() const { return _unreadCause; }
    // An empty name says the plan could not be read (why unknown).
    void setCurrentPowerPlan(QString name) { set(std::move(name), std::nullopt); }
    // The plan could not be read, and why.
    void setPowerPlanUnread(ReadFailure why) { set(QString(), std::move(why)); }

private:
    void set(QString name, std::optional<ReadFailure> why) {
        const bool unread = name.isEmpty();
        if (!unread) why.reset();
        if (name == _currentPowerPlan && unread == _unreadable && why == _unreadCause) return;
        _currentPowerPlan = std::move(name);
        _unreadable = unread;
        _unreadCause = std::move(why);
        emit changed();
    }

    QString _currentPowerPlan;
    bool _unreadable = false;
    std::optional<ReadFailure> _unreadCause;
};

}  // namespace vantrel
