/*
 * Reads one HID device's input reports on a worker thread and passes them to the interface thread
 * as messages. HidPoller::start makes a control shared with the thread, whose run() goes through
 * hidPollerEntrypoint: load the backend, open, attach the stream to the control, then loop on
 * reads. Each message sent there becomes a queued signal, which _deliver filters and emits again.
 * Stops travel the other way, through the control's mutex-guarded flag and stream, and leave the
 * closing to the worker. A global list of weak references lets a stop start from a handle value;
 * its mutex is taken before a control's, never while holding one.
 */
#include "app/services/hid_poller.h"

#include "app/services/hid_controller_service.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace vantrel {

QString hidPollerErrorText(HidPollerError error) {
    switch (error) {
        case HidPollerError::ffiLoadFailed:
            return QStringLiteral("ffi_load_failed");
        case HidPollerError::openFailed:
            return QStringLiteral("open_failed");
        case HidPollerError::disconnected:
            break;
    }
    return QStringLiteral("disconnected");
}

std::optional<int> ReportRateWindow::onReport(qint64 nowMs) {
    ++_count;
    const qint64 elapsed = nowMs - _startMs;
    if (elapsed < 1000) return std::nullopt;
    // The division uses the real elapsed time, not 1000: 250 reports in 1004 ms give 250000 / 1004
    // = 249. With no timer, a silence stays in the window, so a lone report after 5000 ms gives
    // 1000 / 5000 = 0.
    const int rate = int(_count * 1000 / elapsed);
    _startMs = nowMs;
    _count = 0;
    return rate;
}

namespace {

// The pollers whose stream is open, so a close asked by handle value reaches the one that owns it.
std::mutex gLiveMutex;
std::vector<std::weak_ptr<HidPollerControl>> gLive;

void registerLive(const std::shared_ptr<HidPollerControl>& control) {
    std::lock_guard lock(gLiveMutex);
    // Entries are pruned only here, when another poller registers, so the list may hold ended
    // pollers meanwhile; stopPollerOwning therefore tests each entry again.
    std::erase_if(gLive, [](const std::weak_ptr<HidPollerControl>& w) {
        const auto c = w.lock();
        return !c || !c->stream() || c->stream()->isClosed();
    });
    gLive.push_back(control);
}

}  // namespace

void HidPollerControl::requestStop() {
    std::lock_guard lock(_mutex);
    _stop = true;
    if (_stream) _stream->interrupt();
}

bool HidPollerControl::stopRequested() const {
    std::lock_guard lock(_mutex);
    return _stop;
}

bool HidPollerControl::attach(const std::shared_ptr<hid::HidInputStream>& stream) {
    {
        std::lock_guard lock(_mutex);
        // Testing the flag and storing the stream under one lock leaves no gap: a stop either
        // comes first and is seen here, or finds the stream and interrupts it.
        if (_stop) return false;
        _stream = stream;
    }
    // Called after _mutex is released, because registerLive takes gLiveMutex and then the control
    // mutexes; nesting them the other way round could deadlock with stopPollerOwning.
    // shared_from_this() needs the control to be held by a shared_ptr, as start() does.
    registerLive(shared_from_this());
    return true;
}

std::shared_ptr<hid::HidInputStream> HidPollerControl::stream() const {
    std::lock_guard lock(_mutex);
    return _stream;
}

bool stopPollerOwning(qint64 handle) {
    std::shared_ptr<HidPollerControl> owner;
    {
        std::lock_guard lock(gLiveMutex);
        for (const auto& weak : gLive) {
            const auto control = weak.lock();
            const auto stream = control ? control->stream() : nullptr;
            if (stream && !stream->isClosed() && stream->handle() == handle) {
                owner = control;
                break;
            }
        }
    }
    if (!owner) return false;
    // Runs outside gLiveMutex, with `owner` keeping the control alive. Only the control is
    // stopped, not its HidPoller, which still delivers the final "disconnected" and resets its
    // handle.
    owner->requestStop();
    return true;
}

void hidPollerEntrypoint(hid::HidBackend& backend, const std::string& devicePath, HidPollerControl& control,
                         const std::function<void(HidPollerMessage)>& send,
                         const std::function<qint64()>& nowMs) {
    if (!backend.load()) {
        send({.type = HidPollerMessage::Type::error, .error = HidPollerError::ffiLoadFailed});
        return;
    }
    const std::shared_ptr<hid::HidInputStream> stream = backend.openInputStream(devicePath);
    if (!stream) {
        send({.type = HidPollerMessage::Type::error, .error = HidPollerError::openFailed});
        return;
    }
    // A stop that came during the open ends the worker here without any message.
    if (!control.attach(stream)) {
        stream->close();
        return;
    }
    send({.type = HidPollerMessage::Type::ready, .handle = stream->handle()});

    std::array<std::uint8_t, 256> buffer{};
    ReportRateWindow rate(nowMs());
    bool first = true;
    for (;;) {
        const hid::HidInputStream::ReadResult read = stream->read(buffer.data(), buffer.size());
        // A report of fewer than 2 bytes ends the loop just as a failed or interrupted read does.
        if (read.status != hid::HidInputStream::ReadStatus::Report || read.size < 2) break;
        if (first) {
            first = false;
            qDebug().noquote()
                << QStringLiteral("[HID] Première lecture OK : %1 octets, reportID=0x%2")
                       .arg(read.size)
                       .arg(QString::number(buffer[0], 16).rightJustified(2, QLatin1Char('0')).toUpper());
        }
        send({.type = HidPollerMessage::Type::state,
              .bytes = QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(read.size))});
        if (const std::optional<int> hz = rate.onReport(nowMs()))
            send({.type = HidPollerMessage::Type::hz, .value = *hz});
    }
    send({.type = HidPollerMessage::Type::error, .error = HidPollerError::disconnected});
    stream->close();
}

namespace detail {

// The worker thread. Its signal is emitted on the worker thread and reaches the poller through a
// queued connection; the thread object deletes itself on the interface thread once it has ended, so
// the poller may go away first.
class HidPollerThread final : public QThread {
    Q_OBJECT

public:
    HidPollerThread(std::shared_ptr<hid::HidBackend> backend, std::string devicePath,
                    std::shared_ptr<HidPollerControl> control, std::function<qint64()> nowMs)
        : _backend(std::move(backend)),
          _devicePath(std::move(devicePath)),
          _control(std::move(control)),
          _nowMs(std::move(nowMs)) {}

signals:
    void posted(const vantrel::HidPollerMessage& message);

protected:
    void run() override {
        hidPollerEntrypoint(
            *_backend, _devicePath, *_control, [this](HidPollerMessage m) { emit posted(m); }, _nowMs);
    }

private:
    // Shared ownership keeps the backend and control valid for run() even after the HidPoller is
    // destroyed.
    const std::shared_ptr<hid::HidBackend> _backend;
    const std::string _devicePath;
    const std::shared_ptr<HidPollerControl> _control;
    const std::function<qint64()> _nowMs;
};

}  // namespace detail

namespace {

qint64 monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

HidPoller::HidPoller(QObject* parent, std::function<qint64()> nowMs)
    : QObject(parent), _nowMs(nowMs ? std::move(nowMs) : std::function<qint64()>(&monotonicMs)) {}

HidPoller::~HidPoller() {
    stop();
}

bool HidPoller::start(const QString& devicePath) {
    if (_started) return false;
    _started = true;
    _control = std::make_shared<HidPollerControl>();
    auto* thread = new detail::HidPollerThread(HidControllerService::backend(), devicePath.toStdString(),
                                               _control, _nowMs);
    thread->setObjectName(QStringLiteral("hid-poller"));
    // Both connections are made before the thread starts, so neither an early message nor the end
    // of a short run is missed.
    connect(thread, &detail::HidPollerThread::posted, this, &HidPoller::_deliver, Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    _thread = thread;
    thread->start();
    return true;
}

void HidPoller::stop() {
    if (_stopped) return;
    _stopped = true;
    _handle = hid::kNoHandle;
    if (_thread) QObject::disconnect(_thread, nullptr, this, nullptr);
    if (_control) _control->requestStop();
}

bool HidPoller::waitForWorkerEnd(int timeoutMs) {
    // The QPointer is null before start() and again once the finished thread has deleted itself;
    // both count as ended.
    if (!_thread) return true;
    return _thread->wait(QDeadlineTimer(timeoutMs));
}

void HidPoller::_deliver(const HidPollerMessage& message) {
    // Disconnecting does not recall a queued call already posted, so this test drops those that
    // arrive after stop().
    if (_stopped) return;
    // The handle is updated before the signal is emitted, so a slot calling handle() sees the
    // value that matches the message.
    if (message.type == HidPollerMessage::Type::ready) _handle = message.handle;
    if (message.type == HidPollerMessage::Type::error) _handle = hid::kNoHandle;
    emit this->message(message);
}

}  // namespace vantrel

#include "hid_poller.moc"
