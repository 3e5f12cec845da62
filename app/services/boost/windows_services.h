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

// What Windows said of one service: running, not running (stopped, pending, paused or not installed),
// or nothing that could be read (a refused query, a line missing from the answer).
enum class ServiceState { Running, NotRunning, Unread };

// Direct run. A missing service is not running; a name that is not a service name is not running either
// and runs nothing. Raises ProcessStartError when PowerShell cannot start, PsRunError when the run
// failed and ReadingUnavailable when Windows refused the query or gave no state for it: a reading that
// could not be made is not "stopped".
QCoro::Task<bool> isServiceRunning(QString serviceName);
// The state of many services in one direct run, keyed by the names given: one PowerShell start instead
// of one per service, which costs seconds on a catalogue. A name that is not a service name never enters
// the script and reads as not running; so does a missing service. A service whose query Windows refused,
// or which the answer leaves out, is Unread. No run when no name is valid. Raises ProcessStartError and
// PsRunError as isServiceRunning does.
QCoro::Task<QHash<QString, ServiceState>> getServicesRunning(QStringList serviceNames);

// What a stop or a start did: done only when Windows shows the asked state afterwards; otherwise why,
// in the user's words (French), never empty.
struct ServiceChange {
    bool done = false;
    QString error;
    bool started = true;  // false: PowerShell could not be started, nothing ran
    // Not started: why, as the bare cause a ProcessStartError takes (`error` is the user's line).
    QString startFailure{};
    // Not done, but the script ran and stopped at one of its steps: an earlier one may have happened (a
    // service stopped whose start type Windows refused), so its state is no longer the one known before.
    bool mayHaveChanged = false;
};
// Elevated (one prompt). Stop: the service is stopped with the start type Disabled afterwards, or does
// not exist. Start: the start type is Automatic and the service runs or is starting. Each step stops the
// script on its error, whose message becomes the reason. A name that is not a service name runs nothing.
// Never raises.
QCoro::Task<ServiceChange> changeService(QString serviceName, bool start);
// changeService's verdict alone; raises ProcessStartError when PowerShell could not be started, so a
// caller tells "nothing ran" from "Windows did not do it".
QCoro::Task<bool> stopService(QString serviceName);
QCoro::Task<bool> startService(QString serviceName);

// --- Scripts, exposed for their tests (the names must have passed _isServiceName) ---
QString _servicesRunningScript(const QStringList& serviceNames);
// One "SERVICE|||name|||status" record per service, read whole: "Running" runs; Windows' other status
// words and "NotFound" do not; "Unread" (with Windows' reason), any other word or a missing record is
// Unread.
QHash<QString, ServiceState> _parseServicesRunning(const QString& output, const QStringList& serviceNames);
QString _stopServiceScript(const QString& serviceName);
QString _startServiceScript(const QString& serviceName);

}  // namespace vantrel::BoostService
