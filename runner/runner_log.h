#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantrel::runner {

// The runner's lines carry the Windows-1252 em dash (one byte, 0x97), as its Windows build always wrote.
inline constexpr std::string_view kDash = "\x97";

// "[GPU_RECOVERY] " + text + LF on standard error, flushed at once (or the line without LF to the sink).
void logLine(std::string_view text);

using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);  // tests; an empty sink restores standard error

}  // namespace vantrel::runner
