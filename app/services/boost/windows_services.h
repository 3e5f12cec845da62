#pragma once

#include "app/models/windows_feature_info.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The catalogue of optional Windows services and their state, start and stop.
namespace vantrel::BoostService {

// A new list of the 26 catalogue rows, in catalogue order.
QList<WindowsFeatureInfo> getToggleableFeatures();

// Direct run. A missing service, or a name that is not a service name, is not running. Raises
// ProcessStartError when PowerShell cannot start and PsRunError when the run failed: a reading that
// could not be made is not "stopped".
QCoro::Task<bool> isServiceRunning(QString serviceName);
// The same reading for many services in one direct run, keyed by the names given: one PowerShell start
// instead of one per service, which costs seconds on a catalogue. A name that is not a service name
// never enters the script and reads as not running; so does a missing service. No run when no name is
// valid. Raises as isServiceRunning does.
QCoro::Task<QHash<QString, bool>> getServicesRunning(QStringList serviceNames);
// Elevated (one prompt). True when afterwards the service is stopped with the start type Disabled, or
// does not exist. False for a declined prompt, a failed run or a name that is not a service name (no
// run then). Never raises.
QCoro::Task<bool> stopService(QString serviceName);
// Elevated (one prompt). True when afterwards the start type is Automatic and the service runs or is
// starting. Never raises.
QCoro::Task<bool> startService(QString serviceName);

// --- Scripts, exposed for their tests (the name must have passed _isServiceName) ---
QString _isServiceRunningScript(const QString& serviceName);
QString _servicesRunningScript(const QStringList& serviceNames);
// One "name|status" line per service; a name is running by the same rule as isServiceRunning's output.
QHash<QString, bool> _parseServicesRunning(const QString& output, const QStringList& serviceNames);
QString _stopServiceScript(const QString& serviceName);
QString _startServiceScript(const QString& serviceName);

}  // namespace vantrel::BoostService
