#pragma once

#include "app/common/read_failure.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// The one door through which the temperature and power readers (and the monitor's process check) reach
// PowerShell. Private to those readers.
namespace vantrel::BoostService {

enum class SensorScriptForm {
    Direct,   // the script encoded, as every composed script
    Command,  // the script as the "-Command" argument, as the monitor's process check is documented
};

// Runs the script through the one PowerShell runner, direct and not elevated. Its cleaned standard
// output; none when PowerShell could not be started (or is not there), did not end within `timeLimit`
// (negative: no limit), or ran nothing (no completion record).
// Script errors are the script's own: they show, at most, as missing lines.
QCoro::Task<std::optional<QString>> _runSensorScript(
    QString script, SensorScriptForm form,
    std::chrono::milliseconds timeLimit = std::chrono::milliseconds(-1));

// The same run, with why there is no output when there is none (the reading's failure, its start
// failure's cause included), or why a script that ran ended with an error (its output is then what it
// printed before).
struct SensorScriptRun {
    std::optional<QString> output;
    std::optional<ReadFailure> unread;
};
QCoro::Task<SensorScriptRun> _runSensorScriptRead(
    QString script, SensorScriptForm form,
    std::chrono::milliseconds timeLimit = std::chrono::milliseconds(-1));

}  // namespace vantrel::BoostService
