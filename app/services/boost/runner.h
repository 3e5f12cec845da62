#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QVariant>

// BoostService is the one place through which the application does its Windows work. Its operations
// are grouped by feature in the headers of this folder; all of them share this namespace.
namespace vantrel::BoostService {

// Runs a composed PowerShell script and gives its cleaned standard output. Direct runs use the user's
// rights; an elevated run shows one elevation prompt and may give an "ERROR:" status text.
// Raises ProcessStartError when PowerShell cannot be started.
QCoro::Task<QString> _runPs(QString script, bool elevated = false);
QCoro::Task<QString> runScript(QString script, bool elevated = false);
QCoro::Task<QString> _runPsDirect(QString script);
QCoro::Task<QString> _runPsElevated(QString script);

QString _buildPsScript(const QString& script, const QString& errorAction);
QByteArray _utf16LeBytes(const QString& text);
QString _decodePsOutput(const QVariant& output);
QString _cleanPsOutput(const QString& text);
// Puts a value between single quotes safely: doubles ' and the typographic single quotes PowerShell
// also ends a quoted string at (U+2018..U+201B). script_values.h builds on it: the quoted form, and the
// strict checks that identifiers pass before they go into a script.
QString _escapePsSingleQuoted(const QString& text);

QCoro::Task<bool> isRunningAsAdmin();
QCoro::Task<bool> restartComputerNow();

}  // namespace vantrel::BoostService
