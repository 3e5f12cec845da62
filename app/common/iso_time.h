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

// Reads the text back. A text without zone is local time; "Z" or "+hh:mm" are honoured.
// Accepts a date alone, 'T' or a blank between date and time, and up to six fraction digits.
std::optional<SystemTime> parseIsoTime(const QString& text);

}  // namespace vantrel
