#include "app/services/boost/sensor_powershell.h"

#include "app/platform/process_launcher.h"
#include "app/services/boost/runner.h"

#include <QDebug>
#include <QStringList>

#include <exception>

namespace vantrel::BoostService {

QCoro::Task<std::optional<QString>> _runSensorScript(QString script, SensorScriptForm form) {
    try {
        if (form == SensorScriptForm::Direct) co_return co_await _runPs(std::move(script));
        const QStringList args{QStringLiteral("-NoProfile"), QStringLiteral("-Command"), script};
        const ProcessResult result = co_await processLauncher().run(QStringLiteral("powershell"), args);
        co_return QString::fromUtf8(result.standardOutput);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Temperatures] PowerShell did not run:" << e.what();
    }
    co_return std::nullopt;
}

}  // namespace vantrel::BoostService
