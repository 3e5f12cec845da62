#pragma once

#include "app/models/timer_resolution_info.h"
#include "app/screens/boost/boost_state_store.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace vantrel {

// The balanced period of a reading (100 ns units), between the finest and the default: 1 ms when that
// lies more than one unit inside both bounds, else the middle of the bounds; always within them. On
// any machine whose bounds lie more than 3 units apart it stands apart from both, so the balanced mode
// never looks like the boost or the default one. The low-latency tab's "Équilibré" and the one-click
// routine's timer step apply it.
inline int _timerResolutionReducedTarget(const TimerResolutionInfo& info) {
    constexpr qint64 kOneMs = 10000;
    const qint64 finest = info.finest();
    const qint64 coarsest = info.coarsest();
    if (kOneMs - finest > 1 && coarsest - kOneMs > 1) return int(kOneMs);
    return int(std::clamp((finest + coarsest) / 2, finest, coarsest));
}

// The system timer as the boost screen knows it. The performance tab's load reads the timer and sets
// the reading and its loading flag; the low-latency tab shows them; the low-latency tab and the
// one-click routine set the period they applied, and hold the busy flag while they change it. Per
// screen: module.shared<TimerResolutionState>().
class TimerResolutionState final : public SharedTabState {
public:
    // The last reading; none until the performance load has read it, or when the last reading failed.
    const std::optional<TimerResolutionInfo>& timerInfo() const { return _timerInfo; }
    void setTimerInfo(std::optional<TimerResolutionInfo> info) { setReading(std::move(info), QString()); }
    // Why the last reading failed, in the words of Windows, PowerShell or the companion; empty when it
    // did not. A failed reading drops the one before it: a period read earlier is no reading of now.
    const QString& timerReadFailure() const { return _timerReadFailure; }
    void setTimerUnread(const QString& why) { setReading(std::nullopt, why); }

    // The period (100 ns units) this screen or the one-click routine applied or restored; none: none.
    std::optional<int> timerWanted100ns() const { return _timerWanted100ns; }
    void setTimerWanted100ns(std::optional<int> period) { assign(_timerWanted100ns, period); }

    // The performance load runs; the low-latency tab shows its loading line meanwhile.
    bool loadingPerformance() const { return _loadingPerformance; }
    void setLoadingPerformance(bool loading) { assign(_loadingPerformance, loading); }

    // A mode is being applied: the other modes, and the periodic re-assert, wait for it to end.
    bool timerBusy() const { return _timerBusy; }
    void setTimerBusy(bool busy) { assign(_timerBusy, busy); }

private:
    void setReading(std::optional<TimerResolutionInfo> info, const QString& why) {
        if (_timerInfo == info && _timerReadFailure == why) return;
        _timerInfo = std::move(info);
        _timerReadFailure = why;
        emit changed();
    }

    std::optional<TimerResolutionInfo> _timerInfo;
    QString _timerReadFailure;
    std::optional<int> _timerWanted100ns;
    bool _loadingPerformance = false;
    bool _timerBusy = false;
};

}  // namespace vantrel
