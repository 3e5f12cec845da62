#pragma once

#include "app/models/timer_resolution_info.h"
#include "app/screens/boost/boost_state_store.h"

#include <optional>
#include <utility>

namespace vantrel {

// The system timer as the boost screen knows it. The performance tab's load reads the timer and sets
// the reading and its loading flag; the low-latency tab shows them; the low-latency tab and the
// one-click routine set the period they applied. Per screen: module.shared<TimerResolutionState>().
class TimerResolutionState final : public SharedTabState {
public:
    // The last reading; none until the performance load has read it.
    const std::optional<TimerResolutionInfo>& timerInfo() const { return _timerInfo; }
    void setTimerInfo(std::optional<TimerResolutionInfo> info) { assign(_timerInfo, std::move(info)); }

    // The period (100 ns units) this screen or the one-click routine applied or restored; none: none.
    std::optional<int> timerWanted100ns() const { return _timerWanted100ns; }
    void setTimerWanted100ns(std::optional<int> period) { assign(_timerWanted100ns, period); }

    // The performance load runs; the low-latency tab shows its loading line meanwhile.
    bool loadingPerformance() const { return _loadingPerformance; }
    void setLoadingPerformance(bool loading) { assign(_loadingPerformance, loading); }

private:
    std::optional<TimerResolutionInfo> _timerInfo;
    std::optional<int> _timerWanted100ns;
    bool _loadingPerformance = false;
};

}  // namespace vantrel
