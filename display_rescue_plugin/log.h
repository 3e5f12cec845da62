#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace display_rescue {

inline constexpr std::string_view kLogPrefix = "[GPU_RECOVERY] ";

// Writes the prefix, text and LF to standard error and flushes at once (or hands the whole line,
// without LF, to the test sink). Returns the status of the flush: 0 on success.
int logLine(std::string_view text);

using LogSink = std::function<void(const std::string& line)>;
// Replaces the destination of the lines (tests); an empty sink restores standard error.
LogSink setLogSink(LogSink sink);

}  // namespace display_rescue
