#pragma once

#include <functional>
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

}  // namespace vantrel::watchdog
