#include "app/common/json.h"
#include "app/models/installed_app_info.h"
#include "app/services/boost/leftover_guard.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/uninstall.h"

#include <QDebug>

#include <optional>

namespace vantrel::BoostService {

namespace {

const QString kStorePrefix = QStringLiteral("appx:");

}  // namespace

QCoro::Task<bool> launchUninstall(InstalledAppInfo app) {
    if (app.uninstallCommand.trimmed().isEmpty()) co_return false;
    const QString command = _normalizeUninstallCommand(app.uninstallCommand);
    const QString script = command.startsWith(kStorePrefix)
                               ? _launchStoreUninstallScript(command.mid(kStorePrefix.size()))
                               : _launchUninstallScript(command, app.registryPath, app.installLocation);
    const PsResult run = co_await runPowerShell(script);
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    const bool gone = run.ok() && run.output.trimmed() == QLatin1String("OK");
    // An uninstaller that outlived the wait and could not be stopped says so on the error stream.
    if (!gone)
        qDebug().noquote() << "[BoostUninstall] uninstall not confirmed:" << run.output.trimmed().left(200)
                           << run.error;
    co_return gone;
}

QCoro::Task<bool> isAppActuallyGone(InstalledAppInfo app) {
    const PsResult run = co_await runPowerShell(_isAppGoneScript(app.registryPath, app.installLocation));
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    // A check that did not run to its answer is no verdict: the queue would show the program as still
    // installed when nobody looked.
    if (!run.ok()) throw ReadingUnavailable(_readFailure(run));
    const QString answer = run.output.trimmed();
    if (answer == QLatin1String("GONE")) co_return true;
    if (answer == QLatin1String("PRESENT")) co_return false;
    qDebug().noquote() << "[BoostUninstall] unreadable removal check:" << answer.left(200);
    throw ReadingUnavailable(QStringLiteral("la réponse de Windows est illisible"));
}

QCoro::Task<ResidualScanResult> scanResidualFiles(InstalledAppInfo app, QList<InstalledAppInfo> listed) {
    OtherPrograms others;
    for (const InstalledAppInfo& other : listed) {
        if (other.id == app.id) continue;
        if (!other.installLocation.trimmed().isEmpty()) others.installLocations << other.installLocation;
        if (!other.registryPath.trimmed().isEmpty()) others.registryPaths << other.registryPath;
    }
    const SharedFolders shared = SharedFolders::fromEnvironment();
    // A folder that is not surely the program's own is not even listed: the scan gets none.
    const QString installLocation =
        _isOwnFolder(app.installLocation, shared, others) ? app.installLocation.trimmed() : QString();
    const QString output = co_await _readPs(_scanResidualScript(app.name, installLocation, app.registryPath));
    // The scan always prints one object, if one of empty lists: anything else is no reading.
    const std::optional<Json> parsed = parseJson(output.trimmed());
    if (!parsed || !parsed->is_object()) {
        qDebug().noquote() << "[BoostUninstall] unreadable leftover scan:" << output.left(200);
        throw ReadingUnavailable(QStringLiteral("la réponse de Windows est illisible"));
    }
    ResidualScanResult scan = _keepOwnLeftovers(_parseResidualScan(output), shared, others);
    // A service goes only with the program whose folder holds its program file; without a folder
    // of its own the program has no service to remove.
    const QHash<QString, QString> images = _parseServiceImages(output);
    QStringList services;
    for (const QString& service : std::as_const(scan.services)) {
        const auto image = images.constFind(service);
        if (image != images.cend() && _isProgramsOwnService(*image, installLocation, shared.windowsFolder))
            services << service;
    }
    scan.services = services;
    co_return scan;
}

}  // namespace vantrel::BoostService
