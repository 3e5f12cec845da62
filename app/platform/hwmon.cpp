/*
 * Picks the sensor folder: the first non-empty candidate wins, so a variable set to empty text
 * counts as unset.
 */
#include "app/platform/hwmon.h"

#include <QtGlobal>

namespace vantrel::platform {

QString hwmonRoot(const QString& configured) {
    if (!configured.isEmpty()) return configured;
    QString fromEnvironment = qEnvironmentVariable("VANTREL_HWMON_ROOT");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QStringLiteral("/sys/class/hwmon");
}

}  // namespace vantrel::platform
