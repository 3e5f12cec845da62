/*
 * Backs the calibrations' time sources with the system: a QTimer drives the ticks, a QCoro
 * coroutine makes the pauses, and nowMicros stamps the records.
 */
#include "app/screens/boost/tabs/controller/controller_calib_clock.h"

#include <QCoroTimer>
#include <QTimer>

namespace vantrel::boosttabs {

namespace {

class QtCalibTicker final : public CalibTicker {
public:
    explicit QtCalibTicker(QObject* parent) : CalibTicker(parent) {
        // Qt's default coarse timer may drift by about 5 %; the precise type keeps millisecond
        // accuracy for periods as short as 16 ms.
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, &CalibTicker::ticked);
    }
    void start(std::chrono::milliseconds period) override { _timer.start(period); }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

QCoro::Task<> sleepFor(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

}  // namespace

CalibClock CalibClock::real() {
    // The ticker comes back as a raw pointer; its QObject parent deletes it.
    return {.makeTicker = [](QObject* parent) -> CalibTicker* { return new QtCalibTicker(parent); },
            .wait = &sleepFor,
            .now = &nowMicros};
}

}  // namespace vantrel::boosttabs
