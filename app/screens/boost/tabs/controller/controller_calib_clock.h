#pragma once

#include "app/common/iso_time.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel::boosttabs {

// A periodic timer the calibrations pace themselves with (the countdown, the 16 ms samplers). Tests
// put a hand-driven one in its place, so every tick is theirs to give.
class CalibTicker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // (Re)starts: the first tick comes one period from now.
    virtual void start(std::chrono::milliseconds period) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void ticked();
};

// The time sources of the calibrations. real() is the system's; each member may be replaced.
struct CalibClock {
    // A new periodic timer owned by `parent`.
    std::function<CalibTicker*(QObject* parent)> makeTicker;
    // A pause (the quick measurement's 350 ms, the firmware steps' settling).
    std::function<QCoro::Task<>(std::chrono::milliseconds)> wait;
    // The time stamped on a history record.
    std::function<SystemTime()> now;

    static CalibClock real();
};

// The pacing of the calibrations, as designed; tests may shorten it.
struct CalibTimings {
    std::chrono::milliseconds restPause{350};       // quick: letting go of the sticks
    std::chrono::milliseconds sample{16};           // quick and guided samplers
    std::chrono::milliseconds countdown{450};       // guided: each of 4, 3, 2, 1
    std::chrono::milliseconds centerFirmware{300};  // guided: poller stopped before the firmware write
    std::chrono::milliseconds rangeFirmware{200};   // range: poller stopped before each firmware step
};

}  // namespace vantrel::boosttabs
