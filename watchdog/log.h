#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vantrel::watchdog {

// Diagnostic lines of the native programs go to standard error with this prefix.
inline constexpr std::string_view kLogPrefix = "[GPU_RECOVERY] ";

// Writes one line (prefix added, LF appended) to the current sink. Thread-safe.
void logLine(std::string_view text);

// Replaces the sink (standard error by default); an empty function restores the default.
// Returns the previous sink so tests can put it back.
using LogSink = std::function<void(std::string_view line)>;
LogSink setLogSink(LogSink sink);

// One line per interval for an event that anyone on the machine can cause at will (a connection to
// the link's port): the first one at once, the others counted and told in the next line that is due.
// Times are monotonic milliseconds, never 0. Not thread-safe: one owner thread.
class LogThrottle {
public:
    explicit LogThrottle(std::chrono::milliseconds interval) : _interval(interval) {}
    // Counts one event. The number of events the line written now stands for, or none: hold it.
    std::optional<std::uint64_t> note(std::uint64_t nowMs);
    // Events held back, when their line is due now.
    std::optional<std::uint64_t> flush(std::uint64_t nowMs);

private:
    std::chrono::milliseconds _interval;
    std::uint64_t _lastLineMs = 0;  // 0: no line yet
    std::uint64_t _held = 0;
};

}  // namespace vantrel::watchdog
