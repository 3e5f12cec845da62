#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace vantrel {

using SystemTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// Now, to the microsecond.
SystemTime nowMicros();

// Local wall-clock text "YYYY-MM-DDTHH:MM:SS.mmm", followed by three more digits when the
// microseconds are not zero; no zone designator. Stored and logged times always use this form.
QString isoLocalText(SystemTime time);
inline QString isoLocalNow() {
    return isoLocalText(nowMicros());
}

// The same text for the UTC wall clock, followed by "Z": for times that were given with a zone and are
// written back as the instant they named.
QString isoUtcText(SystemTime time);

// Reads the text back. A text without zone is local time; "Z" or "+hh:mm" are honoured, and `zoned`
// (when given) says whether the text carried one. Accepts a date alone, 'T' or a blank between date and
// time, and up to six fraction digits.
std::optional<SystemTime> parseIsoTime(const QString& text, bool* zoned = nullptr);

}  // namespace vantrel
