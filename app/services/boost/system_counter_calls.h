#pragma once

#include "app/platform/process_table.h"
#include "app/platform/system_counters.h"

#include <QString>

#include <functional>
#include <optional>

// The system calls behind BoostService's native readings (the system timer, and the drives, memory,
// processor load, uptime and process count of the combined reading), in one place so that tests can
// refuse each in turn. The defaults are the platform's own calls (platform/system_counters.h,
// platform/process_table.h); none starts a program.
namespace vantrel::BoostService {

struct SystemCounterCalls {
    std::function<platform::TimerPeriodsReading()> timerPeriods = platform::readTimerPeriods;
    std::function<platform::FixedVolumesReading()> fixedVolumes = platform::readFixedVolumes;
    std::function<platform::PhysicalMemoryReading()> physicalMemory = platform::readPhysicalMemory;
    std::function<platform::ProcessorTimesReading()> processorTimes = platform::readProcessorTimes;
    std::function<platform::UptimeReading()> uptime = platform::readUptime;
    std::function<platform::ProcessTableCount()> processCount = platform::countProcesses;
};

// The calls in force: the platform's, or those a test installed.
const SystemCounterCalls& systemCounterCalls();
// The processor's load since the previous call of this function (any caller), in percent; none on the
// first call of an engine, when no time passed, or when the times did not read (failure says why).
struct ProcessorLoad {
    std::optional<double> percent;
    QString failure;
};
ProcessorLoad _processorLoadSinceLastReading();

// Tests put their own calls in place; none goes back to the platform's. Also forgets the processor
// sample the next load is measured from.
void _setSystemCounterCallsForTests(std::optional<SystemCounterCalls> calls);

}  // namespace vantrel::BoostService
