#include "app/platform/hwmon.h"

namespace vantrel::platform {

// Windows publishes no hwmon tree; its native readings come from the sensor scripts.
std::optional<QString> hwmonTreeUnreadable(const QString&) {
    return QStringLiteral("les capteurs du noyau Linux n'existent pas sous Windows");
}

QList<HwmonSensor> readHwmonTemperatures(const QString&) {
    return {};
}

QList<HwmonSensor> readHwmonPower(const QString&) {
    return {};
}

}  // namespace vantrel::platform
