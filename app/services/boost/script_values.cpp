/*
 * Builds the pieces of PowerShell scripts from quoted or checked values, runs them and decides
 * whether a write took place. There are two ways to decide: _runConfirmedWrite wants a successful
 * run and a closing OK line and answers with a bool, while _runCheckedWrite goes by the run's
 * status alone and throws with a reason. The scripts that _checkedNativeTools builds suit the
 * second, as they print no OK line.
 */
#include "app/services/boost/script_values.h"

#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/runner.h"

#include <QRegularExpression>

namespace vantrel::BoostService {

QString _psQuoted(const QString& value) {
    return QLatin1Char('\'') + _escapePsSingleQuoted(value) + QLatin1Char('\'');
}

// anchoredPattern: a plain ^…$ would also accept the text followed by one line feed.
bool _isServiceName(const QString& name) {
    // One first character plus up to 79 more gives the limit of 80; an empty name fails.
    static const QRegularExpression kPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9_.-]{0,79}")));
    return kPattern.match(name).hasMatch();
}

bool _isDeviceInstanceId(const QString& id) {
    // The four backslashes in the source reach the regex as two, which match one literal
    // backslash. "USB\VID_054C&PID_0CE6&MI_03\6&1A2B&0&0003" is an enumerator with two segments; a
    // text without a backslash fails.
    static const QRegularExpression kPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9_]{1,32}(\\\\[A-Za-z0-9_&.#{}+~-]+){1,4}")));
    return id.size() <= 200 && kPattern.match(id).hasMatch();
}

bool _isPowerSchemeId(const QString& id) {
    static const QRegularExpression kPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return kPattern.match(id).hasMatch();
}

const QRegularExpression& _powerSchemeIdSearch() {
    static const QRegularExpression kPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
    return kPattern;
}

bool _lastLineIsOk(const QString& output) {
    const QString text = output.trimmed();
    // With a single line lastIndexOf gives -1, and mid(0) takes the whole text. For "a\r\nOK\r\n"
    // the trimmed text has its line feed at 2, so mid(3) is "OK".
    const qsizetype end = text.lastIndexOf(QLatin1Char('\n'));
    return QStringView(text).mid(end + 1).trimmed() == QLatin1String("OK");
}

QCoro::Task<bool> _runConfirmedWrite(QString script, bool elevated) {
    PsOptions options;
    options.elevated = elevated;
    const PsResult run = co_await runPowerShell(std::move(script), options);
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    // A direct script that printed its check and then failed still failed.
    co_return run.ok() && _lastLineIsOk(run.output);
}

// $global: because a script-scope $LASTEXITCODE would hide the one programs set; -1 stays for a program
// that could not be found.
QString _checkedNativeTools(const QStringList& commandLines) {
    QString script = QStringLiteral("$vantrelFailed = @()\n");
    for (const QString& command : commandLines) {
        // The command goes in bare so that it runs, and a second time quoted, as text for the
        // message. If it exits with 5, the list gains "<command> : code 5". The loop does not stop
        // at a failure, so later commands still run and the error line can name several.
        script += QStringLiteral("$global:LASTEXITCODE = -1\n") % command %
                  QStringLiteral(" 2>&1 | Out-Null\nif ($global:LASTEXITCODE -ne 0) { $vantrelFailed += ") %
                  _psQuoted(command + QStringLiteral(" : code ")) %
                  QStringLiteral(" + $global:LASTEXITCODE }\n");
    }
    // "exit", not "throw": a direct run's 'SilentlyContinue' lets a script go on past a throw.
    return script +
           QStringLiteral(
               "if ($vantrelFailed.Count -gt 0) { [Console]::Error.WriteLine($vantrelFailed -join '; '); "
               "exit 1 }");
}

// The status is looked at before the error text, so a timeout or a declined prompt gets its own
// sentence whatever the run left in error.
QString _writeFailure(const PsResult& run) {
    if (run.status == PsStatus::TimedOut) return QStringLiteral("Windows n'a pas répondu à temps");
    if (run.status == PsStatus::Declined)
        return QStringLiteral("l'autorisation administrateur a été refusée");
    const QString why = run.error.trimmed();
    return why.isEmpty() ? QStringLiteral("Windows a signalé une erreur") : why;
}

QCoro::Task<> _runCheckedWrite(QString script, QString notDone) {
    const PsResult run = co_await runPowerShell(std::move(script));
    // Tested before ok(), so that a PowerShell that never started keeps its own exception type
    // instead of ending as a MaintenanceError.
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    if (!run.ok()) throw MaintenanceError(notDone % QStringLiteral(" : ") % _writeFailure(run));
}

}  // namespace vantrel::BoostService
