#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QRegularExpression;

// What every script writer of BoostService (and the services beside it) needs around
// _escapePsSingleQuoted: one way to quote a value, the strict checks an identifier passes before it
// enters a script at all, and the one rule by which a confirmed write tells that it happened.
namespace vantrel::BoostService {

struct PsResult;

// The value between single quotes, escaped: the only way a text enters a script.
QString _psQuoted(const QString& value);

// A Windows service name as the catalogues and backups hold them: letters, digits, '_', '.', '-', at
// most 80 characters, the first neither '.' nor '-'. The whole text must match (no trailing line end).
bool _isServiceName(const QString& name);
// A device instance id as Windows writes them ("USB\\VID_054C&PID_0CE6&MI_03\\6&1A2B&0&0003"): an
// enumerator, then segments of letters, digits and "&_.#{}+~-" joined by backslashes, at most 200
// characters (the system's own limit). No quote, blank, '$' or '`' can pass.
bool _isDeviceInstanceId(const QString& id);
// A power-scheme (or any) identifier of the form 8-4-4-4-12 hexadecimal digits, the whole text.
bool _isPowerSchemeId(const QString& id);
// The same form, unanchored: finds the first identifier inside a tool's output.
const QRegularExpression& _powerSchemeIdSearch();

// A confirmed write ends its script with a line 'OK' printed only after its own check. True only when
// the last line of the result is exactly that; a declined prompt ("ERROR:…"), an error record or any
// other last line is false.
bool _lastLineIsOk(const QString& output);
// Runs such a script and applies the rule. Raises ProcessStartError when nothing could run (PowerShell,
// or the elevation folder, could not be had), so that a caller can tell that from a declined prompt or
// a write Windows did not confirm; raises nothing else.
QCoro::Task<bool> _runConfirmedWrite(QString script, bool elevated);

// Windows programs run one after the other inside a direct script, each to its end. Their error lines
// are dropped: only an exit code says whether a program did its work. When one exits with another code
// than 0, or cannot be found, the script ends with exit code 1 and one line on standard error naming
// each failed command with its code, so the run's status is the programs' own. The command lines are
// the caller's constants, never outside input.
QString _checkedNativeTools(const QStringList& commandLines);
// Runs a direct write that fails by its status (a cmdlet told -ErrorAction Stop, programs checked as
// above): nothing when it succeeded. Raises ProcessStartError when PowerShell cannot start and
// MaintenanceError "<notDone> : <why>" (French) for any other outcome, whatever the script printed.
QCoro::Task<> _runCheckedWrite(QString script, QString notDone);
// Why a direct write did not succeed, in the user's words: the script's error line, or what the runner
// saw instead.
QString _writeFailure(const PsResult& run);

}  // namespace vantrel::BoostService
