#pragma once

#include "app/platform/hid_backend.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel {

// Why a poller ended. Its text form ("ffi_load_failed", "open_failed", "disconnected") is what logs say.
enum class HidPollerError { ffiLoadFailed, openFailed, disconnected };
QString hidPollerErrorText(HidPollerError error);

// One message of the live input worker to the interface thread. In a poller's life: "error" alone when
// it could not start (ffiLoadFailed, openFailed); otherwise "ready" once with the open handle, then
// "state" for every input report with exactly the bytes read, "hz" about once a second with the
// measured report rate, and "error" disconnected last, when reading stops.
struct HidPollerMessage {
    enum class Type { error, ready, state, hz };
    Type type = Type::error;
    HidPollerError error = HidPollerError::disconnected;  // error
    qint64 handle = hid::kNoHandle;                       // ready
    QByteArray bytes{};                                   // state
    int value = 0;                                        // hz
};

// Counts reports and closes a window at the first report at least 1000 ms after it opened, giving
// count x 1000 / elapsed ms (truncated) and opening the next one there. A counter and a clock, no timer.
class ReportRateWindow {
public:
    explicit ReportRateWindow(qint64 startMs) : _startMs(startMs) {}
    // Counts one report read at `nowMs`; the rate when this report closed the window.
    std::optional<int> onReport(qint64 nowMs);

private:
    qint64 _startMs;
    qint64 _count = 0;
};

// What the interface thread and one worker share: the stop request and the open stream. The worker
// closes its stream itself after its last read; a stop only interrupts that read.
class HidPollerControl : public std::enable_shared_from_this<HidPollerControl> {
public:
    // Any thread. Interrupts the stream's read when it is open; a worker still opening sees the request
    // as soon as its open succeeds, closes the handle and ends without reading.
    void requestStop();
    bool stopRequested() const;
    // Worker: keeps the freshly opened stream, unless a stop came first (false). A kept stream can be
    // found by its handle (stopPollerOwning) until it is closed.
    bool attach(const std::shared_ptr<hid::HidInputStream>& stream);
    std::shared_ptr<hid::HidInputStream> stream() const;

private:
    mutable std::mutex _mutex;
    bool _stop = false;
    std::shared_ptr<hid::HidInputStream> _stream;
};

// The worker's body, on its own thread: binds, opens, then reads until the device goes, a read fails or
// a stop interrupts it, sending each message through `send`. One 256-byte read buffer, reused; the
// only allocation per report is the copy the "state" message carries. `nowMs` is a monotonic clock in
// whole milliseconds.
void hidPollerEntrypoint(hid::HidBackend& backend, const std::string& devicePath, HidPollerControl& control,
                         const std::function<void(HidPollerMessage)>& send,
                         const std::function<qint64()>& nowMs);

// Asks the poller whose open stream has `handle` to stop; false when no open stream has it.
bool stopPollerOwning(qint64 handle);

namespace detail {
class HidPollerThread;
}

// One live input worker for one device, owned by the interface thread. Started once, never restarted:
// make a new poller to read again.
class HidPoller : public QObject {
    Q_OBJECT

public:
    // Tests and the benchmark drive the clock; empty: the monotonic clock.
    explicit HidPoller(QObject* parent = nullptr, std::function<qint64()> nowMs = {});
    // Stops (see stop()); never waits for the worker.
    ~HidPoller() override;

    // Starts the worker on its own thread with the backend in use. False when it was started before.
    bool start(const QString& devicePath);
    // From here on no message of this worker reaches `message`, even one already on its way. The
    // worker's pending read is interrupted and the worker closes its handle and ends by itself; stopped
    // before its open succeeded, it closes the handle as soon as it has one and reads nothing.
    void stop();
    bool isStopped() const { return _stopped; }
    // The handle of the "ready" message; -1 before it and after the stop.
    qint64 handle() const { return _handle; }

    // Tests and the benchmark: waits until the worker thread has ended (true) or `timeoutMs` passed.
    bool waitForWorkerEnd(int timeoutMs);

signals:
    // On the interface thread, in the order the worker sent them.
    void message(const vantrel::HidPollerMessage& message);

private:
    void _deliver(const vantrel::HidPollerMessage& message);

    std::function<qint64()> _nowMs;
    std::shared_ptr<HidPollerControl> _control;
    // Deletes itself once its thread has ended.
    QPointer<detail::HidPollerThread> _thread;
    bool _started = false;
    bool _stopped = false;
    qint64 _handle = hid::kNoHandle;
};

}  // namespace vantrel

Q_DECLARE_METATYPE(vantrel::HidPollerMessage)
