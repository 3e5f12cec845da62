#pragma once

#include <QString>

namespace vantrel {

// Why a reading has no value, in the user's words, and whether asking again can help. A PowerShell that
// could not start (always under Linux; on Windows when a policy or a security product blocks it), one
// that ran nothing, or a feature that exists only on Windows fails the same way next time: a screen then
// says why instead of offering a retry. A time-out, a declined prompt or a reading Windows failed may
// succeed on the next try.
struct ReadFailure {
    QString why;
    bool retryHelps = true;
    bool operator==(const ReadFailure&) const = default;
};

}  // namespace vantrel
