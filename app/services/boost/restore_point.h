#pragma once

#include <QCoroTask>
#include <QString>

namespace vantrel::BoostService {

// Creates a Windows restore point (one elevation prompt). True only when Windows shows a new restore
// point afterwards: it silently skips a second one within 24 hours, and that is not a success.
// Raises ProcessStartError when PowerShell cannot be started.
QCoro::Task<bool> createRestorePoint(QString description);

// The elevated script createRestorePoint runs; its last line is "OK" only for a confirmed new restore
// point, and it stops on any error (a refused list of points included).
QString _restorePointScript(const QString& description);

}  // namespace vantrel::BoostService
