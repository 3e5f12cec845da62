#pragma once

#include <QString>

namespace vantrel {

// A number with a fixed count of decimals (0 to 6), a point as separator, no thousands separator,
// halves away from zero (99.95 → "100.0" with one decimal, 2.5 → "3" with none). Never "-0".
QString fixedDecimals(double value, int decimals);

}  // namespace vantrel
