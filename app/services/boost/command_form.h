#pragma once

#include "app/platform/process_launcher.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The direct "-Command" form of the services that run their own small PowerShell scripts (backups,
// conflict detection), beside the shared runner's encoded form. The script travels as one command-line
// argument, so it must hold no double quote: Windows' argument quoting does not carry one through to
// PowerShell reliably. Every value in it is single-quoted with _psQuoted.
namespace vantrel::BoostService {

// "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command" and the script as one argument.
QStringList _commandFormArguments(const QString& script);

// Starts "powershell.exe" in that form without a shell and waits for it (options.timeoutMs: -1 waits
// as long as it takes). The caller decodes the output; the exit code is its business too.
// Raises ProcessStartError when PowerShell cannot be started.
QCoro::Task<ProcessResult> _runCommandForm(QString script, ProcessOptions options = {});

}  // namespace vantrel::BoostService
