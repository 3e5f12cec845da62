#include "app/services/boost/sensor_powershell.h"

#include "app/services/boost/runner.h"

#include <QDebug>

namespace vantrel::BoostService {

QCoro::Task<std::optional<QString>> _runSensorScript(QString script, SensorScriptForm form,
                                                     std::chrono::milliseconds timeLimit) {
    PsOptions options;
    options.timeLimit = timeLimit;
    options.form = form == SensorScriptForm::Command ? PsForm::Command : PsForm::EncodedCommand;
    const PsResult result = co_await runPowerShell(std::move(script), std::move(options));
    // A script that ran and failed still printed what it had gathered; only nothing run (no start, a
    // time-out, no completion record) is nothing read.
    if (!result.completed) {
        qDebug().noquote() << "[Temperatures] PowerShell did not run:" << result.error;
        co_return std::nullopt;
    }
    co_return result.output;
}

}  // namespace vantrel::BoostService
