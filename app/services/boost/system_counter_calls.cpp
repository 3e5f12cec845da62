#include "app/services/boost/system_counter_calls.h"

#include "app/common/engine_scope.h"

namespace vantrel::BoostService {

namespace {

std::optional<SystemCounterCalls>& counterCallsInstalled() {
    static std::optional<SystemCounterCalls> calls;
    return calls;
}

// The processor's times at the last reading: the load is measured over the span between two readings
// (the refresh's five seconds), and a rebuilt engine starts without one.
EngineScoped<std::optional<platform::ProcessorTimes>> gLastProcessorTimes;

}  // namespace

const SystemCounterCalls& systemCounterCalls() {
    static const SystemCounterCalls platformCalls;
    return counterCallsInstalled() ? *counterCallsInstalled() : platformCalls;
}

ProcessorLoad _processorLoadSinceLastReading() {
    const platform::ProcessorTimesReading now = systemCounterCalls().processorTimes();
    std::optional<platform::ProcessorTimes>& last = gLastProcessorTimes.get();
    if (!now.times) {
        // A load measured later across this gap would be no load of the span before it either.
        last.reset();
        return {std::nullopt, now.failure};
    }
    const std::optional<platform::ProcessorTimes> before = std::exchange(last, now.times);
    if (!before) return {};
    return {platform::processorLoadPercent(*before, *now.times), {}};
}

void _setSystemCounterCallsForTests(std::optional<SystemCounterCalls> calls) {
    counterCallsInstalled() = std::move(calls);
    gLastProcessorTimes.reset();
}

}  // namespace vantrel::BoostService
