#pragma once

#include <QString>

namespace vantrel {

// What one Windows tool run by an upkeep operation did (the disk check, the system file checker, a
// drive's optimisation, Defender). Success is this flag, set from the run's own status and the script's
// contract, never read from the first characters of the output: a tool's error text may look like
// anything, and a failed run's output may look like a success.
struct ToolRun {
    bool ok = false;
    // What the tool printed, trimmed (on failure too: it may say why).
    QString output;
    // Why it did not succeed, as Windows or the tool said it; empty on success, and on a failure only
    // when the tool gave no answer at all (nothing says whether it acted).
    QString error;
};

}  // namespace vantrel
