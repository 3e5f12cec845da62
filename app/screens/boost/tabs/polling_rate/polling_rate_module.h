#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/platform/device_watch.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/services/polling_rate/polling_rate_service.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel::boosttabs {

// The polling-rate tab's Windows work, live by default; a test passes fakes.
struct PollingRateServices {
    std::function<QCoro::Task<QList<PollingDevice>>()> scanDevices = &PollingRateService::scanDevices;
    std::function<QCoro::Task<PollingGlobalStatus>(bool force)> readStatus = &PollingRateService::readStatus;
    std::function<QCoro::Task<PollingApplyResult>(PollingDevice, int, QStringList, PollingGlobalStatus)>
        applyRate = &PollingRateService::applyRate;
    std::function<QCoro::Task<PollingApplyResult>(PollingDevice)> restoreDevice =
        &PollingRateService::restoreDevice;
    std::function<QCoro::Task<PollingApplyResult>(PollingProgress)> installDriverOnly =
        &PollingRateService::installDriverOnly;
    std::function<QCoro::Task<PollingApplyResult>()> uninstallDriver = &PollingRateService::uninstallDriver;
    // Whether this version carries the digest of a driver build: the install and the rates that need a
    // build without one are not offered.
    std::function<bool(const QString& variant)> driverBuildShipped = &PollingRateService::driverBuildShipped;
    // The device-change watcher's start (its thread is named "device-watch").
    std::function<std::unique_ptr<devicewatch::Watcher>(devicewatch::Reply)> startWatcher =
        [](devicewatch::Reply reply) { return devicewatch::startWatcher(std::move(reply)); };
    // The controller tab's link, when a test stands in for it (unset: the screen's ControllerLink):
    // whether the linked controller with a live HID link is (vid, pid), and its polling's stop and start.
    std::function<bool(int vid, int pid)> controllerInUse;
    std::function<void()> stopControllerPolling;
    std::function<void()> startControllerPolling;
    // The pauses of an operation: before touching a controller whose polling stopped, and the applied
    // view's display time.
    std::chrono::milliseconds controllerPause{300};
    // How a pause is waited for (unset: a timer); a test records it instead of timing it.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;
    std::chrono::milliseconds appliedPause{2500};
    std::chrono::milliseconds removalRescan{2500};
};

// The rates a device can be set to: four for every port, three more on a high or super speed one.
QList<int> pollingRateChips(const PollingDevice& device);
bool isHighSpeedPort(int portSpeed);
// "HS", "SS", "FS", "LS" or "?".
QString portSpeedText(int portSpeed);

// Tab 25: the USB game controllers, the "Vantrel OC" driver module, and a rate for one controller.
class PollingRateModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit PollingRateModule(const BoostModuleContext& context, PollingRateServices services = {});
    ~PollingRateModule() override;

    QList<int> tabIds() const override { return {kPollingRateTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    QCoro::Task<> startWork(int tabId) override;
    void firstFrameOn(int tabId) override;
    void tabShown(int tabId) override;
    void tabHidden(int tabId) override;
    void stopWork(int tabId) override;

    // --- State the view reads ---
    const QList<PollingDevice>& _prDevices() const { return _devices; }
    bool _prScanning() const { return _scanning; }
    const std::optional<QString>& _prSelectedId() const { return _selectedId; }
    int _prSelectedHz() const { return _selectedHz; }
    const PollingGlobalStatus& _prStatus() const { return _status; }
    bool _prBusy() const { return _busy; }
    bool _prApplied() const { return _applied; }
    bool _prWatchEnabled() const { return _watchEnabled; }
    const std::optional<QString>& _prWatchStatus() const { return _watchStatus; }
    int _prInstallPercent() const { return _installPercent; }
    const QString& _prInstallLabel() const { return _installLabel; }
    bool _prWatchRunning() const { return bool(_watchWorker); }
    bool _prRemovalTimerActive() const { return _removalTimer.isActive(); }
    std::optional<PollingDevice> _prSelectedDevice() const;
    // Memory integrity is on, or unread and so perhaps on: the rates above 1 kHz are closed.
    bool _prFastRatesClosed() const;
    // The rate an apply of `hz` on `device` really runs at with the status read now: above 1 kHz it
    // needs memory integrity known to be off and a high-speed port, else it falls back to 1 kHz. What
    // the buttons name.
    int _prAppliedHz(const PollingDevice& device, int hz) const;
    // This version can install the module, or apply `hz` (it carries the digest of the build needed).
    bool _prInstallAvailable() const;
    bool _prRateAvailable(int hz) const;
    // Set when an operation was given up past its time limit: what it did is unknown, so the tab says so
    // until the user dismisses it or starts another operation, and every scan meanwhile reads the
    // driver's status afresh.
    const std::optional<QString>& _prTimeoutNotice() const { return _timeoutNotice; }
    void _prDismissNotice();

    // --- Actions ---
    void _prSelect(const PollingDevice& device);
    void _prChooseHz(int hz);
    QCoro::Task<> _prScan();
    QCoro::Task<> _prApply();
    QCoro::Task<> _prEasyApply(int targetHz);
    QCoro::Task<> _prRestore();
    QCoro::Task<> _prInstallDriver();
    QCoro::Task<> _prUninstallDriver();
    QCoro::Task<> _checkHidusbfStatus();
    void _prEnableWatch();
    void _prDisableWatch();
    void _prStartWatch();
    void _prStopWatch();
    // No rate measurement is built: nothing to end.
    void _prStopMeasure() {}
    // One message of the watcher, as it reaches the interface thread.
    void _prOnWatchMessage(const QVariantMap& message);

private:
    using DeviceOperation = std::function<QCoro::Task<PollingApplyResult>()>;
    // The frame of an apply or a restore on `device`: busy, the linked controller's polling stopped
    // around `operation`; on success its message (the replug dialog instead when `replugAsked` and the
    // device asks for it) and the applied view for its time, on failure the error; then a rescan.
    QCoro::Task<> _prRunOnDevice(PollingDevice device, DeviceOperation operation, QString doneText,
                                 bool replugAsked);
    QCoro::Task<> _pause(std::chrono::milliseconds delay);
    QCoro::Task<bool> _showReplugDialog();
    // The operation waits for the next start of Windows: a dialog says so, where a success would
    // otherwise show.
    QCoro::Task<> _showRestartDialog(QString text);
    // An operation starts: a notice of one given up earlier no longer stands for what happens now.
    void _beginOperation();
    // A failed operation's result: a run given up leaves the notice, any other failure a snackbar.
    void _reportFailure(const PollingApplyResult& result, const QString& prefix);
    bool _controllerInUse(const PollingDevice& device);
    void _stopController();
    void _startController();
    void _onRemovalTimer();
    bool _inForeground() const { return _appInForeground; }

    PollingRateServices _services;
    QList<PollingDevice> _devices;
    bool _scanning = false;
    std::optional<QString> _selectedId;
    int _selectedHz = 1000;
    PollingGlobalStatus _status;
    bool _busy = false;
    bool _applied = false;
    bool _watchEnabled = false;
    std::optional<QString> _watchStatus;
    int _installPercent = 0;
    QString _installLabel;
    std::optional<QString> _timeoutNotice;
    QTimer _removalTimer;
    // The watcher, the port its messages pass (closed: messages in flight are dropped), and whether
    // the tab listens on it.
    std::unique_ptr<devicewatch::Watcher> _watchWorker;
    std::shared_ptr<std::atomic<bool>> _watchPort;
    bool _watchSubscription = false;
    bool _watchStarting = false;
    bool _appInForeground = true;
};

std::unique_ptr<BoostTabModule> makePollingRateModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
