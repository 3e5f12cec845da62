/*
 * Finds a controller by scanning, opens and links it, and tells the user what stands in the way
 * when that fails. Scans start by hand or from a timer while the tab is shown; a single find goes
 * from _scanController() to _connectTo(), which hands the opened service to the shared link and
 * starts polling. Both are coroutines that wait for slow device work, so after each wait they
 * check that the module still exists and that no newer choice has replaced theirs. Failures pass
 * through _tell(), which compares them with the notice on the card to decide whether to speak
 * again. The module also holds the stick correction and the calibration history, which the
 * calibration object reaches through callbacks.
 */
#include "app/screens/boost/tabs/controller/controller_module.h"

#include "app/common/worker_task.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/tabs/controller/controller_tab.h"
#include "app/screens/boost/tabs/controller/controller_wizard_overlay.h"
#include "app/services/controller_calibration_service.h"

#include <QDebug>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace vantrel::boosttabs {

namespace {
const char* const kControllerModuleTag = "[MANETTE]";

// Has no subject, so one empty scan after another counts as the same situation and the automatic
// scan does not repeat the message.
ControllerNotice noControllerNotice() {
    return {.kind = ControllerNotice::Kind::noController,
            .snackText = QStringLiteral("Aucune manette PlayStation détectée")};
}

// Without a snackbar text _tell() only changes the card state, even when the user asked for the
// scan.
ControllerNotice severalNotice() {
    return {.kind = ControllerNotice::Kind::several};
}

ControllerNotice cannotOpenNotice(const ControllerInfo& info) {
    const QString text = QStringLiteral("Impossible d'ouvrir ") + controllerModelName(info.type) +
                         QStringLiteral(". Essayez de débrancher/rebrancher.");
    // The path is the subject, so a failure on another controller is a new situation, and
    // connectingShown() can tell a retry of this same device from a first try.
    return {.kind = ControllerNotice::Kind::cannotOpen,
            .subject = info.devicePath,
            .title = QStringLiteral("Manette inaccessible"),
            .line = text,
            .snackText = text};
}

ControllerNotice userDisconnectedNotice(const QString& devicePath) {
    // No snackbar text: the user has just unlinked the controller, and the card alone explains why
    // it is not linked again.
    return {
        .kind = ControllerNotice::Kind::userDisconnected,
        .subject = devicePath,
        .title = QStringLiteral("Manette déconnectée"),
        .line = QStringLiteral("Reconnexion automatique suspendue — cliquez sur Détecter pour la relier.")};
}

ControllerNotice scanFailedNotice(const QString& failure) {
    const QString text = QStringLiteral("Erreur détection : ") + failure;
    // The error text is the subject: the same error on each timer tick is told once, a different
    // error is told anew.
    return {.kind = ControllerNotice::Kind::scanFailed,
            .subject = failure,
            .title = QStringLiteral("Détection impossible"),
            .line = text,
            .snackText = text};
}
}  // namespace

int centreByte(double offset) {
    // 0 gives 128, 0.1 gives 140.8 and so 141, -1 gives 0. An offset of 1 gives 256, one more than
    // a byte holds, so the clamp brings it to 255.
    const double raw = std::round(offset * 128.0 + 128.0);  // std::round: halves away from zero
    return int(std::clamp(raw, 0.0, 255.0));
}

ControllerServices ControllerServices::live() {
    // nowMs stays empty here, so the constructor leaves the link's own clock in place.
    ControllerServices services;
    services.scanDevices = [] { return HidControllerService::scanAll(); };
    services.loadHistory = [] { return ControllerCalibrationService::loadHistoryRead(); };
    services.saveHistory = [](QList<CalibRecord> records) {
        return ControllerCalibrationService::saveHistory(std::move(records));
    };
    return services;
}

ControllerModule::ControllerModule(const BoostModuleContext& context, ControllerServices services)
    : BoostTabModule(context), _services(std::move(services)) {
    ControllerLink& controllerLink = link();
    if (_services.nowMs) controllerLink.setClock(_services.nowMs);
    connect(&controllerLink, &ControllerLink::changed, this, &ControllerModule::changed);
    connect(&controllerLink, &ControllerLink::linkLost, this, &ControllerModule::_onLinkLost);
    // Comes before the calibration object, which reads the correction from these fields, and
    // before the polling rate is copied to the link below.
    _readManetteReglages();
    _calibration =
        new ControllerCalibration(_calibrationHost(), _services.calibClock, _services.calibTimings, this);
    connect(_calibration, &ControllerCalibration::wizardChanged, this, &ControllerModule::wizardStepChanged);
    // The range capture follows every published state, as the overlay's rebuild would.
    connect(&controllerLink._controllerStateNotifier(), &ControllerStateNotifier::changed, _calibration,
            &ControllerCalibration::onStatePublished);
    // Another controller linked while a wizard captures (its own one unplugged, a lone other one linked
    // by the automatic scan) ends the wizard before any report of the other one comes.
    connect(&controllerLink, &ControllerLink::changed, _calibration, &ControllerCalibration::onLinkChanged);
    controllerLink.pollingRate = _pollingRate;
    startTabWork(_loadCalibRecordsAtStart());
}

ControllerModule::~ControllerModule() {
    // The calibration is a child object, deleted by the QObject base only after this class's own
    // fields are gone, so its timers are stopped here while both still exist.
    cancelControllerTimers();
}

QWidget* ControllerModule::buildTabView(int, QWidget* parent) {
    return new ControllerTab(*this, parent);
}

QWidget* ControllerModule::buildOverlay(QWidget* parent) {
    return buildCalibWizardOverlay(*this, parent);
}

void ControllerModule::firstFrameOn(int) {
    _startAutoControllerScan();
}

void ControllerModule::tabShown(int) {
    _startAutoControllerScan();
}

void ControllerModule::tabHidden(int) {
    _stopAutoControllerScan();
}

void ControllerModule::stopWork(int) {
    ++_connectTicket;  // a connect still waiting links nothing any more
    // A connect whose ticket is outdated returns without clearing this field, so whoever raises
    // the ticket must clear it or set it anew.
    _connectingTo.reset();
    _stopControllerPolling();
    disconnectController();
    cancelControllerTimers();
    releaseControllerNotifiers();
}

void ControllerModule::_readManetteReglages() {
    const ManetteReglages stored =
        readManetteReglages([this](const QString& key) { return environment().appSetting(key); });
    _setReglages(stored);
}

ManetteReglages ControllerModule::_reglages() const {
    return {.calibCenterLX = _calibCenterLX,
            .calibCenterLY = _calibCenterLY,
            .calibCenterRX = _calibCenterRX,
            .calibCenterRY = _calibCenterRY,
            .stickRangeL = _stickRangeL,
            .stickRangeR = _stickRangeR,
            .pollingRate = _pollingRate};
}

// Emits nothing, so the constructor can use it too; the calibration's callback adds the changed()
// itself.
void ControllerModule::_setReglages(const ManetteReglages& reglages) {
    _calibCenterLX = reglages.calibCenterLX;
    _calibCenterLY = reglages.calibCenterLY;
    _calibCenterRX = reglages.calibCenterRX;
    _calibCenterRY = reglages.calibCenterRY;
    _stickRangeL = reglages.stickRangeL;
    _stickRangeR = reglages.stickRangeR;
    _pollingRate = reglages.pollingRate;
}

// Each callback asks the module at the moment of the call, so a calibration sees the controller
// linked then and not the one linked when it was built.
CalibHost ControllerModule::_calibrationHost() {
    CalibHost host;
    host.controllerInfo = [this] { return link().controllerInfo(); };
    host.latestState = [this] { return link()._controllerStateNotifier().value(); };
    host.stopPolling = [this] { _stopControllerPolling(); };
    host.startPolling = [this] { _startControllerPolling(); };
    host.snack = [this](const QString& text) { snack(text); };
    host.writeSetting = [this](const QString& key, const QString& value) {
        environment().setAppSetting(key, value);
    };
    host.historyLoaded = [this](ControllerCalibrationService::CalibHistory history) {
        takeCalibHistory(std::move(history));
        emit changed();
    };
    host.reglages = [this] { return _reglages(); };
    // The live test draws with the correction: its views rebuild.
    host.setReglages = [this](const ManetteReglages& reglages) {
        _setReglages(reglages);
        emit changed();
    };
    return host;
}

QCoro::Task<> ControllerModule::_saveManetteReglages() {
    return _calibration->_saveManetteReglages();
}

QCoro::Task<> ControllerModule::_loadCalibRecordsAtStart() {
    // From the constructor: no view exists yet, and none is touched here; a view built meanwhile
    // rebuilds on changed().
    QPointer self(this);
    // A copy held by the coroutine, so the read on the worker thread does not depend on the
    // module's fields.
    auto load = _services.loadHistory;
    if (!load) co_return;
    ControllerCalibrationService::CalibHistory history = co_await onWorker(load);
    // The module may have been destroyed while the file was read; its fields must not be touched
    // before this check.
    if (!self) co_return;
    takeCalibHistory(std::move(history));
    emit changed();
}

// Emits nothing itself; the history callback and the load coroutine both emit changed() after it.
void ControllerModule::takeCalibHistory(ControllerCalibrationService::CalibHistory history) {
    _calibRecords = std::move(history.records);
    _calibHistoryNotice = ControllerCalibrationService::_historyNoticeText(history);
}

QCoro::Task<> ControllerModule::reloadCalibRecords() {
    return _loadCalibRecordsAtStart();
}

void ControllerModule::selectSubTab(int index) {
    if (_manetteSubTab == index) return;
    _manetteSubTab = index;
    emit changed();
}

void ControllerModule::wizardStepChanged() {
    host().overlayChanged();
    emit changed();
}

QCoro::Task<> ControllerModule::_scanController(ControllerAsk ask) {
    // No wait lies between this test and the flag being set, so two calls on the UI thread cannot
    // both start a scan.
    if (_controllerScanning) co_return;
    QPointer self(this);
    _controllerScanning = true;
    emit changed();
    QString failure;
    bool failed = false;
    try {
        auto scan = _services.scanDevices;
        QList<ControllerInfo> found = co_await onWorker(scan);
        if (!self) co_return;
        _detectedControllers = found;
        _controllerScanning = false;
        _controllerScanned = true;
        // A controller the user unlinked is left alone only while it stays plugged in; asked by hand,
        // the scan links it like any other.
        if (ask == ControllerAsk::user) {
            _userDisconnected.clear();
        } else {
            // Forgets unlinked controllers that are no longer plugged in. With A unlinked and only
            // B found, A leaves the set, so plugging A in again lets the automatic scan link it.
            QSet<QString> present;
            for (const ControllerInfo& info : found) present.insert(info.devicePath);
            _userDisconnected.intersect(present);
        }
        emit changed();
        // A link or a choice of the user's came while the scan ran: it stands. The user's own scan
        // does take over from the automatic scan's quiet new try.
        if (link().hidService() ||
            (_connectingTo && (ask == ControllerAsk::automatic || _connectingAsk == ControllerAsk::user)))
            co_return;
        if (found.isEmpty()) {
            _tell(noControllerNotice(), ask);
        } else if (found.size() == 1) {
            // Holds only for an automatic scan, since a user's scan has emptied the set above.
            if (_userDisconnected.contains(found.first().devicePath))
                _tell(userDisconnectedNotice(found.first().devicePath), ask);
            else
                co_await _connectTo(found.first(), ask);
        } else {
            _tell(severalNotice(), ask);
        }
    } catch (const std::exception& error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failed = true;
        failure = QStringLiteral("erreur inconnue");
    }
    // An exception from the scan skips the flag updates above, so they are made below; a flag left
    // set would make each later scan return at once.
    if (!failed || !self) co_return;
    qDebug().noquote() << kControllerModuleTag << "scan:" << failure;
    _controllerScanning = false;
    _controllerScanned = true;
    emit changed();
    _tell(scanFailedNotice(failure), ask);
}

QCoro::Task<> ControllerModule::_connectTo(ControllerInfo info, ControllerAsk ask) {
    QPointer self(this);
    // If A takes ticket 1 and the user then picks B, which takes 2, A's answer finds 1 against 2
    // and is dropped, whichever of them opens first.
    const int ticket = ++_connectTicket;
    // A choice by hand lifts the hold on each unlinked controller, not just on this one.
    if (ask == ControllerAsk::user) _userDisconnected.clear();
    _connectingTo = info;
    _connectingAsk = ask;
    // The controller linked before lets go first: from here on nothing reads it.
    _unlink();
    emit changed();
    // The coroutine owns the service until attach() takes it, so the early returns below can still
    // disconnect it, even once the module is gone.
    auto service = std::make_unique<HidControllerService>(info);
    const bool opened = co_await service->connectAsync();
    if (!self) {
        service->disconnect();
        co_return;
    }
    if (ticket != _connectTicket) {
        // A later choice (or a disconnect) came while this one waited: its answer must reach neither
        // the link nor the worker.
        service->disconnect();
        qDebug().noquote() << kControllerModuleTag << "connexion remplacée :" << info.devicePath;
        co_return;
    }
    // Reached only by the latest connect; an outdated one leaves the field alone because it
    // already names the newer choice.
    _connectingTo.reset();
    if (!opened) {
        // Needed even when the notice is unchanged: _tell() emits only for a new situation, while
        // the views must still learn that the connect has ended.
        emit changed();
        _tell(cannotOpenNotice(info), ask);
        // Tried again quietly every few seconds while the tab is shown: access may come (a udev rule,
        // the other program ending).
        if (currentTab() == kControllerTab && !_controllerAutoScanTimer) _startAutoScanTimer();
        co_return;
    }
    // Clearing the notice makes the next problem a new situation, so it is told even if it equals
    // the one before this link.
    _notice = {};
    link().attach(std::move(service), info);
    _startControllerPolling();
    // A linked controller needs no scan; _onLinkLost() and _disconnectController() start it again
    // if the tab is the current one.
    _stopAutoControllerScan();
}

bool ControllerModule::connectingShown() const {
    if (!_connectingTo) return false;
    // All three must hold: a click by the user on the same controller, or an automatic try of
    // another path, is still shown as connecting.
    const bool quietRetry = _connectingAsk == ControllerAsk::automatic &&
                            _notice.kind == ControllerNotice::Kind::cannotOpen &&
                            _notice.subject == _connectingTo->devicePath;
    return !quietRetry;
}

void ControllerModule::_unlink() {
    // Polling stops first, so the worker is no longer reading when the link lets the service go.
    _stopControllerPolling();
    link().detach();
}

void ControllerModule::_disconnectController() {
    ++_connectTicket;
    _connectingTo.reset();
    // The path has to be read before _unlink(). With nothing linked, a waiting connect is still
    // dropped and the notice stays as it was.
    if (const std::optional<ControllerInfo> info = link().controllerInfo()) {
        _userDisconnected.insert(info->devicePath);
        // Set directly and not through _tell(), so the scan started below finds the same situation
        // and stays quiet if this controller is still the only one plugged in.
        _notice = userDisconnectedNotice(info->devicePath);
    }
    _unlink();
    emit changed();
    if (currentTab() == kControllerTab) _startAutoControllerScan();
}

void ControllerModule::_tell(ControllerNotice notice, ControllerAsk ask) {
    // Compared before the notice is replaced. Three automatic scans finding nothing give one
    // message; a user's scan after them gives another, without a second changed().
    const bool newSituation = !notice.sameSituation(_notice);
    _notice = std::move(notice);
    if (newSituation) emit changed();
    if (!_notice.snackText.isEmpty() && (newSituation || ask == ControllerAsk::user))
        snack(_notice.snackText);
}

void ControllerModule::_onLinkLost() {
    // An empty notice makes the next scan's finding new. The path is not added to the unlinked
    // ones, so the controller is linked again when it comes back.
    _notice = {};
    snack(QStringLiteral("Manette déconnectée"));
    if (currentTab() == kControllerTab) _startAutoControllerScan();
}

void ControllerModule::_startAutoControllerScan() {
    _stopAutoControllerScan();
    // Scans now so that the tab does not wait a whole interval for its first answer. The timer
    // below starts even with a controller linked; its ticks then scan nothing.
    if (!link().hidService() && !_controllerScanning && !_connectingTo)
        startTabWork(_scanController(ControllerAsk::automatic));
    _startAutoScanTimer();
}

void ControllerModule::_startAutoScanTimer() {
    _stopAutoControllerScan();
    auto* timer = new QTimer(this);
    timer->setInterval(int(_services.autoScanInterval.count()));
    connect(timer, &QTimer::timeout, this, [this] {
        // A tick that finds another tab current ends the timer, whether or not tabHidden() has
        // come.
        if (currentTab() != kControllerTab) {
            _stopAutoControllerScan();
            return;
        }
        if (!link().hidService() && !_controllerScanning && !_connectingTo)
            startTabWork(_scanController(ControllerAsk::automatic));
    });
    timer->start();
    _controllerAutoScanTimer = timer;
}

void ControllerModule::_stopAutoControllerScan() {
    if (!_controllerAutoScanTimer) return;
    _controllerAutoScanTimer->stop();
    // The timer's own timeout handler can call this, so the object is deleted later from the event
    // loop and not in the middle of its signal.
    _controllerAutoScanTimer->deleteLater();
    // Cleared by hand because the QPointer would empty itself only at the delayed deletion, and
    // until then _connectTo() would take the timer for a running one.
    _controllerAutoScanTimer = nullptr;
}

void ControllerModule::_deleteCalibRecord(int index) {
    // The index counts in the list as it is now, so one left over from a longer list is ignored
    // when it falls outside.
    if (index < 0 || index >= _calibRecords.size()) return;
    _calibRecords.removeAt(index);
    emit changed();
    if (_services.saveHistory) startTabWork(_services.saveHistory(_calibRecords));
}

void ControllerModule::disconnectController() {
    // Disconnects the device but leaves the link attached, unlike _unlink(), which detaches it.
    if (link().hidService()) link().hidService()->disconnect();
}

void ControllerModule::cancelControllerTimers() {
    _stopAutoControllerScan();
    _calibration->cancelTimers();
}

void ControllerModule::releaseControllerNotifiers() {
    link().releaseNotifiers();
}

std::unique_ptr<BoostTabModule> makeControllerModule(const BoostModuleContext& context) {
    return std::make_unique<ControllerModule>(context);
}

}  // namespace vantrel::boosttabs

#include "moc_controller_module.cpp"
