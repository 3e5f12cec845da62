/*
 * Feeds a HID controller's reports from a worker to the two notifiers the views listen to, and
 * ends the link when the worker fails. attach() stores the service and description,
 * _startControllerPolling() creates the worker from that description, and the worker's messages
 * enter through _onPollerMessage(). Each start, and each stop of an open channel, raises the
 * generation number, so anything an earlier worker left queued no longer matches and is ignored.
 */
#include "app/screens/boost/shared/controller_link.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

namespace vantrel {

namespace {
const char* const kControllerLinkTag = "[MANETTE]";

// Counts from the first call, not from boot or an epoch. The lambda starts the timer before it
// becomes the const static, which could not be started afterwards.
qint64 monotonicMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}
}  // namespace

void ControllerStateNotifier::setValue(std::optional<ControllerState> state) {
    if (_value == state) return;
    _value = state;
    emit changed();
}

void ControllerRateNotifier::setValue(int hz) {
    if (_value == hz) return;
    _value = hz;
    emit changed();
}

ControllerLink::ControllerLink() = default;

ControllerLink::~ControllerLink() {
    // The screen is gone: the worker must not outlive it reading the device.
    _stopControllerPolling();
    if (_hidService) _hidService->disconnect();
}

void ControllerLink::attach(std::unique_ptr<HidControllerService> service, ControllerInfo info) {
    _stopControllerPolling();
    if (_hidService) _hidService->disconnect();
    // info.type has to be read here, before info is moved into _controllerInfo below.
    _state.setValue(ControllerState::neutral(info.type));
    _hidService = std::move(service);
    _controllerInfo = std::move(info);
    emit changed();
}

void ControllerLink::detach() {
    if (_hidService) _hidService->disconnect();
    _state.setValue(std::nullopt);
    // Taken before the two resets, which would make it false every time; it keeps a detach with
    // nothing linked from sending changed().
    const bool had = _hidService || _controllerInfo;
    _hidService.reset();
    _controllerInfo.reset();
    if (had) emit changed();
}

void ControllerLink::_startControllerPolling() {
    qDebug().noquote() << kControllerLinkTag
                       << "_startControllerPolling() → hz=" + QString::number(pollingRate);
    if (_pollerChannel) {
        qDebug().noquote() << kControllerLinkTag << "déjà actif, skip";
        return;
    }
    if (!_controllerInfo) {
        qDebug().noquote() << kControllerLinkTag << "pas de _controllerInfo, annulé";
        return;
    }
    _pollerChannel = true;
    _lastStatePublishMs = 0;
    _reportsToSkip = kReportsSkippedAfterStart;
    const int generation = ++_pollerGeneration;
    auto* poller = new HidPoller(this, _nowMs);
    // Connected before start(), so a message sent while the worker starts is not missed.
    _pollerListener =
        connect(poller, &HidPoller::message, this, [this, generation](const HidPollerMessage& m) {
            if (generation == _pollerGeneration) _onPollerMessage(m);
        });
    if (!poller->start(_controllerInfo->devicePath)) {
        // The channel stays open: the controller stays linked without reports until it is unlinked.
        qDebug().noquote() << kControllerLinkTag << "le lecteur n'a pas pu démarrer";
    }
    _pollerWorker = poller;
}

void ControllerLink::_stopControllerPolling() {
    // The worker closes its own handle once its read is interrupted (HidPoller::stop), so the handle is
    // only forgotten here: closing it a second time could hit a handle the system gave out again.
    _pollerHandle = -1;
    if (_pollerWorker) {
        _pollerWorker->stop();
        _pollerWorker->deleteLater();
        _pollerWorker = nullptr;
    }
    if (_pollerChannel) {
        disconnect(_pollerListener);
        _pollerChannel = false;
        // An error handler may already wait in the event loop, out of reach of the disconnect
        // above; the new number makes it return without effect.
        ++_pollerGeneration;
    }
    _reportsToSkip = 0;
    _hz.setValue(0);
}

void ControllerLink::_onPollerMessage(const HidPollerMessage& message) {
    switch (message.type) {
        case HidPollerMessage::Type::state: {
            // With 5 to skip, the first five reports only count down to 0 and the sixth is the
            // first one decoded.
            if (_reportsToSkip > 0) {
                --_reportsToSkip;
                return;
            }
            const ControllerType type = _controllerInfo ? _controllerInfo->type : ControllerType::unknown;
            std::optional<ControllerState> state = HidControllerService::parseBytes(message.bytes, type);
            if (!state) return;  // too short to decode; the next report is handled normally
            const qint64 now = _now();
            // After a state accepted at 100 ms, a report at 107 is dropped (7 < 8) and one at 108
            // goes out. A dropped report leaves _lastStatePublishMs alone, so a fast device cannot
            // keep pushing the next state back.
            if (now - _lastStatePublishMs < kStatePublishIntervalMs) return;
            _lastStatePublishMs = now;
            if (!_released) _state.setValue(state);
            return;
        }
        case HidPollerMessage::Type::hz:
            if (!_released) _hz.setValue(message.value);
            return;
        case HidPollerMessage::Type::ready:
            _pollerHandle = message.handle;
            return;
        case HidPollerMessage::Type::error: {
            qDebug().noquote() << kControllerLinkTag << hidPollerErrorText(message.error);
            // Not inside the worker's own message: the stop deletes what delivers it.
            const int generation = _pollerGeneration;
            QTimer::singleShot(0, this, [this, generation] { _handlePollerError(generation); });
            return;
        }
    }
}

void ControllerLink::_handlePollerError(int generation) {
    if (generation != _pollerGeneration || !_pollerChannel) return;  // stopped or restarted meanwhile
    // Stopping closes the channel and raises the generation, so a second error queued by the same
    // worker ends at the check above and linkLost() is not sent twice.
    _stopControllerPolling();
    if (_hidService) _hidService->disconnect();
    const bool had = _hidService || _controllerInfo;
    _hidService.reset();
    _controllerInfo.reset();
    if (had) emit changed();
    _state.setValue(std::nullopt);
    _hz.setValue(0);
    emit linkLost();
}

void ControllerLink::releaseNotifiers() {
    _released = true;
    // Listeners are cut off before the values are cleared, so the clearing reaches none of them;
    // _released then keeps later worker messages from filling the values again.
    _state.disconnect();
    _hz.disconnect();
    _state.setValue(std::nullopt);
    _hz.setValue(0);
}

void ControllerLink::setClock(std::function<qint64()> nowMs) {
    _nowMs = std::move(nowMs);
}

qint64 ControllerLink::_now() const {
    return _nowMs ? _nowMs() : monotonicMs();
}

}  // namespace vantrel

#include "moc_controller_link.cpp"
