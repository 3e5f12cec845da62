/*
 * Builds each prefixed log line and sends it to the installed sink or else to standard error, with
 * one mutex guarding both the output and the sink's replacement.
 */
#include "display_rescue_plugin/log.h"

#include <cstdio>
#include <mutex>

namespace display_rescue {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& sinkSlot() {
    static LogSink sink;
    return sink;
}

}  // namespace

int logLine(std::string_view text) {
    std::string line(kLogPrefix);
    line.append(text);
    std::lock_guard lock(sinkMutex());
    if (const LogSink& sink = sinkSlot()) {
        // Runs with the lock held, so a sink must not call logLine() or setLogSink() itself.
        sink(line);
        return 0;
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    return std::fflush(stderr);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

}  // namespace display_rescue
