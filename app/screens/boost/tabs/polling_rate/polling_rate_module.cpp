/*
 * Finds polling devices, changes the rate of the selected one through a driver, and installs or
 * removes that driver. The system work goes through the functions in _services; this class holds
 * the state and the order of steps. A scan fills _devices and _status and sets the selection
 * right, an operation holds _busy from its start to its end, and each finished operation starts a
 * new scan, so the page shows what was read back and not what was asked. A watcher thread reports
 * plugging and unplugging, which also leads to a scan. After an await, self is checked before the
 * module is touched again.
 */
#include "app/screens/boost/tabs/polling_rate/polling_rate_module.h"

#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/shared/controller_link.h"
#include "app/screens/boost/tabs/polling_rate/polling_rate_tab.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/palette.h"

#include <QCoroTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace vantrel::boosttabs {

namespace {

const QList<int> kPollingBaseChips = {125, 250, 500, 1000};
const QList<int> kPollingFastChips = {2000, 4000, 8000};

// After an operation whose result could not be read back: what it did is not confirmed.
const QString kPollingStateUnreadAfter = QStringLiteral(
    "%1 non confirmée : Windows n'a pas laissé relire l'état de Vantrel OC. Cliquez sur «\u00A0Relire "
    "l'état\u00A0» pour réessayer.");

// Looks at both lists whatever the port, so 8000 passes even for a device on a slow port, while
// 333 does not.
bool isChipRate(int hz) {
    return kPollingBaseChips.contains(hz) || kPollingFastChips.contains(hz);
}

}  // namespace

bool isHighSpeedPort(int portSpeed) {
    return portSpeed == 2 || portSpeed == 3;
}

// A device on port speed 1 is offered four rates up to 1000; on 2 or 3 it gets seven, up to 8000.
QList<int> pollingRateChips(const PollingDevice& device) {
    return isHighSpeedPort(device.portSpeed) ? kPollingBaseChips + kPollingFastChips : kPollingBaseChips;
}

QString portSpeedText(int portSpeed) {
    switch (portSpeed) {
        case 2:
            return QStringLiteral("HS");
        case 3:
            return QStringLiteral("SS");
        case 1:
            return QStringLiteral("FS");
        case 0:
            return QStringLiteral("LS");
        default:
            return QStringLiteral("?");
    }
}

// The removal timer is single-shot: each start gives one late scan at most. Without a
// QGuiApplication the cast gives null, and the foreground flag keeps its initial value.
PollingRateModule::PollingRateModule(const BoostModuleContext& context, PollingRateServices services)
    : BoostTabModule(context), _services(std::move(services)) {
    _removalTimer.setSingleShot(true);
    connect(&_removalTimer, &QTimer::timeout, this, &PollingRateModule::_onRemovalTimer);
    // Device changes count only while the application is in the foreground.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { _appInForeground = state == Qt::ApplicationActive; });
    }
}

PollingRateModule::~PollingRateModule() {
    // The watcher's thread ends before the module it posts to.
    _prStopWatch();
}

QWidget* PollingRateModule::buildTabView(int, QWidget* parent) {
    return new PollingRateTab(*this, parent);
}

// Only the driver status is read at this point; the scan for devices waits for firstFrameOn.
QCoro::Task<> PollingRateModule::startWork(int) {
    return _checkHidusbfStatus();
}

void PollingRateModule::firstFrameOn(int) {
    startTabWork(_prScan());
}

// Coming back to the tab scans again only if no device is known; otherwise the list held is shown
// and the watcher reports what changes from now on.
void PollingRateModule::tabShown(int) {
    if (_devices.isEmpty() && !_scanning) startTabWork(_prScan());
    _prEnableWatch();
}

// Hiding only makes the watcher's messages count for nothing. Its thread runs on until stopWork or
// the destructor, so showing the tab again need not start another.
void PollingRateModule::tabHidden(int) {
    _prStopMeasure();
    _prDisableWatch();
}

void PollingRateModule::stopWork(int) {
    _prStopMeasure();
    _prStopWatch();
}

// Returns a copy, which stays valid when a scan replaces _devices during an operation. A selected
// id that is no longer in the list gives nothing, as if none were selected.
std::optional<PollingDevice> PollingRateModule::_prSelectedDevice() const {
    if (!_selectedId) return std::nullopt;
    for (const PollingDevice& device : _devices) {
        if (device.instanceId == *_selectedId) return device;
    }
    return std::nullopt;
}

// Unknown counts as closed: the fast rates open only when the status was read and says hvciEnabled
// is off.
bool PollingRateModule::_prFastRatesClosed() const {
    return _status.hvciEnabled || !_status.hvciKnown;
}

// Lowers a rate that cannot be had, and leaves 1000 and below alone. For example 4000 on port
// speed 1 becomes 1000, 500 stays 500, and 8000 on port speed 3 stays 8000 once the fast rates are
// open.
int PollingRateModule::_prAppliedHz(const PollingDevice& device, int hz) const {
    if (hz > 1000 && (_prFastRatesClosed() || !isHighSpeedPort(device.portSpeed))) return 1000;
    return hz;
}

// A service that was not set counts as a build that is not there; calling an empty std::function
// would throw.
bool PollingRateModule::_prInstallAvailable() const {
    return _services.driverBuildShipped && _services.driverBuildShipped(QStringLiteral("NoPatch"));
}

bool PollingRateModule::_prRateAvailable(int hz) const {
    return _services.driverBuildShipped &&
           _services.driverBuildShipped(PollingRateService::variantFor(hz).name);
}

void PollingRateModule::_prDismissNotice() {
    if (!_timeoutNotice) return;
    _timeoutNotice.reset();
    emit changed();
}

// Emits nothing itself: its callers set _busy next and emit once for both.
void PollingRateModule::_beginOperation() {
    _timeoutNotice.reset();
}

void PollingRateModule::_reportFailure(const PollingApplyResult& result, const QString& prefix) {
    if (result.timedOut) {
        // Besides being shown, a stored notice makes the next _prScan ask for a fresh status,
        // because the outcome of a run that timed out is not known.
        _timeoutNotice = result.message;
        emit changed();
        return;
    }
    host().showFailure(prefix + result.message);
}

void PollingRateModule::_prSelect(const PollingDevice& device) {
    // Selecting the same device again changes nothing, so a rate already chosen for it is kept.
    if (_selectedId && *_selectedId == device.instanceId) return;
    _selectedId = device.instanceId;
    // Starts from the rate the device runs at when there is a chip for it: 500 selects 500, while
    // an unknown 0 or an odd 333 selects 1000.
    _selectedHz = device.currentRateHz >= 1 && isChipRate(device.currentRateHz) ? device.currentRateHz : 1000;
    emit changed();
}

void PollingRateModule::_prChooseHz(int hz) {
    // The rate is held still during an operation, so the selected chip keeps matching what is
    // being applied.
    if (_busy) return;
    _selectedHz = hz;
    emit changed();
}

// The pause can be replaced through _services; otherwise a delay of zero continues at once without
// going through the event loop.
QCoro::Task<> PollingRateModule::_pause(std::chrono::milliseconds delay) {
    if (_services.pause)
        co_await _services.pause(delay);
    else if (delay.count() > 0)
        co_await QCoro::sleepFor(delay);
}

QCoro::Task<> PollingRateModule::_checkHidusbfStatus() {
    QPointer self(this);
    const PollingGlobalStatus status = co_await _services.readStatus(false);
    if (!self) co_return;
    _status = status;
    emit changed();
}

QCoro::Task<> PollingRateModule::_prScan() {
    QPointer self(this);
    // One scan at a time: a second request while one runs is dropped, not queued.
    if (_scanning) co_return;
    _scanning = true;
    emit changed();
    try {
        // Both start at once; each is awaited in turn.
        QCoro::Task<QList<PollingDevice>> scanning = _services.scanDevices();
        // After a run that was given up the cached status says nothing of what it did.
        QCoro::Task<PollingGlobalStatus> reading = _services.readStatus(_timeoutNotice.has_value());
        QList<PollingDevice> devices = co_await std::move(scanning);
        const PollingGlobalStatus status = co_await std::move(reading);
        if (!self) co_return;
        _devices = std::move(devices);
        _status = status;
        // The order matters: first a selection whose device has gone is cleared, then an empty one
        // falls to the first device, and only then is the rate taken from whatever is selected.
        // With no device left the selection stays empty.
        if (_selectedId && !_prSelectedDevice()) _selectedId.reset();
        if (!_selectedId && !_devices.isEmpty()) _selectedId = _devices.front().instanceId;
        if (const std::optional<PollingDevice> selected = _prSelectedDevice()) {
            // The rate the device runs at wins over a chip chosen but not applied. A rate without
            // a chip leaves the choice alone, where _prSelect would fall back to 1000.
            if (selected->currentRateHz > 0 && isChipRate(selected->currentRateHz))
                _selectedHz = selected->currentRateHz;
        }
    } catch (const std::exception& e) {
        // The lists were not touched yet when a reading throws, so the previous devices stay on
        // the page.
        if (self)
            host().showFailure(
                QStringLiteral("Erreur détection périphériques : %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self) co_return;
    // Reached after success and failure alike: otherwise _scanning would stay set and no later
    // scan would start. The applied view and the watcher's line end here too.
    _scanning = false;
    _applied = false;
    _watchStatus.reset();
    emit changed();
}

QCoro::Task<bool> PollingRateModule::_showReplugDialog() {
    // A QPointer, because the dialog belongs to the screen's widget and may be destroyed with it
    // during the wait; it is tested again before deleteLater().
    QPointer<SheetDialog> dialog = darkBoostDialog(
        &host().widget(), QStringLiteral("Manette à rebrancher"),
        QStringLiteral("Le réglage est enregistré. Débranchez puis rebranchez la manette pour l'appliquer."),
        QStringLiteral("pollingReplugDialog"), QStringLiteral("plug"), palette::kToneCaution);
    QPushButton* ok = boostDialogButton(dialog, QStringLiteral("OK"), true, accentColor());
    ok->setObjectName(QStringLiteral("pollingReplugOk"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

// The text is taken by value so that it lives in the coroutine's frame for as long as the dialog
// is open.
QCoro::Task<> PollingRateModule::_showRestartDialog(QString text) {
    QPointer<SheetDialog> dialog = darkBoostDialog(&host().widget(), QStringLiteral("Redémarrage nécessaire"),
                                                   text, QStringLiteral("pollingRestartDialog"),
                                                   QStringLiteral("power"), palette::kToneCaution);
    QPushButton* ok = boostDialogButton(dialog, QStringLiteral("OK"), true, accentColor());
    ok->setObjectName(QStringLiteral("pollingRestartOk"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
}

bool PollingRateModule::_controllerInUse(const PollingDevice& device) {
    if (_services.controllerInUse) return _services.controllerInUse(device.vid, device.pid);
    const ControllerLink& link = shared<ControllerLink>();
    // Matches on both ids, so a linked controller of another model is left running during the
    // operation.
    return link.linked() && link.connectedVid() == device.vid && link.connectedPid() == device.pid;
}

void PollingRateModule::_stopController() {
    if (_services.stopControllerPolling)
        _services.stopControllerPolling();
    else
        shared<ControllerLink>()._stopControllerPolling();
}

void PollingRateModule::_startController() {
    if (_services.startControllerPolling)
        _services.startControllerPolling();
    else
        shared<ControllerLink>()._startControllerPolling();
}

QCoro::Task<> PollingRateModule::_prApply() {
    const std::optional<PollingDevice> device = _prSelectedDevice();
    if (!device || _busy) co_return;
    const int rate = _prAppliedHz(*device, _selectedHz);
    // The chip moves to the rate that is really applied: 8000 chosen on a slow port shows 1000
    // from here on.
    _selectedHz = rate;
    // The driver restarts: every other device that carries the filter goes off and comes back too.
    QStringList further;
    // Taken from the last scan; the target itself is left out because it is passed on its own.
    for (const PollingDevice& other : _devices) {
        if (other.instanceId != device->instanceId && other.hasHidusbfFilter) further << other.instanceId;
    }
    // The status is read when the driver is called, after the controller's pause.
    DeviceOperation applying = [this, target = *device, rate, further] {
        return _services.applyRate(target, rate, further, _status);
    };
    co_await _prRunOnDevice(
        *device, std::move(applying),
        QStringLiteral("Polling rate appliqué : %1").arg(PollingRateService::hzLabel(rate)), true);
}

// Sets the rate without regard to the port, since _prApply lowers it if needed.
QCoro::Task<> PollingRateModule::_prEasyApply(int targetHz) {
    if (_busy) co_return;
    _selectedHz = targetHz;
    emit changed();
    co_await _prApply();
}

QCoro::Task<> PollingRateModule::_prRestore() {
    const std::optional<PollingDevice> device = _prSelectedDevice();
    if (!device || _busy) co_return;
    DeviceOperation restoring = [this, target = *device] { return _services.restoreDevice(target); };
    // A device that did not restart keeps the filter loaded: the restore asks for a re-plug too.
    co_await _prRunOnDevice(*device, std::move(restoring),
                            QStringLiteral("Taux par défaut restauré pour %1").arg(device->name), true);
}

// The common course of apply and restore: release the controller, run the operation, tell the
// result, then take the controller back and scan. The arguments are taken by value, since they
// must last through all the suspensions.
QCoro::Task<> PollingRateModule::_prRunOnDevice(PollingDevice device, DeviceOperation operation,
                                                QString doneText, bool replugAsked) {
    QPointer self(this);
    // The linked controller lets go of the device for the operation.
    const bool stopped = _controllerInUse(device);
    _beginOperation();
    _busy = true;
    emit changed();
    if (stopped) {
        _stopController();
        co_await _pause(_services.controllerPause);
        // The operation captures the module, so it must not be called once the module has gone.
        if (!self) co_return;
    }
    const PollingApplyResult result = co_await operation();
    if (!self) co_return;
    // The restart is tested first, as such a result is ok as well; it would otherwise be shown as
    // applied.
    if (result.ok && result.needsRestart) {
        // Not applied yet: no applied view either.
        co_await _showRestartDialog(result.message);
        if (!self) co_return;
    } else if (result.ok) {
        if (replugAsked && result.needsReplug) {
            co_await _showReplugDialog();
            if (!self) co_return;
        } else {
            host().showMessage(result.message.isEmpty() ? doneText : result.message);
        }
        _applied = true;
        emit changed();
        // _busy is still set, so the applied view stays up for this time without a new operation
        // coming in between; the scan below then clears it.
        co_await _pause(_services.appliedPause);
        if (!self) co_return;
    } else {
        _reportFailure(result, QStringLiteral("Polling rate : "));
    }
    // Also reached after a failure, so the page opens again and the controller comes back whatever
    // the operation gave.
    _busy = false;
    if (stopped) _startController();
    emit changed();
    startTabWork(_prScan());
}

QCoro::Task<> PollingRateModule::_prInstallDriver() {
    QPointer self(this);
    if (_busy) co_return;
    _beginOperation();
    _busy = true;
    _installPercent = 0;
    _installLabel = QStringLiteral("Préparation...");
    emit changed();
    const QPointer<PollingRateModule> owner(this);
    // Reports may come after the screen has closed, so the callback holds a QPointer and drops
    // them then.
    PollingProgress progress = [owner](int percent, const QString& label) {
        if (!owner) return;
        owner->_installPercent = percent;
        owner->_installLabel = label;
        emit owner->changed();
    };
    const PollingApplyResult result = co_await _services.installDriverOnly(std::move(progress));
    if (!self) co_return;
    if (result.ok) {
        if (result.needsRestart) {
            co_await _showRestartDialog(result.message);
            if (!self) co_return;
        }
        // Asks for a fresh status, as a cached one would still describe the system before the
        // installation.
        const PollingGlobalStatus status = co_await _services.readStatus(true);
        if (!self) co_return;
        _status = status;
        // The old file and service may read as installed until the restart: the dialog said it all.
        if (!result.needsRestart) {
            host().showOutcome(
                status.installed,
                // A device that did not come back runs the old build until it is plugged in again.
                status.installed ? (result.needsReplug && !result.message.isEmpty()
                                        ? result.message
                                        : QStringLiteral("Vantrel OC installé — détection des manettes..."))
                : status.installedUnread
                    ? kPollingStateUnreadAfter.arg(QStringLiteral("Installation"))
                    : QStringLiteral("Installation incomplète : Vantrel OC n'est pas détecté. Réessayez ou "
                                     "redémarrez le PC."));
        }
    } else {
        _reportFailure(result, QStringLiteral("Installation : "));
    }
    _busy = false;
    // If a scan was still marked as running, the one started below would return at once and the
    // new driver's devices would not be looked for.
    _scanning = false;
    emit changed();
    startTabWork(_prScan());
}

QCoro::Task<> PollingRateModule::_prUninstallDriver() {
    QPointer self(this);
    if (_busy) co_return;
    // The driver is not removed while a device of the last scan carries its filter; the message
    // names each of them, joined by commas, so the user knows which to restore.
    QStringList filtered;
    for (const PollingDevice& device : _devices) {
        if (device.hasHidusbfFilter) filtered << device.name;
    }
    if (!filtered.isEmpty()) {
        host().showFailure(QStringLiteral("Restaurez d'abord : %1").arg(filtered.join(QStringLiteral(", "))));
        co_return;
    }
    _beginOperation();
    _busy = true;
    emit changed();
    const PollingApplyResult result = co_await _services.uninstallDriver();
    if (!self) co_return;
    if (result.ok) {
        if (result.needsRestart) {
            co_await _showRestartDialog(result.message);
            if (!self) co_return;
        }
        const PollingGlobalStatus status = co_await _services.readStatus(true);
        if (!self) co_return;
        _status = status;
        // The service key or the driver file still there: the driver comes back at the next start.
        // Not detected is not gone: a state Windows would not let be read confirms nothing.
        if (!result.needsRestart) {
            // Success needs both flags off. Installed reads as incomplete and unread as
            // unconfirmed, and the removal is announced only when neither holds.
            host().showOutcome(
                !status.installed && !status.installedUnread,
                status.installed         ? QStringLiteral("Désinstallation incomplète : Vantrel OC est "
                                                                  "toujours détecté. Redémarrez le PC puis "
                                                                  "réessayez.")
                : status.installedUnread ? kPollingStateUnreadAfter.arg(QStringLiteral("Désinstallation"))
                                         : QStringLiteral("Pilote polling rate désinstallé"));
        }
    } else {
        _reportFailure(result, QStringLiteral("Désinstallation : "));
    }
    _busy = false;
    emit changed();
    startTabWork(_prScan());
}

void PollingRateModule::_prEnableWatch() {
    // Set before the start, because _prOnWatchMessage drops everything that arrives while it is
    // off.
    _watchEnabled = true;
    _prStartWatch();
}

void PollingRateModule::_prDisableWatch() {
    _watchEnabled = false;
}

void PollingRateModule::_prStartWatch() {
    // Calling this again while the watcher lives does nothing, so each showing of the tab may ask
    // for it.
    if (_watchWorker || _watchStarting) return;
    _watchStarting = true;
    // Each watcher gets a port of its own, shared with its callback. Closing one silences messages
    // still queued from that watcher without affecting a later one.
    auto port = std::make_shared<std::atomic<bool>>(true);
    _watchPort = port;
    _watchSubscription = true;
    // Runs on the worker's thread: the message crosses to this module's thread, where it counts only
    // while the port is still open. The worker is joined before the module goes, so `this` outlives
    // every post; a post still queued then is dropped with the module.
    devicewatch::Reply reply = [this, port](const std::string& type) {
        if (!port->load()) return;
        const QString kind = QString::fromStdString(type);
        QMetaObject::invokeMethod(
            this,
            [this, port, kind] {
                if (port->load()) _prOnWatchMessage(QVariantMap{{QStringLiteral("type"), kind}});
            },
            Qt::QueuedConnection);
    };
    try {
        _watchWorker = _services.startWatcher(std::move(reply));
    } catch (const std::exception&) {
        // With no worker stored, the next showing of the tab tries to start one again.
        _watchWorker.reset();  // no automatic refresh, nothing else
    }
    _watchStarting = false;
}

void PollingRateModule::_prStopWatch() {
    _watchEnabled = false;
    _removalTimer.stop();
    // Closed before the thread is joined, so that nothing it still reports takes effect. The join
    // cannot lock up on those posts: they are queued and do not wait for this thread.
    if (_watchPort) _watchPort->store(false);
    _watchSubscription = false;
    _watchPort.reset();
    _watchWorker.reset();  // ends and joins the thread
}

void PollingRateModule::_prOnWatchMessage(const QVariantMap& message) {
    const QVariant type = message.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString) return;
    // A message that comes at a bad moment is dropped, not kept for later: during a scan or an
    // operation the list is about to be read again anyway.
    if (!_watchEnabled || !_inForeground() || _scanning || _busy) return;
    const QString kind = type.toString();
    if (kind == QLatin1String("arrival"))
        _watchStatus = QStringLiteral("Nouveau périphérique détecté...");
    else if (kind == QLatin1String("removal"))
        _watchStatus = QStringLiteral("Périphérique débranché...");
    else
        _watchStatus = QStringLiteral("Actualisation...");
    startTabWork(_prScan());
    // A removal gets a second scan after a delay, as the device may still be listed right after
    // it. Another removal accepted in the meantime starts the delay anew, so the two share one
    // late scan.
    if (kind == QLatin1String("removal")) {
        _removalTimer.stop();
        _removalTimer.start(int(_services.removalRescan.count()));
    }
}

void PollingRateModule::_onRemovalTimer() {
    // Checked again because the tab may have been hidden or an operation begun during the delay;
    // the late scan is then skipped, not put off.
    if (!_watchEnabled || !_inForeground() || _scanning || _busy) return;
    startTabWork(_prScan());
}

std::unique_ptr<BoostTabModule> makePollingRateModule(const BoostModuleContext& context) {
    return std::make_unique<PollingRateModule>(context);
}

}  // namespace vantrel::boosttabs
