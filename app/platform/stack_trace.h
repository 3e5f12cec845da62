#pragma once

#include <QString>

namespace vantrel {

// The calling thread's stack as text, one frame a line, best effort (empty when the platform gives
// nothing). Used for crash records, never for control flow.
QString currentStackTrace();

}  // namespace vantrel
