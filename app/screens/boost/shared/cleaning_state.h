#pragma once

#include "app/screens/boost/boost_state_store.h"

namespace vantrel {

// Whether the cleaner runs a cleaning action or a full clean. The cleaner tab sets it; its own buttons
// and the network tab's repair rows do nothing while it is set. Per screen:
// module.shared<CleaningState>().
class CleaningState final : public SharedTabState {
public:
    bool cleaningInProgress() const { return _cleaningInProgress; }
    void setCleaningInProgress(bool busy) { assign(_cleaningInProgress, busy); }

private:
    bool _cleaningInProgress = false;
};

}  // namespace vantrel
