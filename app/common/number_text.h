#pragma once

#include <QString>

namespace vantrel {

// A figure shown to the user with a fixed count of decimals (0 to 6), in French form whatever the
// system's locale: a comma as decimal separator, no thousands separator, halves away from zero (99.95 →
// "100,0" with one decimal, 2.5 → "3" with none). Never "-0". Every user figure with decimals goes
// through it (or formatBytes), so a screen never shows "5.1" beside "600,0 Mo".
QString fixedDecimals(double value, int decimals);

// The no-break space (U+00A0) between a figure and its unit: a narrow label wraps before "12,3 Mo", never
// between "12,3" and "Mo".
inline constexpr QChar kUnitSpace{0x00A0};

// `figure` and its `unit` joined by that space ("12,3", "Mo" → "12,3 Mo"). Every figure shown beside its
// unit or a percent sign goes through it, so no screen ends a line on "0" and starts the next with "o".
QString withUnit(const QString& figure, QStringView unit);

}  // namespace vantrel
