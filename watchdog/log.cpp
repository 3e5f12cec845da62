/*
 * Formats each line before taking the mutex that guards both writing and swapping the sink. The
 * throttle writes nothing itself: it counts events and tells its caller when a line is due.
 */
#include "watchdog/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace vantrel::watchdog {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

}  // namespace

void logLine(std::string_view text) {
    std::string line;
    line.reserve(kLogPrefix.size() + text.size() + 1);
    line.append(kLogPrefix).append(text).push_back('\n');
    std::lock_guard lock(sinkMutex());
    // The sink runs with the mutex held, so it must not call logLine or setLogSink itself.
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::optional<std::uint64_t> LogThrottle::note(std::uint64_t nowMs) {
    ++_held;
    return flush(nowMs);
}

std::optional<std::uint64_t> LogThrottle::flush(std::uint64_t nowMs) {
    if (_held == 0) return std::nullopt;
    // With an interval of 1000, an event at 5000 returns 1, those at 5200 and 5700 are held, and a
    // flush at 6000 returns 2.
    if (_lastLineMs != 0 && nowMs - _lastLineMs < static_cast<std::uint64_t>(_interval.count()))
        return std::nullopt;
    _lastLineMs = nowMs;
    const std::uint64_t count = _held;
    _held = 0;
    return count;
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

}  // namespace vantrel::watchdog
