#pragma once

#include "app/models/timer_resolution_info.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace vantrel {
class ChildProcess;
}

// The system-timer engine of BoostService. A finer period is held by the companion program
// timer_boost/VantrelTimerBoost.exe for as long as it runs; without it, a one-shot PowerShell request.
// On builds without Windows every operation reports "unavailable" (zero record, none, false).
namespace vantrel::BoostService {

// The saved choice, in "timer_pref.json" under APPDATA\Vantrel.
struct TimerPref {
    int resolution100ns = 0;
    bool permanent = false;
    bool operator==(const TimerPref&) const = default;
};

// A reading of the timer, or why there is none in the words of Windows, PowerShell or the companion
// program: what a caller shows when it could not set or read the timer.
struct TimerAttempt {
    std::optional<TimerResolutionInfo> reading;
    QString failure = {};  // empty when there is a reading
    bool operator==(const TimerAttempt&) const = default;
};

// Reads the timer through ntdll's NtQueryTimerResolution, in this process (no program started); the
// zero record on any failure. Never raises.
QCoro::Task<TimerResolutionInfo> getTimerResolutionInfo();
// The same reading with its cause: one whose periods are all known, or why there is none (the call that
// failed in Windows' words, periods of 0, or a system without the timer). Never raises.
QCoro::Task<TimerAttempt> readTimerResolution();
TimerAttempt _readTimerResolutionNow();
// One-shot request / release inside a PowerShell process (it ends with that process); none when the
// run failed or read nothing.
QCoro::Task<std::optional<TimerResolutionInfo>> setTimerResolutionRaw(int resolution);
QCoro::Task<std::optional<TimerResolutionInfo>> resetTimerResolutionRaw(int resolution);
// Starts the companion with the resolution, after stopping any running one; falls back to the one-shot
// request when the companion is not installed beside the program. None, starting nothing, when an
// instance could not be ended (see below).
QCoro::Task<std::optional<TimerResolutionInfo>> setTimerResolutionPersistent(int resolution);
// The same request with the cause of a failure: the stop's failure, the companion's start error, its
// exit code when it ended without answering, its own words when it refused, or the one-shot request's
// failure. Raises as setTimerResolutionPersistent does.
QCoro::Task<TimerAttempt> requestTimerResolutionPersistent(int resolution);
// Ends every companion process and gives a fresh reading, whose stopFailure says why an instance may
// still run (taskkill refused, or could not run).
QCoro::Task<TimerResolutionInfo> stopTimerResolutionPersistent();
// Writes the choice, or deletes the file when there is no resolution. Never raises.
QCoro::Task<> saveTimerResolutionPref(std::optional<int> resolution, bool permanent = false);
QCoro::Task<std::optional<TimerPref>> loadTimerPref();
// Re-applies a permanent choice at start-up. Never raises.
QCoro::Task<> resumePersistentTimerBoostIfNeeded();
// A companion process is recorded as running.
bool isTimerBoostActive();

// The companion beside the running program, never one from the working folder: it may be started
// on behalf of an elevated application, so only the installed copy counts.
std::optional<QString> _timerBoostExePath();
QCoro::Task<> _watchTimerBoostProcess(std::shared_ptr<ChildProcess> process, int resolution, int attempt);
QString _timerPrefFile();

// The companion's reply line; none unless it is a JSON map whose "success" is true and whose fields
// have their documented types.
std::optional<TimerResolutionInfo> _parseTimerBoostReply(const QString& line);
// Why a reply gave no reading, in French: the companion's "error" text when it gave one, else the reply.
QString _timerBoostReplyFailure(const QString& line);
QString _timerSetScript(int resolution, bool set);

// Tests shorten the engine's waits and point it at their own program folder.
struct TimerEngineSettings {
    std::chrono::milliseconds replyTimeout{10000};
    std::chrono::milliseconds restartDelay{2000};
    std::chrono::milliseconds settleDelay{250};
    std::optional<QString> programFolder;  // default: the running program's folder
};
void _setTimerEngineSettingsForTests(const TimerEngineSettings& settings);
// Forgets the recorded companion and the wanted resolution without touching any process.
void _resetTimerEngineForTests();

}  // namespace vantrel::BoostService
