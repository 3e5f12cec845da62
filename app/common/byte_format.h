#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrel {

// Byte counts as the user reads them: "512 o", "1.5 Ko", "12.3 Mo", "5.00 Go" (powers of 1024, a
// point as decimal separator, no thousands separator). Counts below 1024, negative ones included,
// stay whole numbers.
QString formatBytes(qint64 bytes);

}  // namespace vantrel
