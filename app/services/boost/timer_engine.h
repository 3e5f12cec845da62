#pragma once

#include "app/models/timer_resolution_info.h"
#include "app/services/boost/timer_resolution.h"

#include <QCoroTask>

#include <optional>

namespace vantrel {

// The operations of the system-timer engine that the boost screen's tabs drive, behind one seam: the
// engine holds a process-wide companion program, so tests answer in its place. This class is the real
// engine (each call goes to BoostService's timer operations and to the logon task of StartupService);
// a test derives from it and overrides what it plays. Errors are those of the engine: see
// timer_resolution.h.
class TimerEngine {
public:
    virtual ~TimerEngine() = default;

    virtual QCoro::Task<TimerResolutionInfo> getTimerResolutionInfo();
    virtual QCoro::Task<std::optional<TimerResolutionInfo>> setTimerResolutionPersistent(int resolution);
    // The same two with the cause of a failure.
    virtual QCoro::Task<BoostService::TimerAttempt> readTimerResolution();
    virtual QCoro::Task<BoostService::TimerAttempt> requestTimerResolutionPersistent(int resolution);
    virtual QCoro::Task<TimerResolutionInfo> stopTimerResolutionPersistent();
    virtual QCoro::Task<> saveTimerResolutionPref(std::optional<int> resolution, bool permanent);
    virtual QCoro::Task<std::optional<BoostService::TimerPref>> loadTimerPref();
    // A companion process is recorded as running: the only sign that a period really holds, since the
    // one-shot fallback ends with the PowerShell process that made it.
    virtual bool isTimerBoostActive() const;
    // The companion program is installed beside Vantrel; without it no period holds.
    virtual bool timerCompanionInstalled() const;
    // Asks for the logon task, so that a permanent choice is applied again after a restart: true once
    // the task reads back. The choice stays saved either way; a caller says when it will not come back.
    virtual QCoro::Task<bool> enableStartAtLogon();

    // The real engine; it keeps no state of its own.
    static TimerEngine& live();
};

}  // namespace vantrel
