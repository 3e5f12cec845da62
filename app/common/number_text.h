#pragma once

#include <QString>

namespace vantrel {

// A figure shown to the user with a fixed count of decimals (0 to 6), in French form whatever the
// system's locale: a comma as decimal separator, no thousands separator, halves away from zero (99.95 →
// "100,0" with one decimal, 2.5 → "3" with none). Never "-0". Every user figure with decimals goes
// through it (or formatBytes), so a screen never shows "5.1" beside "600,0 Mo".
QString fixedDecimals(double value, int decimals);

}  // namespace vantrel
