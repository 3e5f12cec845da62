#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrel {

// Byte counts as the user reads them, in French form: "512 o", "1,5 Ko", "12,3 Mo", "5,00 Go" (powers of
// 1024, a comma as decimal separator, no thousands separator), whatever the system's locale. Counts
// below 1024, negative ones included, stay whole numbers. Figure and unit are joined by a no-break space
// (withUnit), so a label never wraps between them.
QString formatBytes(qint64 bytes);

// A number with `decimals` digits after a French decimal comma ("1,46"), whatever the system's locale:
// the figure beside a unit the sizes above do not cover (a throughput in Mo/s).
QString frenchDecimal(double value, int decimals);

}  // namespace vantrel
