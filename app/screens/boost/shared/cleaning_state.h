#pragma once

#include "app/screens/boost/boost_state_store.h"

namespace vantrel {

// Whether the cleaner runs a cleaning action or a full clean. The cleaner tab sets it; its own buttons
// and the network tab's repair rows do nothing while it is set. Per screen:
// module.shared<CleaningState>().
class CleaningState final : public SharedTabState {
public:
    bool cleaning() const { return _cleaning; }
    void setCleaning(bool busy) { assign(_cleaning, busy); }

private:
    bool _cleaning = false;
};

}  // namespace vantrel
