#pragma once

#include <QCoroTask>
#include <QString>

namespace vantrel::BoostService {

// What a restore point request came to: created, or why not in the user's words (French, never empty):
// a refused prompt, Windows' own error (System Restore turned off), or no new point within 24 hours.
struct RestorePointOutcome {
    bool created = false;
    QString why;
    bool operator==(const RestorePointOutcome&) const = default;
};

// Creates a Windows restore point (one elevation prompt). Created only when Windows shows a new restore
// point afterwards: it silently skips a second one within 24 hours, and that is not a success.
// Raises ProcessStartError when PowerShell cannot be started.
QCoro::Task<RestorePointOutcome> requestRestorePoint(QString description);
// requestRestorePoint's verdict alone.
QCoro::Task<bool> createRestorePoint(QString description);

// The elevated script createRestorePoint runs; its last line is "OK" only for a confirmed new restore
// point, and it stops on any error (a refused list of points included).
QString _restorePointScript(const QString& description);

}  // namespace vantrel::BoostService
