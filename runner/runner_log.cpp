/*
 * Writes prefixed log lines to standard error, or to the sink held in one process-wide slot when a
 * test has set it.
 */
#include "runner/runner_log.h"

#include <cstdio>

namespace vantrel::runner {
namespace {

LogSink& sinkSlot() {
    static LogSink sink;
    return sink;
}

}  // namespace

void logLine(std::string_view text) {
    std::string line("[GPU_RECOVERY] ");
    line.append(text);
    if (const LogSink& sink = sinkSlot()) {
        sink(line);
        return;
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

LogSink setLogSink(LogSink sink) {
    // The slot's unspecified moved-from state lasts only until the next line.
    LogSink previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

}  // namespace vantrel::runner
