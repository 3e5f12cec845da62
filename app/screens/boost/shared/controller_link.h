#pragma once

#include "app/models/controller.h"
#include "app/screens/boost/boost_state_store.h"
#include "app/services/hid_controller_service.h"
#include "app/services/hid_poller.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

// The latest decoded input report of the linked controller; none while no controller is linked. Every
// controller view reads the live input only here and repaints on changed(), which comes only when the
// state really differs.
class ControllerStateNotifier final : public QObject {
    Q_OBJECT
public:
    const std::optional<ControllerState>& value() const { return _value; }
    void setValue(std::optional<ControllerState> state);

signals:
    void changed();

private:
    std::optional<ControllerState> _value;
};

// The measured report rate in Hz; 0 means none.
class ControllerRateNotifier final : public QObject {
    Q_OBJECT
public:
    int value() const { return _value; }
    void setValue(int hz);

signals:
    void changed();

private:
    int _value = 0;
};

// The wired controller linked to this boost screen and its live input worker. The controller tab links
// and unlinks it; every tab that must talk to the device itself (the calibration wizards, the polling
// rate) pauses the worker with _stopControllerPolling() and resumes it with _startControllerPolling()
// around its own transfers, so the device never sees two readers. Per screen:
// module.shared<ControllerLink>(). changed() comes when the link (service and description) changes;
// the live readings notify through their own notifiers.
//
// The worker's reports reach the views thinned: the first five after each start are dropped (the
// device's stale buffer), then at most one state every 8 ms is published; the rest are decoded and
// dropped. A worker failure of any kind ends the link as a whole: the link is cleared and linkLost()
// tells the controller tab, which says so and scans again.
class ControllerLink final : public SharedTabState {
    Q_OBJECT
public:
    ControllerLink();
    ~ControllerLink() override;

    static constexpr int kReportsSkippedAfterStart = 5;
    static constexpr qint64 kStatePublishIntervalMs = 8;

    // --- The link ---
    // A service exists and its open test succeeded.
    bool linked() const { return _hidService && _hidService->connected(); }
    HidControllerService* hidService() const { return _hidService.get(); }
    const std::optional<ControllerInfo>& controllerInfo() const { return _controllerInfo; }
    // The linked controller's ids; 0 when none is linked.
    int connectedVid() const { return _controllerInfo ? _controllerInfo->vid : 0; }
    int connectedPid() const { return _controllerInfo ? _controllerInfo->pid : 0; }
    // Takes a service whose open test succeeded: the state shows the type's rest position until the
    // first report, and the link notifies once. A worker still reading a controller linked before is
    // stopped first, so the worker never reads another device than the one described; starts nothing.
    void attach(std::unique_ptr<HidControllerService> service, ControllerInfo info);
    // Forgets the service (disconnecting it) and the state; notifies once. Stops nothing.
    void detach();

    ControllerStateNotifier& _controllerStateNotifier() { return _state; }
    ControllerRateNotifier& _controllerHzNotifier() { return _hz; }

    // --- The live input worker ---
    // Starts reading the linked controller. Nothing when a worker is already started (at most one) or
    // no controller is described.
    void _startControllerPolling();
    // Stops the worker: no message of it arrives afterwards; it closes its device handle itself. The
    // link (service, description, last state) stays, so a caller can talk to the device and start again.
    void _stopControllerPolling();
    bool pollerStarted() const { return _pollerChannel; }
    qint64 pollerHandle() const { return _pollerHandle; }

    // The report-rate setting the controller tab read; only logged at each start.
    int pollingRate = 60;

    // The screen closes: the notifiers stop notifying and forget the state.
    void releaseNotifiers();

    // Tests and the benchmark drive the clock of the 8 ms spacing (and the worker's rate window).
    void setClock(std::function<qint64()> nowMs);

signals:
    // The worker failed and the link was cleared (already done when this comes).
    void linkLost();

private:
    void _onPollerMessage(const HidPollerMessage& message);
    void _handlePollerError(int generation);
    qint64 _now() const;

    std::unique_ptr<HidControllerService> _hidService;
    std::optional<ControllerInfo> _controllerInfo;
    ControllerStateNotifier _state;
    ControllerRateNotifier _hz;

    // The worker's object; it lives as long as its channel is open.
    QPointer<HidPoller> _pollerWorker;
    // The worker's messages come through it; false while no worker is started.
    bool _pollerChannel = false;
    QMetaObject::Connection _pollerListener;
    // Each start takes a new number, so an error path queued by an older worker does nothing.
    int _pollerGeneration = 0;
    qint64 _pollerHandle = -1;
    qint64 _lastStatePublishMs = 0;
    int _reportsToSkip = 0;
    bool _released = false;
    std::function<qint64()> _nowMs;
};

}  // namespace vantrel
