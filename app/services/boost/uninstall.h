#pragma once

#include "app/models/residual_scan_result.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

// Removing one installed program and what it leaves behind: its own uninstaller, the check that it
// is gone, the leftover scan and the removal of leftovers.
namespace vantrel {
struct InstalledAppInfo;
}

namespace vantrel::BoostService {

// An msiexec install command ("/I{code}") made into its uninstall command ("/X{code}"); any other
// command comes back trimmed.
QString _normalizeUninstallCommand(const QString& command);

// Runs the program's uninstaller and waits until the program is gone: true only when it is. False
// without running anything when the program has no uninstall command; false as well for an
// uninstaller that could not start or ran past its limits (the caller then asks isAppActuallyGone).
// Raises ProcessStartError when PowerShell cannot start.
QCoro::Task<bool> launchUninstall(InstalledAppInfo app);

// True when neither the program's uninstall key nor its install folder exists any more, false when
// either is still there. Raises ProcessStartError when PowerShell cannot start and ReadingUnavailable
// (runner.h) when the check failed or answered neither.
QCoro::Task<bool> isAppActuallyGone(InstalledAppInfo app);

// What the program left: its install folder, folders and TEMP files named after it, registry keys
// named after it, its own uninstall key when it is still there, and the services whose program file lies
// in its install folder. Only what may be the program's own is listed (leftover_guard.h); `listed` is
// the inventory the program came from, whose other programs' folders and keys are never taken. A service
// found by its name alone is never listed: Windows' own are named like the programs that use them
// ("Xbox"), and sc.exe delete would remove them. Empty only when the scan ran and found nothing: a scan
// that could not run, failed or printed something else raises ReadingUnavailable (runner.h), so a
// failed scan is never a clean uninstall.
QCoro::Task<ResidualScanResult> scanResidualFiles(InstalledAppInfo app, QList<InstalledAppInfo> listed);

// Removes every item of the scan, one run each, strictly one after another: files, folders and keys
// directly, each service elevated (one prompt each). Counts the items confirmed gone afterwards; a
// service Windows still lists after taking its deletion (it still runs) is in `atRestart`, gone at the
// next start of Windows; every other one is listed as refused with Windows' reason (a refused removal,
// a refused prompt, a run that could not start, a check Windows would not answer, a service name that
// is not one). Never raises.
QCoro::Task<ResidualCleanResult> cleanResidualFiles(ResidualScanResult scan);

// --- Scripts and decoding, exposed for their tests ---
QString _launchStoreUninstallScript(const QString& packageFullName);
QString _launchUninstallScript(const QString& command, const QString& registryPath,
                               const QString& installLocation);
QString _isAppGoneScript(const QString& registryPath, const QString& installLocation);
QString _scanResidualScript(const QString& name, const QString& installLocation, const QString& registryPath);
ResidualScanResult _parseResidualScan(const QString& output);
// The scan's "serviceImages": service name -> image path as Windows holds it (PathName).
QHash<QString, QString> _parseServiceImages(const QString& output);
// The program file of a service's image path: quotes and arguments dropped, "\\??\\" removed,
// "\\SystemRoot\\", "%SystemRoot%", "%windir%" and relative paths resolved against the Windows folder
// (empty when it is not known).
QString _serviceProgramFile(const QString& imagePath, const QString& windowsFolder);
// Whether a service may be removed with a program: its program file lies inside the program's checked
// install folder, and is neither under the Windows folder nor the shared service host (svchost.exe).
bool _isProgramsOwnService(const QString& imagePath, const QString& installFolder,
                           const QString& windowsFolder);
QString _removeFileScript(const QString& path);
QString _removeFolderScript(const QString& path);
QString _removeRegistryKeyScript(const QString& key);
QString _removeServiceScript(const QString& serviceName);

}  // namespace vantrel::BoostService
