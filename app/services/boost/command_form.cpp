/*
 * Puts a plain-text script into PowerShell's -Command argument list and hands it to the process
 * launcher with the caller's options moved along, returning the launcher's result without looking
 * at it.
 */
#include "app/services/boost/command_form.h"

namespace vantrel::BoostService {

QStringList _commandFormArguments(const QString& script) {
    return {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-Command"), script};
}

QCoro::Task<ProcessResult> _runCommandForm(QString script, ProcessOptions options) {
    const QStringList args = _commandFormArguments(script);
    co_return co_await processLauncher().run(QStringLiteral("powershell.exe"), args, std::move(options));
}

}  // namespace vantrel::BoostService
