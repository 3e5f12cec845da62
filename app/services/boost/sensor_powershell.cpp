#include "app/services/boost/sensor_powershell.h"

#include "app/services/boost/runner.h"

#include <QDebug>

namespace vantrel::BoostService {

QCoro::Task<SensorScriptRun> _runSensorScriptRead(QString script, SensorScriptForm form,
                                                  std::chrono::milliseconds timeLimit) {
    PsOptions options;
    options.timeLimit = timeLimit;
    options.form = form == SensorScriptForm::Command ? PsForm::Command : PsForm::EncodedCommand;
    const PsResult result = co_await runPowerShell(std::move(script), std::move(options));
    // Nothing run (no start, a time-out, no completion record) is nothing read; a script that ran and
    // failed printed what it had gathered, and says it did not end well.
    SensorScriptRun run;
    if (!result.completed) {
        qDebug().noquote() << "[Temperatures] PowerShell did not run:" << result.error;
        run.unread = _readFailure(result);
        co_return run;
    }
    run.output = result.output;
    // It ran but ended with an error: the readings it printed before its end are all it gave.
    if (!result.ok()) run.unread = _readFailure(result);
    co_return run;
}

QCoro::Task<std::optional<QString>> _runSensorScript(QString script, SensorScriptForm form,
                                                     std::chrono::milliseconds timeLimit) {
    const SensorScriptRun run = co_await _runSensorScriptRead(std::move(script), form, timeLimit);
    co_return run.output;
}

}  // namespace vantrel::BoostService
