/*
 * Forwards the calls to the free functions of BoostService, or to StartupService for the logon
 * task, and hands back their task as it is, so results and errors reach the caller unchanged. The
 * object holds no data: the companion's state lives behind those functions for the whole process,
 * so two instances drive the same engine.
 */
#include "app/services/boost/timer_engine.h"

#include "app/services/startup_service.h"

namespace vantrel {

QCoro::Task<TimerResolutionInfo> TimerEngine::getTimerResolutionInfo() {
    return BoostService::getTimerResolutionInfo();
}

QCoro::Task<std::optional<TimerResolutionInfo>> TimerEngine::setTimerResolutionPersistent(int resolution) {
    return BoostService::setTimerResolutionPersistent(resolution);
}

QCoro::Task<BoostService::TimerAttempt> TimerEngine::readTimerResolution() {
    return BoostService::readTimerResolution();
}

QCoro::Task<BoostService::TimerAttempt> TimerEngine::requestTimerResolutionPersistent(int resolution) {
    return BoostService::requestTimerResolutionPersistent(resolution);
}

QCoro::Task<TimerResolutionInfo> TimerEngine::stopTimerResolutionPersistent() {
    return BoostService::stopTimerResolutionPersistent();
}

QCoro::Task<> TimerEngine::saveTimerResolutionPref(std::optional<int> resolution, bool permanent) {
    return BoostService::saveTimerResolutionPref(resolution, permanent);
}

QCoro::Task<std::optional<BoostService::TimerPref>> TimerEngine::loadTimerPref() {
    return BoostService::loadTimerPref();
}

bool TimerEngine::isTimerBoostActive() const {
    return BoostService::isTimerBoostActive();
}

// Looks at the disk on each call, so the answer follows an installation or a removal made while
// the application runs.
bool TimerEngine::timerCompanionInstalled() const {
    return BoostService::_timerBoostExePath().has_value();
}

QCoro::Task<bool> TimerEngine::enableStartAtLogon() {
    return StartupService::enable();
}

TimerEngine& TimerEngine::live() {
    static TimerEngine engine;
    return engine;
}

}  // namespace vantrel
