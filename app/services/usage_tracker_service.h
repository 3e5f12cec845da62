#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

class StorageService;

// Reports how long the application is used while an account is signed in: a first report 60 s after
// `start`, then one every 300 s.
class UsageTrackerService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    struct Timing {
        std::chrono::milliseconds firstReport{60'000};
        std::chrono::milliseconds period{300'000};
    };

    explicit UsageTrackerService(StorageService& storage, QObject* parent = nullptr);
    UsageTrackerService(StorageService& storage, Timing timing, Clock clock, QObject* parent = nullptr);

    // Starts the reporting once; later calls do nothing.
    void start();
    bool isStarted() const { return _started; }

    // One report (run by the timers). Never raises.
    QCoro::Task<> _tick();
    void _ensureSessionUuid();

signals:
    // A report is over (sent or skipped); lets observers follow the timers.
    void tickFinished();

private:
    StorageService& _storage;
    Timing _timing;
    Clock _clock;
    std::optional<std::chrono::system_clock::time_point> _lastTick;
    bool _started = false;
    QTimer _timer;
};

}  // namespace vantrel
