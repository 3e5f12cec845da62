#pragma once

#include "app/common/iso_time.h"
#include "app/models/driver_records.h"
#include "app/services/driver_scanner_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The driver analysis and the installation of one of its rows. The drivers tab and the optimiser's
// maintenance run call these; the scanner (DriverScannerService) does the searching.
namespace vantrel::BoostService {

// Every installed signed driver with a device name, sorted by class and name. Raises ReadingUnavailable
// (runner.h) when PowerShell cannot start or Windows would not give the list; unreadable lines are
// skipped.
QCoro::Task<QList<DriverInfo>> getInstalledDrivers();

// What an analysis found, and the sources it could not read (the scan's French error entries): rows
// found while a source went unread are what the others gave, not the whole answer.
struct DriverAnalysis {
    QList<DriverUpdateInfo> rows;
    QStringList unreadSources;
    bool complete() const { return unreadSources.isEmpty(); }
};

// Runs the full scan (reporting its progress through `onProgress`), reads the installed drivers and
// keeps the candidates that would change something, sorted by lower-case name, beside the stages of the
// scan that could not read their source. Raises when the installed-driver read fails, and
// ReadingUnavailable (listing the scan's errors) when nothing was found while a stage could not read its
// source: that is no "up to date". A caller that stops waiting leaves the scan running to its end.
QCoro::Task<DriverAnalysis> checkAllDriverUpdates(DriverScannerService::ProgressCallback onProgress);

// Installs one row: a download and the package's installer for rows with a URL, the Windows Update
// Agent (one elevation prompt) for update identities, a refusal for the rest. Failures are results;
// only a PowerShell that cannot start for the Windows Update route raises.
QCoro::Task<DriverInstallResult> installDriverUpdate(DriverUpdateInfo row);
// `id` is "<update id>" or "<update id>#<revision>". An id that is not a GUID, or a revision that is
// not a whole number, runs nothing and fails.
QCoro::Task<DriverInstallResult> _installViaWindowsUpdate(QString id);

// --- Steps, exposed for their tests ---

// The analysis proper: the rows for a scan's candidates against the installed drivers.
QList<DriverUpdateInfo> _buildDriverRows(const FullScanResult& scan, const QList<DriverInfo>& installed);
// The installed driver most likely to be the one a row replaces (same component class and provider,
// newest first); none when no installed driver qualifies.
std::optional<DriverInfo> _findInstalledMatch(const DriverUpdateInfo& row,
                                              const QList<DriverInfo>& installed);
QString _providerFromText(const QString& name);
QString _componentFromText(const QString& name);
QString normalizeVersion(const QString& version);
QString normalizeDate(const QString& date);
bool classMatches(const QString& component, const QString& deviceClass);
// dd/MM/yyyy or ISO 8601; anything else, and the empty text, is 1 January 1970 at local midnight.
SystemTime parseDriverDate(const QString& text);

extern const QString kInstalledDriversScript;
QList<DriverInfo> _parseInstalledDrivers(const QString& output);
// The Windows Update script for a checked id and revision; none when either is malformed.
std::optional<QString> _windowsUpdateInstallScript(const QString& id);
DriverInstallResult _parseWindowsUpdateInstall(const QString& output);

}  // namespace vantrel::BoostService
